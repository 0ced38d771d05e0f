// Start-up figures: time from launch to the splash painted, and the CPU the splash's wait costs.
// Prints ratios against the goals (300 ms; 0.02 CPU seconds per wall second, where a busy wait costs 1.0).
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
#include <cstdio>
#include <sys/resource.h>

namespace {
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "gstreamer");

    // Launch to painted splash, best of 5 runs (caches warm).
    qint64 best = -1;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        QProcess child;
        child.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--child")});
        child.waitForReadyRead(10000);
        const qint64 ms = clock.elapsed();
        child.waitForFinished(10000);
        if (best < 0 || ms < best)
            best = ms;
    }
    std::printf("start-up to splash painted: %lld ms (goal 300 ms, ratio %.2f)\n", (long long)best, double(best) / 300.0);

    QApplication app(argc, argv);
    Application().Initialize();

    bench::printBusyWaitReference();

    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/Lib");
    QFile(tmp.path() + "/Lib/ealayer3.exe").open(QIODevice::WriteOnly);
    QFile(tmp.path() + "/Lib/libmpg123.dll").open(QIODevice::WriteOnly);
    double wall = 0;
    const double still = measureWait(tmp.path(), &wall);
    std::printf("splash wait, still pictures, no sound: %.4f CPU s per wall s over %.2f s (goal 0.02, ratio %.2f)\n",
                still, wall, still / 0.02);
    const double full = measureWait(QStringLiteral(PALVEX_STAGE_DIR), &wall);
    std::printf("splash wait, jingle and three animations: %.4f CPU s per wall s over %.2f s\n", full, wall);
    return 0;
}
