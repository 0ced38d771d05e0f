#include "Command.h"

#include "FileNames.h"
#include "ShownText.h"
#include "StopSignals.h"
#include "Translations.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

void writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        size_t piece = size_t(left);
        // After a stop, a reader that does not read is not waited for: only what fits at once is written
        // (up to PIPE_BUF, which a pipe that polls writable takes whole).
        if (StopSignalSeen()) {
            pollfd ready { fd, POLLOUT, 0 };
            if (::poll(&ready, 1, 20) <= 0 || !(ready.revents & POLLOUT))
                return;
            piece = std::min<size_t>(piece, PIPE_BUF);
        }
        const ssize_t n = ::write(fd, p, piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a closed pipe or a full disk: the work goes on, only the words are lost
        p += n;
        left -= n;
    }
}

void writeAll(int fd, const QString &text)
{
    writeAll(fd, text.toUtf8());
}

QString optionSyntax(const QCommandLineOption &o)
{
    QStringList forms;
    for (const QString &name : o.names())
        forms << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = forms.join(QStringLiteral(", "));
    // Options may be made before the translations are in: their texts are the source ones, read here.
    if (!o.valueName().isEmpty())
        text += QStringLiteral(" ") + QCoreApplication::translate("Cli", o.valueName().toUtf8().constData());
    return text;
}

QString &programName()
{
    static QString name;
    return name;
}

} // namespace

QString ProgramName()
{
    return programName().isEmpty() ? QString::fromLatin1(kProgramName) : programName();
}

void SetProgramName(const char *argv0)
{
    QByteArray name = argv0 ? QByteArray(argv0) : QByteArray();
    name = name.mid(name.lastIndexOf('/') + 1);
    programName() = name.isEmpty() ? QString() : DisplayFileName(DecodeFileName(name));
}

TCommandStreams ProcessStreams()
{
    TCommandStreams s;
    s.Out = [](const QString &text) { writeAll(STDOUT_FILENO, text); };
    s.Err = [](const QString &text) { writeAll(STDERR_FILENO, text); };
    s.OutBytes = [](const QByteArray &bytes) { writeAll(STDOUT_FILENO, bytes); };
    s.ErrIsTerminal = ::isatty(STDERR_FILENO) == 1;
    s.ErrColumns = [] {
        struct winsize size {
        };
        return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? int(size.ws_col) : 0;
    };
    return s;
}

QList<QCommandLineOption> StandardOptions()
{
    return { QCommandLineOption({ QStringLiteral("h"), QStringLiteral("help") },
                 QCoreApplication::translate("Cli", "Afficher cette aide.")),
        QCommandLineOption({ QStringLiteral("v"), QStringLiteral("version") },
            QCoreApplication::translate("Cli", "Afficher la version.")) };
}

QString VersionText()
{
    return QStringLiteral("%1 %2\n").arg(ProgramName(), QStringLiteral(PALVEX_VERSION));
}

QString OptionsHelp(const QList<QCommandLineOption> &Options)
{
    int width = 0;
    for (const QCommandLineOption &o : Options)
        width = qMax(width, int(optionSyntax(o).size()));
    QString text;
    for (const QCommandLineOption &o : Options)
        text += QStringLiteral("  ") + optionSyntax(o).leftJustified(width + 2)
            + QCoreApplication::translate("Cli", o.description().toUtf8().constData()) + QLatin1Char('\n');
    return text;
}

QString TCommand::HelpText() const
{
    QString text = QCoreApplication::translate("Cli", "Usage : %1 %2 [options] %3\n%4\n")
                       .arg(ProgramName(), Name(), PositionalSyntax(), Description());
    text += QCoreApplication::translate("Cli", "\nArguments :\n") + PositionalHelp();
    text += QCoreApplication::translate("Cli", "\nOptions :\n") + OptionsHelp(Options() + StandardOptions());
    const QString extra = ExtraHelp();
    if (!extra.isEmpty())
        text += QLatin1Char('\n') + extra;
    return text;
}

int TCommand::UsageError(const TCommandStreams &Streams, const QString &Message) const
{
    // The message may quote what was typed, which may hold anything.
    Streams.Err(QCoreApplication::translate("Cli", "%1 %2 : %3\n\n")
                    .arg(ProgramName(), Name(), PrintableText(Message))
        + HelpText());
    return esUsage;
}

int TCommand::Execute(const QStringList &Arguments, const TCommandStreams &Streams)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QList<QCommandLineOption> standard = StandardOptions();
    const QCommandLineOption &help = standard[0], &version = standard[1];
    parser.addOptions(Options() + standard);
    if (!parser.parse(QStringList { Name() } + Arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString name = unknown.first();
            QString text = QCoreApplication::translate("Cli", "option inconnue : %1")
                               .arg((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
            // A letter read from a cluster ("-platform" gives "-p"): the cluster is named too.
            if (name.size() == 1) {
                for (const QString &a : Arguments) {
                    if (a == QLatin1String("--"))
                        break;
                    if (a.size() > 2 && a.startsWith(QLatin1Char('-')) && !a.startsWith(QLatin1String("--"))
                        && a.contains(name)) {
                        text += QCoreApplication::translate("Cli", " (dans « %1 »)").arg(a);
                        break;
                    }
                }
            }
            return UsageError(Streams, text);
        }
        // Qt says which option lacks its value in its own words, translated as Qt's texts are: only the
        // option's name is taken from it. Qt's translations come in only now, and the line is read again in
        // their language.
        InstallQtTranslations();
        parser.parse(QStringList { Name() } + Arguments);
        const QString error = parser.errorText();
        const char *const qtText = "Missing value after '%1'."; // Qt's own, with Qt's translations
        const QString missing = QCoreApplication::translate("QCommandLineParser", qtText);
        const qsizetype at = missing.indexOf(QStringLiteral("%1"));
        const qsizetype tail = missing.size() - at - 2;
        if (at >= 0 && error.size() > at + tail && error.startsWith(missing.left(at))
            && error.endsWith(missing.right(tail)))
            return UsageError(Streams,
                QCoreApplication::translate("Cli", "valeur manquante après %1")
                    .arg(error.mid(at, error.size() - at - tail)));
        return UsageError(Streams, QCoreApplication::translate("Cli", "arguments invalides (%1)").arg(error));
    }
    if (parser.isSet(help)) {
        Streams.Out(HelpText());
        return esOk;
    }
    if (parser.isSet(version)) {
        Streams.Out(VersionText());
        return esOk;
    }
    return ExecImpl(parser, Streams);
}
