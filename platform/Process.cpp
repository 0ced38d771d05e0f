#include "Process.h"

#include "Wait.h"

#include <QProcess>

namespace
{

// Qt words a failed start as "<step>: <system text>" (e.g. "execve: No such file or directory"); the
// user is shown the system's own text, as the original showed the system's message for the error.
QString systemText(const QString &qtText)
{
    const int colon = qtText.lastIndexOf(QLatin1String(": "));
    const QString text = colon >= 0 ? qtText.mid(colon + 2).trimmed() : qtText.trimmed();
    return text.isEmpty() ? qtText : text;
}

} // namespace

TProcessLaunch::TProcessLaunch() = default;

TProcessLaunch::~TProcessLaunch()
{
    if (fProcess && fProcess->state() != QProcess::NotRunning) {
        fProcess->kill();
        fProcess->waitForFinished(5000);
    }
}

bool TProcessLaunch::Start(const QString &program, const QStringList &arguments, QString *errorText)
{
    auto fail = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (fProcess && fProcess->state() != QProcess::NotRunning)
        return fail(QStringLiteral("Un programme lancé précédemment est toujours en cours."));

    fFinished = false;
    fProcess = std::make_unique<QProcess>();
    fProcess->setProgram(program);
    fProcess->setArguments(arguments);
    // Nothing reads the program's output: it goes nowhere, so no pipe can fill up and block it.
    fProcess->setStandardInputFile(QProcess::nullDevice());
    fProcess->setStandardOutputFile(QProcess::nullDevice());
    fProcess->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(fProcess.get(), &QProcess::finished, [this] { fFinished = true; });
    QObject::connect(fProcess.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
        if (error == QProcess::Crashed)
            fFinished = true;
    });

    fProcess->start();
    if (!fProcess->waitForStarted(-1)) {
        const QString text = systemText(fProcess->errorString());
        fProcess.reset();
        fFinished = true;
        return fail(text);
    }
    if (errorText)
        errorText->clear();
    return true;
}

void TProcessLaunch::WaitForEnd()
{
    if (!fProcess)
        return;
    ProcessMessagesUntil([this] { return fFinished; });
}

bool TProcessLaunch::Finished() const
{
    return fFinished;
}

int TProcessLaunch::ExitCode() const
{
    if (!fProcess || !fFinished)
        return -1;
    return fProcess->exitStatus() == QProcess::NormalExit ? fProcess->exitCode() : -1;
}
