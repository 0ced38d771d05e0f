// Conversion job overhead: 200 items with a decoder that writes its output and exits at once.
// Prints the wall time per item beyond the 125 ms pause and beyond the raw cost of launching the same
// decoder (posix_spawn + waitpid in a plain loop, the peer), against a goal of 5 ms; and the program's
// own CPU per wall second during the job, against a goal of 0.05 (the decoders' CPU is left out).
#include "Application.h"
#include "Dialogs.h"
#include "FileNames.h"
#include "ListBox.h"
#include "Splash.h"
#include "StatusBar.h"
#include "kAudio.h"
#include "kLibAud.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace
{

constexpr int kItems = 200;
constexpr double kPauseMs = 125.0;
constexpr double kGoalMs = 5.0;
constexpr double kGoalCpu = 0.05;
// The described wait: 50 ms slices, so up to one slice per item once the decoder has gone.
constexpr double kSliceMs = 50.0;

double toSeconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// CPU seconds of this process (user + system) and of its waited-for children.
struct Usage {
    double self = 0;
    double children = 0;
};

Usage usage()
{
    rusage s{}, c{};
    getrusage(RUSAGE_SELF, &s);
    getrusage(RUSAGE_CHILDREN, &c);
    return {toSeconds(s.ru_utime) + toSeconds(s.ru_stime), toSeconds(c.ru_utime) + toSeconds(c.ru_stime)};
}

// A shell decoder: /bin/sh's own start-up is in the peer as well, so it cancels out.
void writeDecoder(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\nprintf x > \"$4\"\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString resourceName(int i) { return QStringLiteral("piste_%1.snr").arg(i, 3, 10, QLatin1Char('0')); }

// The peer: the same decoder with the same four arguments, launched and reaped in a plain loop.
void rawLaunches(const QString &root, double *wallMs, Usage *used)
{
    QDir().mkpath(root + QStringLiteral("peer"));
    const QByteArray decoder = EncodeFileName(root + QStringLiteral("Lib/ealayer3.exe"));
    QElapsedTimer clock;
    const Usage u0 = usage();
    clock.start();
    for (int i = 0; i < kItems; ++i) {
        QByteArray input = EncodeFileName(root + QStringLiteral("PalvexRES/") + resourceName(i));
        QByteArray output = EncodeFileName(root + QStringLiteral("peer/") + resourceName(i) + QStringLiteral(".mp3"));
        QByteArray sw("-m"), o("-o"), prog(decoder);
        char *argv[] = {prog.data(), input.data(), sw.data(), o.data(), output.data(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, decoder.constData(), nullptr, nullptr, argv, environ) != 0) {
            std::printf("raw launch failed\n");
            break;
        }
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }
    *wallMs = double(clock.nsecsElapsed()) / 1e6;
    const Usage u1 = usage();
    used->self = u1.self - u0.self;
    used->children = u1.children - u0.children;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    Application().Initialize();
    // Nothing may block the run: any box text is printed instead.
    SetMessageRecorder([](const QString &text) { std::printf("message: %s\n", qPrintable(text)); });
    Application().OnException = [](const QString &text) { std::printf("error: %s\n", qPrintable(text)); };

    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/Palvex/");
    QDir().mkpath(root + QStringLiteral("Lib"));
    QDir().mkpath(root + QStringLiteral("PalvexRES"));
    writeDecoder(root + QStringLiteral("Lib/ealayer3.exe"));
    QFile(root + QStringLiteral("Lib/libmpg123.dll")).open(QIODevice::WriteOnly);
    for (int i = 0; i < kItems; ++i) {
        QFile f(root + QStringLiteral("PalvexRES/") + resourceName(i));
        f.open(QIODevice::WriteOnly);
        f.write("resource");
    }
    SetExeFolder(root);
    SetupFolders();

    // The peer once to warm the caches; then measured before and after the job, and the mean taken, so
    // that a change of load on the machine during the run weighs on both sides alike.
    double rawWallMs = 0, rawBeforeMs = 0, rawAfterMs = 0;
    Usage rawUsed, rawBefore, rawAfter;
    rawLaunches(root, &rawWallMs, &rawUsed);
    rawLaunches(root, &rawBeforeMs, &rawBefore);

    // The pause on its own: "more than 125 ms" on a millisecond tick.
    QElapsedTimer pauseClock;
    pauseClock.start();
    constexpr int kPauses = 20;
    for (int i = 0; i < kPauses; ++i)
        PumpDelay(quint32(kPauseMs));
    const double pauseMs = double(pauseClock.nsecsElapsed()) / 1e6 / kPauses;

    TfrmA w;
    w.show();
    QCoreApplication::processEvents();
    w.LsbV->setCurrentRow(0);
    w.LsbV->selectAll();
    w.LsbVClick();
    if (w.LsbV->count() != kItems || SelCount != quint32(kItems))
        std::printf("list holds %d items, %u selected (expected %d)\n", w.LsbV->count(), SelCount, kItems);

    // ConvertSelected is timed on its own: the click adds only the 2000 ms hold of the end message.
    JobFailed = false;
    w.cmdStart->setEnabled(false);
    QElapsedTimer clock;
    const Usage u0 = usage();
    clock.start();
    w.ConvertSelected();
    const double wallMs = double(clock.nsecsElapsed()) / 1e6;
    const Usage u1 = usage();
    rawLaunches(root, &rawAfterMs, &rawAfter);
    rawWallMs = (rawBeforeMs + rawAfterMs) / 2;
    rawUsed.self = (rawBefore.self + rawAfter.self) / 2;
    rawUsed.children = (rawBefore.children + rawAfter.children) / 2;
    const double rawPerItem = rawWallMs / kItems;

    int converted = 0;
    for (int i = 0; i < w.LsbV->count(); ++i)
        if (LowerExt(TfrmA::ItemName(w.LsbV->item(i))) == QLatin1String(".mp3"))
            ++converted;
    const double perItem = wallMs / kItems;
    const double beyondPause = perItem - kPauseMs;
    const double overhead = beyondPause - rawPerItem;
    const double wallS = wallMs / 1000.0;
    const double ownCpu = (u1.self - u0.self) / wallS;
    const double decoderCpu = (u1.children - u0.children) / wallS;

    std::printf("raw launch of the decoder (posix_spawn + waitpid, peer): %.3f ms per item (%.3f before the job,"
                " %.3f after); own CPU %.4f s per wall s, decoder %.4f\n",
        rawPerItem, rawBeforeMs / kItems, rawAfterMs / kItems, rawUsed.self / (rawWallMs / 1000.0),
        rawUsed.children / (rawWallMs / 1000.0));
    std::printf("PumpDelay(%.0f) on its own: %.3f ms\n", kPauseMs, pauseMs);
    std::printf("job of %d items (ConvertSelected timed, without the 2000 ms end hold): %.2f s, %d converted,"
                " status \"%s\"\n",
        kItems, wallS, converted, qPrintable(w.StatBar->PanelText(5)));
    std::printf("wall per item: %.3f ms; beyond the %.0f ms pause: %.3f ms\n", perItem, kPauseMs, beyondPause);
    std::printf("overhead per item beyond the pause and the raw launch: %.3f ms (goal %.0f ms, ratio %.2f)\n",
        overhead, kGoalMs, overhead / kGoalMs);
    std::printf("  of which the pause's own excess over %.0f ms: %.3f ms; the rest (launch plumbing, list and status"
                " updates, repaint): %.3f ms\n",
        kPauseMs, pauseMs - kPauseMs, overhead - (pauseMs - kPauseMs));
    std::printf("own CPU during the job: %.4f s per wall s (goal %.2f, ratio %.2f); decoders' own %.4f (excluded)\n",
        ownCpu, kGoalCpu, ownCpu / kGoalCpu, decoderCpu);
    std::printf("50 ms-slice polling wait (reference, described bound): up to %.0f ms per item (ratio up to %.0f)\n",
        kSliceMs, kSliceMs / kGoalMs);
    SetMessageRecorder(nullptr);
    Application().OnException = nullptr;
    return 0;
}
