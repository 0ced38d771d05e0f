// How long `convert` takes to stop (SIGTERM to its exit) with many decoders running, against the same
// program with one decoder running, in the same rounds: decoders that obey SIGTERM, and decoders that
// ignore it (their groups are killed when the 2 s grace is over). Whole processes, sides rotated within each
// round, fresh folders for every run; medians with their spread, and the CPU the stopping program used
// beside its wall time (its own, not its decoders'). Goal: the stop of 200 decoders within 0.3 s of the
// grace's end, and within 0.3 s of one decoder's for decoders that obey. A stop counts only when the program
// ended as interrupted with none of its decoders' processes left running.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

constexpr int kRounds = 5; // the first argument, when given, overrides it
constexpr int kMany = 200;
constexpr double kGraceS = 2.0;

struct TStop {
    double WallS = -1; // SIGTERM to exit
    double CpuS = 0; // the program's own CPU from the SIGTERM to its end (not its decoders')
    int Status = -1;
    int LeftRunning = 0; // processes of the decoders' groups still running when the program had ended
    bool AllStarted = false; // every decoder was running when the SIGTERM went
};

void writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The CPU seconds a process has used itself (user and system), while it exists or is a zombie.
double ownCpu(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the command: state ... utime (12th), stime (13th).
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// How many processes, zombies aside, belong to one of these process groups.
int liveInGroups(const QStringList &groups)
{
    QSet<qint64> wanted;
    for (const QString &g : groups)
        wanted.insert(g.toLongLong());
    int live = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the command: state, ppid, pgrp.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[0] != "X"
            && wanted.contains(fields[2].toLongLong()))
            ++live;
    }
    return live;
}

// One run of the program in fresh folders: Jobs decoders started, then SIGTERM.
TStop stopOnce(int jobs, bool deaf)
{
    TStop result;
    QTemporaryDir tmp;
    const QString root = tmp.path() + QLatin1Char('/');
    QDir().mkpath(root + QStringLiteral("in"));
    QDir().mkpath(root + QStringLiteral("started"));
    for (int i = 0; i < jobs; ++i)
        QFile(root + QStringLiteral("in/f%1.snr").arg(i)).open(QIODevice::WriteOnly);
    const QByteArray started = QFile::encodeName(root + QStringLiteral("started/"));
    writeScript(root + QStringLiteral("dec.sh"),
        QByteArray(deaf ? "trap '' TERM\n" : "") + ": > '" + started + "'$$\nwhile :; do sleep 1; done");
    const QByteArray program = PALVEX_STAGE_DIR "/Palvex_Audio_Tools";
    const QByteArray decoder = QFile::encodeName(root + QStringLiteral("dec.sh"));
    const QByteArray out = QFile::encodeName(root + QStringLiteral("out"));
    const QByteArray in = QFile::encodeName(root + QStringLiteral("in"));
    const QByteArray jobsText = QByteArray::number(jobs);
    std::vector<const char *> argv { program.constData(), "convert", "-q", "-j", jobsText.constData(),
        "--decoder", decoder.constData(), "-o", out.constData(), in.constData(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.constData(), &actions, nullptr, const_cast<char **>(argv.data()), environ)
        != 0)
        return result;
    posix_spawn_file_actions_destroy(&actions);
    QElapsedTimer wait;
    wait.start();
    while (QDir(root + QStringLiteral("started")).entryList(QDir::Files).size() < jobs
        && wait.elapsed() < 120000)
        QThread::msleep(5);
    result.AllStarted = QDir(root + QStringLiteral("started")).entryList(QDir::Files).size() == jobs;
    const double cpuBefore = ownCpu(pid);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid, SIGTERM);
    // Left a zombie for a moment, so that its own times can still be read.
    siginfo_t info {};
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) { }
    result.WallS = double(clock.nsecsElapsed()) / 1e9;
    result.CpuS = ownCpu(pid) - cpuBefore;
    // Each decoder leads its group, named after it in started/.
    result.LeftRunning = liveInGroups(QDir(root + QStringLiteral("started")).entryList(QDir::Files));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The machine's load averages over 1, 5 and 15 minutes.
QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() >= 3 ? fields[0] + ' ' + fields[1] + ' ' + fields[2] : QByteArray("?");
}

struct TSeries {
    std::vector<double> Wall, Cpu;
    double median(std::vector<double> v) const
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double spread(std::vector<double> v) const
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v.back() - v.front();
    }
};

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRounds;
    struct TSide {
        const char *Name;
        int Jobs;
        bool Deaf;
        TSeries Series;
    } sides[] = {
        { "1 decoder, obeys SIGTERM", 1, false, {} },
        { "200 decoders, obey SIGTERM", kMany, false, {} },
        { "1 decoder, ignores SIGTERM", 1, true, {} },
        { "200 decoders, ignore SIGTERM", kMany, true, {} },
    };
    const int n = int(sizeof sides / sizeof sides[0]);
    bool allInterrupted = true;
    bool allStarted = true;
    int leftRunning = 0;
    const QByteArray loadBefore = loadAverage();
    for (int round = 0; round < rounds; ++round) {
        // Rotated: no side always runs first, after the same other, on a warmer machine.
        for (int k = 0; k < n; ++k) {
            TSide &side = sides[(k + round) % n];
            const TStop s = stopOnce(side.Jobs, side.Deaf);
            allInterrupted = allInterrupted && s.Status == 130;
            leftRunning += s.LeftRunning;
            allStarted = allStarted && s.AllStarted;
            side.Series.Wall.push_back(s.WallS);
            side.Series.Cpu.push_back(s.CpuS);
        }
    }
    for (const TSide &side : sides)
        std::printf("%-30s stop %.3f s (spread %.3f), CPU during the stop %.3f s (spread %.3f)\n", side.Name,
            side.Series.median(side.Series.Wall), side.Series.spread(side.Series.Wall),
            side.Series.median(side.Series.Cpu), side.Series.spread(side.Series.Cpu));
    const double obey1 = sides[0].Series.median(sides[0].Series.Wall);
    const double obeyMany = sides[1].Series.median(sides[1].Series.Wall);
    const double deaf1 = sides[2].Series.median(sides[2].Series.Wall);
    const double deafMany = sides[3].Series.median(sides[3].Series.Wall);
    std::printf("ratio 200/1 decoders, obeying: %.2f\n", obey1 > 0 ? obeyMany / obey1 : 0.0);
    std::printf("ratio 200/1 decoders, ignoring, beyond the grace: %.2f (%.3f s vs %.3f s)\n",
        deaf1 - kGraceS > 0 ? (deafMany - kGraceS) / (deaf1 - kGraceS) : 0.0, deafMany - kGraceS,
        deaf1 - kGraceS);
    // Only a stop that kept its promises counts.
    const bool kept = allStarted && allInterrupted && leftRunning == 0;
    std::printf("goal: 200 ignoring decoders stopped within 0.3 s of the grace's end: %s\n",
        kept && deafMany - kGraceS <= 0.3 ? "met" : "NOT met");
    std::printf("goal: 200 obeying decoders stopped within 0.3 s of one decoder's stop: %s\n",
        kept && obeyMany - obey1 <= 0.3 ? "met" : "NOT met");
    std::printf("every decoder was running when the stop came: %s\n", allStarted ? "yes" : "NO");
    std::printf("every run ended as interrupted (130): %s\n", allInterrupted ? "yes" : "NO");
    std::printf("decoder processes still running when the program had ended: %d\n", leftRunning);
    // Other work on the machine lengthens the stops (the decoders' ends need the processors too).
    std::printf("load average before and after the runs: %s / %s\n", loadBefore.constData(),
        loadAverage().constData());
    return 0;
}
