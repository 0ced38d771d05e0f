/*
 * Exercises TProcessLaunch, which starts a program by path with an argument list and no shell. Its
 * wait keeps Qt events flowing, and it reports the exit code, the terminating signal and the last
 * stderr line. Start failures come back as French text from SystemErrorText together with the
 * errno. Further cases cover escalating from a polite stop to signal 9, treating a zombie left in
 * the process group as no leftover, and handing started programs the open-file limit from before
 * RaiseDescriptorLimit.
 */
#include "Process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // Scripts carry a shebang line, so Start must run them as programs.
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        // Permissions are owner-only. Without executable, the file has no execute bit, which
        // produces the EACCES case.
        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            perms |= QFile::ExeOwner;
        f.setPermissions(perms);
        return path;
    }

    QByteArray read(const QString &name)
    {
        QFile f(dir.filePath(name));
        // "<missing>" sets an absent file apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The folder name holds a space, $ and ;, so any shell parsing of paths would break every
    // case.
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
        // Preset, so the next line shows that a successful Start clears it.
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
    // The script's own name has a space. It writes each argument followed by a NUL byte into its
    // first argument.
    const QString dump = script("dump args.sh", "printf '%s\\0' \"$@\" > \"$1\"");
    // Quotes, command substitution, an empty string, a glob, a newline and non-ASCII text must all
    // arrive literally.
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
    // A non-ASCII value checks that the environment passes through intact.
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
    // Folder and environment are restored before the assertions, so a failure cannot leak them
    // into later cases.
    QDir::setCurrent(previous);
    qunsetenv("PALVEX_PROCESS_TEST");

    ASSERT_TRUE(started) << error.toStdString();
    EXPECT_EQ(read("cwd.txt").trimmed(), QDir(dir.path()).canonicalPath().toUtf8());
    EXPECT_EQ(read("env.txt"), QString::fromUtf8("héritée").toUtf8());
    // An empty file means cat saw end of input at once: stdin is closed, not left open.
    EXPECT_EQ(read("stdin.txt"), QByteArray());
    EXPECT_EQ(launch.ExitCode(), 0);
}

TEST_F(ProcessTest, ALaunchThatFailsGivesTheSystemsText)
{
    // The script is created first to get its permissions, then overwritten with an interpreter
    // line that points nowhere.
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
        // Each failing Start returns false, with the French text and the errno.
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
    // Ticks every 50 ms against a 0.4 s sleep: at least two ticks prove WaitForEnd delivered timer
    // events while it waited.
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    launch.WaitForEnd();

    EXPECT_TRUE(launch.Finished());
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_GE(ticks, 2);
    // The first tick comes while the program still sleeps, so Finished reads false there.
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
        // Short lines are compared whole; long ones like the chatty case are checked only by their
        // end.
        if (line.size() < 100)
            EXPECT_EQ(line, QString(c.lastLine));
        else
            EXPECT_TRUE(line.endsWith(QString(c.lastLine))) << line.right(40).toStdString();
    }
}

TEST_F(ProcessTest, AStopRequestEndsAProgramThatIgnoresThePoliteOne)
{
    TProcessLaunch launch;
    const QString ready = dir.filePath("trap-set");
    // The script ignores TERM, creates its argument file once the trap is in place, then sleeps
    // forever.
    ASSERT_TRUE(launch.Start(
        script("stubborn.sh", "trap '' TERM\n: > \"$1\"\nwhile :; do sleep 1; done"), { ready }, nullptr));
    // The polite signal must come after the trap is set, or it would simply end the script.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(ready))
            poll.stop();
    });
    poll.start(10);
    QElapsedTimer clock;
    // The callback asks for the stop once the trap is ready; the clock starts at that moment. With
    // a grace of 300, the program ends by signal 9 no sooner than 300 ms later, and WaitForEnd
    // returns false.
    EXPECT_FALSE(launch.WaitForEnd(
        [&] {
            if (poll.isActive())
                return false;
            if (!clock.isValid())
                clock.start();
            return true;
        },
        300));
    EXPECT_TRUE(launch.Finished());
    EXPECT_EQ(launch.TermSignal(), 9);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 5000);
}

// A program whose group holds nothing but a zombie once it has ended (here one the test has not reaped yet;
// in a run, an orphan its new parent has not reaped yet) left nothing running, even when the process table
// was last read while the program itself still ran.
TEST_F(ProcessTest, AZombieLeftInTheGroupIsNoLeftoverEvenJustAfterALookAtTheTable)
{
    // The script's read on this FIFO blocks until the test opens it for writing.
    const QByteArray fifo = QFile::encodeName(dir.filePath("go"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    TProcessLaunch launch;
    ASSERT_TRUE(launch.Start(script("waits.sh", "read line < \"$1\""), { dir.filePath("go") }, nullptr));
    const pid_t group = launch.ProcessGroup();
    // A forked child joins the program's group and exits at once. It stays a zombie because
    // nothing reaps it yet.
    const pid_t member = ::fork();
    ASSERT_GE(member, 0);
    if (member == 0) {
        ::setpgid(0, group);
        ::_exit(0);
    }
    siginfo_t info {};
    // WNOWAIT waits for the child's exit without reaping it, and the call is retried when a signal
    // interrupts it.
    while (::waitid(P_PID, id_t(member), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) { }
    EXPECT_EQ(::getpgid(member), group);
    // Once the program waits on the pipe: the table read now counts it, and it ends right after.
    int go = -1;
    // A non-blocking open for writing fails until the script holds the FIFO for reading; it is
    // tried up to 1000 times, 10 ms apart.
    for (int tries = 0; go < 0 && tries < 1000; ++tries) {
        go = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (go < 0)
            ::usleep(10000);
    }
    ASSERT_GE(go, 0);
    // The table is read while the script still runs, so the group counts as alive.
    EXPECT_TRUE(ProcessGroupAlive(group));
    EXPECT_EQ(::write(go, "go\n", 3), 3);
    ::close(go);
    launch.WaitForEnd();
    EXPECT_EQ(launch.ExitCode(), 0);
    // Once the program ends, the zombie alone is not reported as a leftover.
    EXPECT_FALSE(launch.LeftProcesses());
    EXPECT_FALSE(ProcessGroupAlive(group));
    int status = 0;
    // The zombie is reaped only now, after every check has seen it.
    EXPECT_EQ(::waitpid(member, &status, 0), member);
}

TEST(ProcessLimits, ProgramsStartedGetTheOpenFileLimitThisProgramStartedWith)
{
    struct rlimit saved {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The case is skipped when the hard limit is 200 or below, since the soft limit cannot then be
    // raised above 200.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max <= 200)
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    struct rlimit low = saved;
    low.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // RaiseDescriptorLimit lifts this process's soft limit above the 200 it started with.
    EXPECT_GT(RaiseDescriptorLimit(), 200);

    QTemporaryDir dir;
    const QString report = dir.filePath("limit");
    TProcessLaunch launch;
    // In sh -c, the word after the command becomes $0, so the report path arrives as $0.
    ASSERT_TRUE(launch.Start("/bin/sh", { "-c", "ulimit -Sn > \"$0\"", report }, nullptr));
    launch.WaitForEnd();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The child reports 200, the limit in force before the raise.
    EXPECT_EQ(f.readAll().trimmed(), "200");
}
