// Runs that share a folder, a program killed outright, limits and signals from the outside world.
#include "../convert/AudioFixture.h"
#include "CliFixture.h"

#include "Process.h"
#include "StopSignals.h"
#include "TempOutput.h"

#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

using SharedFolder = CliTest;
using OutsideWorld = CliTest;

QStringList hiddenIn(const QString &folder)
{
    return QDir(folder).entryList(QStringList { ".*" }, QDir::Files | QDir::Hidden | QDir::System);
}

bool waitFor(const std::function<bool()> &done, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QThread::msleep(10);
    return done();
}

bool processAlive(int pid)
{
    if (::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

// A decoder that writes elsewhere and renames its file over the name it was given (as the bundled one
// does), then lingers: the name it was given is no longer the file the run made.
const QByteArray kRenamingDecoder = "printf 'converted' > \"$4.new$$\"\nmv -f \"$4.new$$\" \"$4\"\n";

TEST_F(SharedFolder, AnotherRunsSweepLeavesAFileTheDecoderReplaced)
{
    file("in1/a.snr");
    file("in2/b.snr");
    const QByteArray r = EncodeFileName(root);
    // a.snr's decoder waits, its output renamed into place, until the other run is over.
    decoder("case \"$1\" in *a.snr) " + kRenamingDecoder + ": > '" + r
        + "renamed'\n"
          "  i=0; while [ ! -e '"
        + r
        + "go' ] && [ $i -lt 1500 ]; do sleep 0.01; i=$((i+1)); done;;\n"
          "*) "
        + kRenamingDecoder + ";; esac");
    QString e;
    const int first
        = runProgram({ "convert", "-o", root + "out", root + "in1" }, &e, nullptr, [&](QProcess &) {
              ASSERT_TRUE(waitFor([&] { return exists("renamed"); }));
              // The other run, in this process: its sweep of the shared folder comes while the first one
              // works.
              EXPECT_EQ(run({ "convert", "-o", root + "out", root + "in2" }), 0) << err.toStdString();
              file("go");
          });
    EXPECT_EQ(first, 0) << e.toStdString();
    EXPECT_EQ(read("out/a.snr.mp3"), "converted");
    EXPECT_EQ(read("out/b.snr.mp3"), "converted");
    // Neither temporary files nor lock files stay.
    EXPECT_EQ(hiddenIn(root + "out"), QStringList());
}

// As a script runs them: one run a file, four at a time, into one folder; each run's sweep comes while the
// others work.
TEST_F(SharedFolder, FourRunsAtATimeIntoOneFolderLoseNothing)
{
    constexpr int kFiles = 16;
    for (int i = 0; i < kFiles; ++i)
        file(QStringLiteral("in/f%1.snr").arg(i).toUtf8());
    // A real WAV, so that the FLAC encoder's own temporary file is made too.
    file("tone.wav", WavBytes(Tone(2, 2, 16, 4410)));
    decoder(
        "cat '" + EncodeFileName(root) + "tone.wav' > \"$4.new$$\"\nmv -f \"$4.new$$\" \"$4\"\nsleep 0.1");
    for (const char *format : { "mp3", "flac" }) {
        SCOPED_TRACE(format);
        QDir(root + "out").removeRecursively();
        QString e;
        const int status = runShell(QByteArray("for f in in/*.snr; do printf '%s\\n' \"$f\"; done | xargs "
                                               "-P4 -n1 \"$0\" convert -q --no-tags -f ")
                + format + " -o out",
            &e);
        EXPECT_EQ(status, 0) << e.toStdString();
        EXPECT_FALSE(e.contains("échec ")) << e.toStdString();
        EXPECT_EQ(QDir(root + "out").entryList(QDir::Files).size(), kFiles) << e.toStdString();
        EXPECT_EQ(hiddenIn(root + "out"), QStringList());
    }
}

// Only what this program made, and only once its run has ended, goes: never a user's file that merely
// looks alike, nor what a run still at work has there.
TEST_F(SharedFolder, TheSweepTakesOnlyTheProgramsOwnFormOfEndedRuns)
{
    file("in/a.snr");
    const QStringList mine { ".x.snr.part-Ended1-aaaaaa.mp3", ".y.snr.part-Ended1-bbbbbb.wav" };
    const QStringList kept { ".mysong.part-ABC123.mp3", ".mysong.part-ABC123-XYZ789.mp3",
        ".z.snr.part-Alive1-cccccc.mp3", ".palvex-run-Alive1.lock", "song.part-Ended1-dddddd.mp3" };
    for (const QString &n : mine + kept + QStringList { ".palvex-run-Ended1.lock" })
        file("out/" + n.toUtf8());
    // A run still at work holds its lock.
    const int alive
        = ::open(EncodeFileName(root + "out/.palvex-run-Alive1.lock").constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(alive, 0);
    ASSERT_EQ(::flock(alive, LOCK_EX), 0);
    EXPECT_EQ(run({ "convert", "-o", root + "out", root + "in" }), 0) << err.toStdString();
    ::close(alive);
    QStringList left = QDir(root + "out").entryList(QDir::Files | QDir::Hidden);
    QStringList expected = kept + QStringList { "a.snr.mp3" };
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    // Once that run has gone, a later run removes what it left.
    EXPECT_EQ(run({ "convert", "-o", root + "out", root + "in" }), 0) << err.toStdString();
    EXPECT_FALSE(exists("out/.z.snr.part-Alive1-cccccc.mp3"));
    EXPECT_FALSE(exists("out/.palvex-run-Alive1.lock"));
    EXPECT_TRUE(exists("out/.mysong.part-ABC123.mp3"));
}

// What the decoders start (a wrapper's worker that ignores SIGTERM) dies with the program, even one killed
// outright; nothing re-creates a temporary file after the next run's sweep.
TEST_F(OutsideWorld, KilledOutrightWhatTheDecodersStartedDiesToo)
{
    file("PalvexRES/a.snr");
    file("PalvexRES/b.snr");
    QDir().mkpath(root + "workers");
    decoder("sh -c 'echo $$ > \"$0\"/$$; trap \"\" TERM; while :; do printf x >> \"$1\"; sleep 0.05; done' '"
        + EncodeFileName(root) + "workers' \"$4\" &\nwait");
    const int status = runProgram({ "convert", "-j2" }, nullptr, nullptr, [&](QProcess &p) {
        ASSERT_TRUE(waitFor([&] { return QDir(root + "workers").entryList(QDir::Files).size() == 2; }));
        QThread::msleep(100);
        ::kill(pid_t(p.processId()), SIGKILL);
    });
    EXPECT_EQ(status, -1);
    QList<int> workers;
    for (const QString &w : QDir(root + "workers").entryList(QDir::Files))
        workers << w.toInt();
    ASSERT_EQ(workers.size(), 2);
    const bool gone = waitFor(
        [&] {
            return std::none_of(workers.begin(), workers.end(), [](int pid) { return processAlive(pid); });
        },
        3000);
    EXPECT_TRUE(gone);
    for (const int pid : workers)
        if (processAlive(pid))
            ::kill(pid, SIGKILL);
    decoder("printf 'converted' > \"$4\"");
    EXPECT_EQ(run({ "convert", "-j2" }), 0) << err.toStdString();
    QThread::msleep(200);
    EXPECT_EQ(
        QDir(root + "Mp3").entryList(QDir::Files | QDir::Hidden), (QStringList { "a.snr.mp3", "b.snr.mp3" }));
}

// A file-size limit: a tag that does not fit is a warning, a decoder's output that does not fit fails its
// file; the program itself goes on and sums up.
TEST_F(OutsideWorld, AFileSizeLimitFailsOnlyWhatDoesNotFit)
{
    const QByteArray mp3 = SilentMp3(20);
    file("small.mp3", mp3);
    file("PalvexRES/big.snr");
    file("PalvexRES/small.snr");
    decoder("case \"$1\" in *small.snr) exec cat '" + EncodeFileName(root)
        + "small.mp3' > \"$4\";;\n"
          "*) exec head -c "
        + QByteArray::number(mp3.size() * 3) + " /dev/zero > \"$4\";; esac");
    QProcess p;
    p.setWorkingDirectory(root);
    const rlim_t limit = rlim_t(mp3.size() + 16);
    p.setChildProcessModifier([limit] {
        const struct rlimit r {
            limit, limit
        };
        ::setrlimit(RLIMIT_FSIZE, &r);
    });
    p.start(program(), { "convert", "-j1" });
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString e = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << e.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << e.toStdString();
    EXPECT_TRUE(e.contains("small.snr.mp3 : tags non écrits (Le fichier est trop volumineux.)"))
        << e.toStdString();
    EXPECT_TRUE(e.contains("échec " + root + "PalvexRES/big.snr")) << e.toStdString();
    EXPECT_TRUE(e.contains("Terminé : 1 converti(s), 1 échec(s)")) << e.toStdString();
    EXPECT_EQ(read("Mp3/small.snr.mp3"), mp3);
    EXPECT_EQ(QDir(root + "Mp3").entryList(QDir::Files | QDir::Hidden), QStringList { "small.snr.mp3" });
}

// A stop that comes before the command has even begun (here: pending when the program starts) still ends
// the run with its summary and 130.
TEST_F(OutsideWorld, AStopAtTheVeryStartEndsTheRunWithItsSummary)
{
    file("PalvexRES/a.snr");
    QProcess p;
    p.setWorkingDirectory(root);
    p.setChildProcessModifier([] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
        ::raise(SIGTERM);
    });
    p.start(program(), { "convert" });
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString e = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << e.toStdString();
    EXPECT_EQ(p.exitCode(), 130) << e.toStdString();
    EXPECT_TRUE(e.contains("Interrompu")) << e.toStdString();
    EXPECT_TRUE(runs().isEmpty());
}

// A script's "cmd &" starts it with SIGINT ignored: a Ctrl+C meant for the script does not stop it.
TEST_F(OutsideWorld, AnInheritedIgnoredInterruptStaysIgnored)
{
    file("PalvexRES/a.snr");
    decoder(": > '" + EncodeFileName(root) + "working'\nsleep 0.5\nprintf 'converted' > \"$4\"");
    QString e;
    const int status = runIn(
        "/bin/sh", { "-c", "trap '' INT; exec \"$0\" convert", program() }, &e, nullptr, [&](QProcess &p) {
            ASSERT_TRUE(waitFor([&] { return exists("working"); }));
            ::kill(pid_t(p.processId()), SIGINT);
        });
    EXPECT_EQ(status, 0) << e.toStdString();
    EXPECT_TRUE(e.contains("Terminé : 1 converti(s)")) << e.toStdString();

    // In-process too, and it is still ignored afterwards; a SIGTERM still stops.
    struct sigaction ignore {
    }, old {}, now {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &old);
    {
        TStopSignals stop;
        ::raise(SIGINT);
        EXPECT_FALSE(stop.Asked());
        ::raise(SIGTERM);
        EXPECT_TRUE(stop.Asked());
    }
    ::sigaction(SIGINT, &old, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// The CPU a process has used so far (ticks), and whether it has ended (a zombie keeps its times).
struct TCpu {
    qint64 Ticks = -1;
    bool Ended = true;
};
TCpu cpuOf(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return {};
    // After the command: state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt, cmajflt,
    // utime, stime.
    return { fields[11].toLongLong() + fields[12].toLongLong(), fields[0] == "Z" || fields[0] == "X" };
}

// Many decoders that ignore SIGTERM: all are signalled at once and share one grace, and their ends cost
// next to nothing (no look at every process for every group). Judged by the CPU the stop takes, which a
// loaded machine does not change; the wall time only loosely.
TEST_F(OutsideWorld, ManyDeafDecodersStopWithinOneGrace)
{
    constexpr int kJobs = 200;
    for (int i = 0; i < kJobs; ++i)
        file(QStringLiteral("PalvexRES/f%1.snr").arg(i).toUtf8());
    QDir().mkpath(root + "started");
    decoder("trap '' TERM\n: > '" + EncodeFileName(root) + "started/'$$\nwhile :; do sleep 1; done");
    QString e;
    qint64 took = 0, stopTicks = -1;
    const int status = runProgram({ "convert", "-j", QString::number(kJobs) }, &e, nullptr, [&](QProcess &p) {
        ASSERT_TRUE(
            waitFor([&] { return QDir(root + "started").entryList(QDir::Files).size() == kJobs; }, 120000));
        const int pid = int(p.processId());
        QElapsedTimer clock;
        clock.start();
        const qint64 before = cpuOf(pid).Ticks;
        ::kill(pid_t(pid), SIGTERM);
        TCpu now = cpuOf(pid), last = now;
        while (!now.Ended && clock.elapsed() < 30000) {
            last = now;
            QThread::msleep(20);
            now = cpuOf(pid);
        }
        took = clock.elapsed();
        stopTicks = (now.Ticks >= 0 ? now.Ticks : last.Ticks) - before;
    });
    EXPECT_EQ(status, 130) << e.toStdString();
    EXPECT_TRUE(e.contains("Interrompu : 0 converti(s)")) << e.toStdString();
    // The grace (2 s) is honoured. The wall time beyond it depends on the machine's load: only the CPU of
    // the stop is judged (bench_stop measures the wall time).
    EXPECT_GE(took, 1900);
    const double stopCpu = double(stopTicks) / double(::sysconf(_SC_CLK_TCK));
    EXPECT_LT(stopCpu, 2.0) << stopTicks << " ticks";
    RecordProperty("stop_ms", int(took));
    RecordProperty("stop_cpu_ticks", int(stopTicks));
    for (const QString &pid : QDir(root + "started").entryList(QDir::Files))
        EXPECT_FALSE(ProcessGroupAlive(pid.toInt())) << pid.toStdString();
    EXPECT_EQ(QDir(root + "Mp3").entryList(QDir::Files | QDir::Hidden), QStringList());
}

// -q silences the messages, never the records a script asked for.
TEST_F(OutsideWorld, QuietDryRunStillWritesTheRecords)
{
    file("in/a.snr");
    file("in/b.snr");
    QByteArray records[2];
    for (int quiet = 0; quiet < 2; ++quiet) {
        TCommandStreams s;
        s.Out = [](const QString &) {};
        s.Err = [](const QString &) {};
        s.OutBytes = [&](const QByteArray &b) { records[quiet] += b; };
        QStringList args { "convert", "-n", "-0", "-o", root + "out", root + "in" };
        if (quiet)
            args << "-q";
        EXPECT_EQ(RunCommandLine(args, s), 0);
    }
    EXPECT_EQ(records[1].count('\0'), 4);
    EXPECT_EQ(records[1], records[0]);
}

} // namespace
