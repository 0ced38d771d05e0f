// Start-up figures.
// 1. The command line as a user starts it: `convert --version` and a dry run over an empty folder against
//    `find` over the same folder, whole processes in rotated rounds; CPU time (user and system) and peak
//    memory of each, medians with their spread; goals: at most 3x find's CPU and 8 MiB.
// 2. The window: time from launch to the splash painted, and the CPU the splash's wait costs; ratios against
//    the goals (300 ms; 0.02 CPU seconds per wall second, where a busy wait costs 1.0).
// Parts to run by number as arguments; all without.
#include "Application.h"
#include "BenchCommon.h"
#include "Splash.h"
#include "kLibAud.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace
{
// The child: the start-up sequence up to the splash painted, then exit.
int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    SetExeFolder(QStringLiteral(PALVEX_STAGE_DIR));
    Application().Initialize();
    auto *splash = new TfrmSp;
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::printf("painted\n");
    std::fflush(stdout);
    std::_Exit(0);
}

struct TProcessCost {
    double Cpu = 0; // seconds, user and system
    double PeakMiB = 0;
};

// One whole process, its words thrown away, measured by a small process that starts it (see bench_rusage.c).
TProcessCost runProcess(const std::vector<QByteArray> &args)
{
    QProcess p;
    QStringList list;
    for (const QByteArray &a : args)
        list << QFile::decodeName(a);
    p.start(QStringLiteral(BENCH_RUSAGE), list);
    p.waitForFinished(60000);
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    TProcessCost cost;
    if (f.size() != 3 || f[2] != "0")
        std::printf("%s ended with status %s\n", args[0].constData(), f.value(2).constData());
    cost.Cpu = f.value(0).toDouble() / 1e6;
    cost.PeakMiB = f.value(1).toDouble() / 1024.0;
    return cost;
}

struct TSpread {
    double Median, Low, High;
};
TSpread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return { n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back() };
}

void commandLineStartUp()
{
    constexpr int kRounds = 41;
    QTemporaryDir tmp;
    const QByteArray empty = QFile::encodeName(tmp.path() + "/empty");
    QDir().mkpath(tmp.path() + "/empty");
    const QByteArray program = PALVEX_STAGE_DIR "/Palvex_Audio_Tools";
    struct TSide {
        const char *Name;
        std::vector<QByteArray> Args;
        std::vector<double> Cpu, Peak;
    };
    std::vector<TSide> sides {
        { "find", { "find", empty, "(", "-iname", "*.snr", "-o", "-iname", "*.sns", ")" }, {}, {} },
        { "convert --version", { program, "convert", "--version" }, {}, {} },
        { "convert -n (empty folder)", { program, "convert", "-n", "-o", empty + "/out", empty }, {}, {} },
    };
    // Caches warm; then the sides take turns at going first.
    for (TSide &side : sides)
        runProcess(side.Args);
    for (int r = 0; r < kRounds; ++r)
        for (size_t k = 0; k < sides.size(); ++k) {
            TSide &side = sides[(k + size_t(r)) % sides.size()];
            const TProcessCost c = runProcess(side.Args);
            side.Cpu.push_back(c.Cpu * 1000);
            side.Peak.push_back(c.PeakMiB);
        }
    std::printf(
        "1. the command line's start-up, whole processes, %d rotated rounds: median (lowest .. highest)\n",
        kRounds);
    const TSpread findCpu = spread(sides[0].Cpu), findPeak = spread(sides[0].Peak);
    for (const TSide &side : sides) {
        const TSpread cpu = spread(side.Cpu), peak = spread(side.Peak);
        std::printf("  %-26s CPU %6.2f ms (%.2f .. %.2f), peak %5.2f MiB (%.2f .. %.2f)", side.Name,
            cpu.Median, cpu.Low, cpu.High, peak.Median, peak.Low, peak.High);
        if (&side == &sides[0]) {
            std::printf("\n");
            continue;
        }
        const double cpuRatio = cpu.Median / findCpu.Median, peakRatio = peak.Median / findPeak.Median;
        std::printf("\n  %-26s CPU %.2fx find (goal <= 3) %s, peak %.2fx find, %.2f MiB (goal <= 8 MiB) %s\n",
            "", cpuRatio, cpuRatio <= 3 ? "met" : "NOT MET", peakRatio, peak.Median,
            peak.Median <= 8 ? "met" : "NOT MET");
    }
}

double measureWait(const QString &folder, double *wall)
{
    SetExeFolder(folder);
    SplashDone = false;
    TfrmSp splash;
    splash.show();
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = bench::cpuSeconds();
    splash.close();
    *wall = double(clock.elapsed()) / 1000.0;
    return (bench::cpuSeconds() - cpu0) / *wall;
}
}

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv);
    std::vector<QByteArray> only(argv + 1, argv + argc);
    auto part
        = [&](const char *n) { return only.empty() || std::find(only.begin(), only.end(), n) != only.end(); };
    if (part("1"))
        commandLineStartUp();
    if (!part("2"))
        return 0;
    std::printf("2. the window\n");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "gstreamer");

    // Launch to painted splash, best of 5 runs (caches warm).
    qint64 best = -1;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        QProcess child;
        child.start(QString::fromLocal8Bit(argv[0]), { QStringLiteral("--child") });
        child.waitForReadyRead(10000);
        const qint64 ms = clock.elapsed();
        child.waitForFinished(10000);
        if (best < 0 || ms < best)
            best = ms;
    }
    std::printf("start-up to splash painted: %lld ms (goal 300 ms, ratio %.2f)\n", (long long)best,
        double(best) / 300.0);

    QApplication app(argc, argv);
    Application().Initialize();

    bench::printBusyWaitReference();

    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/Lib");
    QFile(tmp.path() + "/Lib/ealayer3.exe").open(QIODevice::WriteOnly);
    QFile(tmp.path() + "/Lib/libmpg123.dll").open(QIODevice::WriteOnly);
    double wall = 0;
    const double still = measureWait(tmp.path(), &wall);
    std::printf(
        "splash wait, still pictures, no sound: %.4f CPU s per wall s over %.2f s (goal 0.02, ratio %.2f)\n",
        still, wall, still / 0.02);
    const double full = measureWait(QStringLiteral(PALVEX_STAGE_DIR), &wall);
    std::printf("splash wait, jingle and three animations: %.4f CPU s per wall s over %.2f s\n", full, wall);
    return 0;
}
