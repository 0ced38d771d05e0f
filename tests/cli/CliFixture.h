#pragma once
// A program folder in a temporary directory, the command line run in-process over it, and fake decoders
// written as small scripts that note their arguments.
#include "../convert/ConvertFixture.h"
#include "CommandLine.h"
#include "WorkFolders.h"

#include <QProcess>

// The bundled stand-in decoder and its library, copied into the program folder's Lib/.
inline void useStandIn(const QString &root)
{
    for (const char *lib : { "ealayer3.exe", "libmpg123.dll" }) {
        QFile::remove(root + "Lib/" + lib);
        ASSERT_TRUE(QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Lib/") + lib, root + "Lib/" + lib));
    }
    QFile::setPermissions(root + "Lib/ealayer3.exe", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

class CliTest : public ScriptFolderTest
{
protected:
    void SetUp() override
    {
        ScriptFolderTest::SetUp();
        SetExeFolder(root);
        // The decoder profiles and their choice are read from here, never from the user's own.
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", EncodeFileName(root + "config"));
        file("Lib/libmpg123.dll", "lib");
        QDir().mkpath(root + "PalvexRES");
        decoder("printf 'converted' > \"$4\"");
    }
    void TearDown() override
    {
        SetExeFolder(QString());
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    QByteArray oldConfig;

    // Lib/ealayer3.exe: notes its arguments (NUL-separated, one run a line) in args.log, then runs body.
    // The note is taken under a lock: decoders running together would otherwise mix their lines.
    void decoder(const QByteArray &body)
    {
        const QByteArray log = EncodeFileName(root + "args.log");
        script("Lib/ealayer3.exe",
            "{ flock 9; for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" + log + "'; printf '\\n' >> '"
                + log + "'; } 9>> '" + log + ".lock'\n" + body);
    }
    QList<QList<QByteArray>> runs() const
    {
        QList<QList<QByteArray>> out;
        for (const QByteArray &line : read("args.log").split('\n')) {
            if (line.isEmpty() || line == "<missing>")
                continue;
            QList<QByteArray> args = line.split('\0');
            args.removeLast();
            out << args;
        }
        return out;
    }

    // The command line in-process; what it printed lands in out and err.
    int run(const QStringList &args, bool terminal = false)
    {
        out.clear();
        err.clear();
        TCommandStreams s;
        s.Out = [this](const QString &t) { out += t; };
        s.Err = [this](const QString &t) { err += t; };
        s.ErrIsTerminal = terminal;
        return RunCommandLine(args, s);
    }

    // The real program, copied into the program folder with its command line's and encoders' modules (not its
    // window's).
    QString program()
    {
        const QString path = root + "Palvex_Audio_Tools";
        if (!QFileInfo::exists(path)) {
            EXPECT_TRUE(QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Palvex_Audio_Tools"), path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            for (const char *module : { "libpalvex-command.so", "libpalvex-encode.so" })
                EXPECT_TRUE(QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/") + module, root + module));
        }
        return path;
    }

    // The real program, run with no display variables at all.
    int runProgram(const QStringList &args, QString *stdErr = nullptr, QString *stdOut = nullptr,
        const std::function<void(QProcess &)> &during = nullptr)
    {
        // Started by the name startedAs: through a link of that name, as the installed bin/ link.
        const QString real = program();
        const QString link = root + startedAs;
        if (link != real && !QFileInfo(link).isSymLink()) {
            EXPECT_TRUE(QFile::link(real, link));
        }
        return runIn(link, args, stdErr, stdOut, during);
    }
    // A shell script run in the program folder, "$0" being the real program.
    int runShell(const QByteArray &script, QString *stdErr = nullptr, QString *stdOut = nullptr)
    {
        return runIn("/bin/sh", { "-c", QString::fromUtf8(script), program() }, stdErr, stdOut, nullptr);
    }
    int runIn(const QString &program, const QStringList &args, QString *stdErr, QString *stdOut,
        const std::function<void(QProcess &)> &during)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *v : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            env.remove(v);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(root);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted());
        if (during)
            during(p);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (stdErr)
            *stdErr = QString::fromUtf8(p.readAllStandardError());
        if (stdOut)
            *stdOut = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString out, err;
    // The name runProgram starts the program by.
    QString startedAs = QStringLiteral("Palvex_Audio_Tools");
};
