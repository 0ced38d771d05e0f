// How long `convert` takes to stop (SIGTERM to its exit) with many decoders running, against the same
// program with one decoder running, in the same rounds: decoders that obey SIGTERM, and decoders that
// ignore it (their groups are killed when the 2 s grace is over). Whole processes, sides rotated within each
// round, fresh folders for every run; medians with their spread, and the CPU the stopping program used
// beside its wall time. Goal: the stop of 200 decoders within 0.3 s of the grace's end, and as quick as
// one decoder's for decoders that obey.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

constexpr int kRounds = 5;
constexpr int kMany = 200;
constexpr double kGraceS = 2.0;

struct TStop {
    double WallS = -1; // SIGTERM to exit
    double CpuS = 0; // the program's own CPU over its whole run
    int Status = -1;
};

void writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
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
    QElapsedTimer clock;
    clock.start();
    ::kill(pid, SIGTERM);
    int status = 0;
    rusage ru {};
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) { }
    result.WallS = double(clock.nsecsElapsed()) / 1e9;
    result.CpuS = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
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

int main()
{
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
    for (int round = 0; round < kRounds; ++round) {
        // Rotated: no side always runs first, after the same other, on a warmer machine.
        for (int k = 0; k < n; ++k) {
            TSide &side = sides[(k + round) % n];
            const TStop s = stopOnce(side.Jobs, side.Deaf);
            allInterrupted = allInterrupted && s.Status == 130;
            side.Series.Wall.push_back(s.WallS);
            side.Series.Cpu.push_back(s.CpuS);
        }
    }
    for (const TSide &side : sides)
        std::printf("%-30s stop %.3f s (spread %.3f), program CPU %.3f s (spread %.3f)\n", side.Name,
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
    std::printf("goal: 200 ignoring decoders stopped within 0.3 s of the grace's end: %s\n",
        deafMany - kGraceS <= 0.3 ? "met" : "NOT met");
    std::printf("every run ended as interrupted (130): %s\n", allInterrupted ? "yes" : "NO");
    return 0;
}
