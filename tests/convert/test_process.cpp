#include "Process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

class ProcessTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A fake program: a shell script in the temporary folder.
    QString script(const QString &name, const QByteArray &body, bool executable = true)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            perms |= QFile::ExeOwner;
        f.setPermissions(perms);
        return path;
    }

    QByteArray read(const QString &name)
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir { QDir::tempPath() + "/process test $x;y-XXXXXX" };
};

TEST_F(ProcessTest, RunsToItsEndAndReportsTheExitCode)
{
    const struct {
        const char *body;
        int exitCode;
    } cases[] = { { "exit 0", 0 }, { "exit 3", 3 }, { "kill -9 $$", -1 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        TProcessLaunch launch;
        QString error = "stale";
        ASSERT_TRUE(launch.Start(script("prog.sh", c.body), {}, &error));
        EXPECT_TRUE(error.isEmpty());
        launch.WaitForEnd();
        EXPECT_TRUE(launch.Finished());
        EXPECT_EQ(launch.ExitCode(), c.exitCode);
    }
}

TEST_F(ProcessTest, EachArgumentArrivesExactlyWithoutAShell)
{
    const QString out = dir.filePath("args.bin");
    const QString dump = script("dump args.sh", "printf '%s\\0' \"$@\" > \"$1\"");
    const QStringList args = { out, "-m", "-o", "/some folder/with spaces/file name.mp3",
        "\"quoted\" and 'single'", "$HOME $(echo injected) `id`", "a;b && c | d > e", "", "*", "line\nbreak",
        QString::fromUtf8("accentué ünïcode") };
    TProcessLaunch launch;
    QString error;
    ASSERT_TRUE(launch.Start(dump, args, &error)) << error.toStdString();
    launch.WaitForEnd();

    QByteArray expected;
    for (const QString &a : args)
        expected += a.toUtf8() + '\0';
    EXPECT_EQ(read("args.bin"), expected);
}

TEST_F(ProcessTest, InheritsTheCurrentFolderAndEnvironmentWithStdinClosed)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    qputenv("PALVEX_PROCESS_TEST", "héritée");
    // cat ends only when its input is closed; megabytes of output must not block on a full pipe.
    const QString prog = script("env.sh",
        "pwd > cwd.txt\n"
        "printf '%s' \"$PALVEX_PROCESS_TEST\" > env.txt\n"
        "cat > stdin.txt\n"
        "head -c 3000000 /dev/zero\n"
        "head -c 3000000 /dev/zero >&2\n");
    TProcessLaunch launch;
    QString error;
    const bool started = launch.Start(prog, {}, &error);
    launch.WaitForEnd();
    QDir::setCurrent(previous);
    qunsetenv("PALVEX_PROCESS_TEST");

    ASSERT_TRUE(started) << error.toStdString();
    EXPECT_EQ(read("cwd.txt").trimmed(), QDir(dir.path()).canonicalPath().toUtf8());
    EXPECT_EQ(read("env.txt"), QString::fromUtf8("héritée").toUtf8());
    EXPECT_EQ(read("stdin.txt"), QByteArray());
    EXPECT_EQ(launch.ExitCode(), 0);
}

TEST_F(ProcessTest, ALaunchThatFailsGivesTheSystemsText)
{
    const QString noInterpreter = script("orphan.sh", "exit 0");
    {
        QFile f(noInterpreter);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/nonexistent/sh -e\nexit 0\n");
    }
    const QString folder = dir.filePath("a folder");
    QDir().mkpath(folder);
    const struct {
        const char *name;
        QString program;
        int error;
        const char *text;
    } cases[] = {
        { "missing", dir.filePath("Lib/ealayer3.exe"), ENOENT, "Le fichier spécifié est introuvable." },
        { "not executable", script("plain.sh", "exit 0", false), EACCES, "Accès refusé." },
        { "a folder", folder, EACCES, "Accès refusé." },
        { "no interpreter", noInterpreter, ENOENT,
            "L'interpréteur du script est introuvable : /nonexistent/sh" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TProcessLaunch launch;
        QString error;
        EXPECT_FALSE(launch.Start(c.program, { "x" }, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.text));
        EXPECT_EQ(launch.StartError(), c.error);
        launch.WaitForEnd(); // returns at once: nothing runs
    }
}

TEST(SystemErrorText, EveryErrorTheUserCanMeetIsInFrench)
{
    const struct {
        int error;
        const char *text;
    } cases[] = {
        { EEXIST, "Le fichier existe déjà." },
        { EROFS, "Le système de fichiers est en lecture seule." },
        { EMFILE, "Trop de fichiers ouverts par le programme." },
        { ENOSPC, "Il n'y a plus assez d'espace sur le disque." },
        { EISDIR, "Le chemin désigne un dossier." },
        { 4095, "Erreur système n° 4095." },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SystemErrorText(c.error), QString::fromUtf8(c.text)) << c.error;
    // None falls back on the C library's English.
    for (int e = 1; e < 134; ++e) {
        const QString text = SystemErrorText(e);
        EXPECT_NE(text, QString::fromLocal8Bit(std::strerror(e))) << e;
        EXPECT_TRUE(text.endsWith(QLatin1Char('.'))) << e;
    }
}

TEST_F(ProcessTest, WaitForEndKeepsServingEvents)
{
    TProcessLaunch launch;
    QString error;
    ASSERT_TRUE(launch.Start(script("slow.sh", "sleep 0.4"), {}, &error)) << error.toStdString();
    EXPECT_FALSE(launch.Finished());
    // One program at a time: a second start while the first runs is refused.
    EXPECT_FALSE(launch.Start(script("other.sh", "exit 0"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(launch.Finished());

    int ticks = 0;
    bool finishedAtFirstTick = true;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (ticks++ == 0)
            finishedAtFirstTick = launch.Finished();
    });
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    launch.WaitForEnd();

    EXPECT_TRUE(launch.Finished());
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_GE(ticks, 2);
    EXPECT_FALSE(finishedAtFirstTick);
    EXPECT_EQ(launch.ExitCode(), 0);
}

} // namespace

TEST_F(ProcessTest, KeepsOnlyTheLastErrorLineAndTellsHowTheProgramEnded)
{
    const struct {
        const char *name;
        QByteArray body;
        int exitCode, signal;
        const char *lastLine;
    } cases[] = {
        {"last line", "echo first >&2; echo 'the last one' >&2; echo '' >&2; exit 3", 3, 0, "the last one"},
        {"no newline", "printf 'a\\nunfinished' >&2; exit 1", 1, 0, "unfinished"},
        // Megabytes on stderr, and stdout: neither fills memory nor blocks the program.
        {"chatty", "head -c 3000000 /dev/zero | tr '\\0' 'x' >&2; head -c 3000000 /dev/zero; echo done >&2", 0, 0,
         "done"},
        {"killed", "kill -9 $$", -1, 9, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TProcessLaunch launch;
        ASSERT_TRUE(launch.Start(script("p.sh", c.body), {}, nullptr));
        launch.WaitForEnd();
        EXPECT_EQ(launch.ExitCode(), c.exitCode);
        EXPECT_EQ(launch.TermSignal(), c.signal);
        // A line longer than the kept tail is known by its end.
        const QString line = launch.LastErrorLine();
        EXPECT_LE(line.size(), 4096);
        if (line.size() < 100)
            EXPECT_EQ(line, QString(c.lastLine));
        else
            EXPECT_TRUE(line.endsWith(QString(c.lastLine))) << line.right(40).toStdString();
    }
}

TEST_F(ProcessTest, AStopRequestEndsAProgramThatIgnoresThePoliteOne)
{
    TProcessLaunch launch;
    ASSERT_TRUE(launch.Start(script("stubborn.sh", "trap '' TERM\nwhile :; do sleep 1; done"), {}, nullptr));
    bool stop = false;
    QTimer::singleShot(50, [&] { stop = true; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(launch.WaitForEnd([&] { return stop; }, 300));
    EXPECT_TRUE(launch.Finished());
    EXPECT_EQ(launch.TermSignal(), 9);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 5000);
}
