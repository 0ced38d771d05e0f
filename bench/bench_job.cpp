// Conversion job overhead: 200 items with a decoder that writes its output and exits at once.
// Prints the wall time per item beyond the 125 ms pause and beyond the raw cost of launching the same
// decoder (posix_spawn + waitpid in a plain loop, the peer, measured beside each round of the job), against
// a goal of 5 ms; and the program's own CPU per wall second during the job, against a goal of 0.05 (the
// decoders' CPU is left out).
#include "Application.h"
#include "BenchCommon.h"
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
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <algorithm>
#include <numeric>
#include <vector>

extern char **environ;

namespace
{

constexpr int kItems = 200;
constexpr int kRound = 20;
constexpr int kPauses = 4;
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

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QString resourceName(int i) { return QStringLiteral("piste_%1.snr").arg(i, 3, 10, QLatin1Char('0')); }

// The peer: the same decoder with the same four arguments, launched and reaped in a plain loop, for the
// resources first to first + count - 1.
void rawLaunches(const QString &root, int first, int count, double *wallMs, Usage *used)
{
    QDir().mkpath(root + QStringLiteral("peer"));
    const QByteArray decoder = EncodeFileName(root + QStringLiteral("Lib/ealayer3.exe"));
    QElapsedTimer clock;
    const Usage u0 = usage();
    clock.start();
    for (int i = first; i < first + count; ++i) {
        QByteArray input = EncodeFileName(root + QStringLiteral("PalvexRES/") + resourceName(i));
        QByteArray output
            = EncodeFileName(root + QStringLiteral("peer/") + resourceName(i) + QStringLiteral(".mp3"));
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    bench::headless();
    QApplication app(argc, argv);
    Application().Initialize();
    // Nothing may block the run: any box text is printed instead.
    bench::printMessages();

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

    // The peer in a bare process, for reference: the job launches from a process with the window up, which
    // has more threads (the media player's among them).
    double bareMs = 0;
    Usage bareUsed;
    rawLaunches(root, 0, kItems, &bareMs, &bareUsed);
    rawLaunches(root, 0, kItems, &bareMs, &bareUsed);
    const int bareThreads = threadCount();

    TfrmA w;
    w.show();
    QCoreApplication::processEvents();
    const int threads = threadCount();

    // The job goes in rounds of kRound items, each between two runs of the peer over the same items, and
    // with the pause measured on its own beside it: the machine's load (other work on it) changes over
    // half a minute, and a round's figures are taken under one load. The list holds all the items for
    // every round, as in one long job.
    std::vector<double> overheads, pauses, jobPerItem, rawPerItem;
    double jobWallMs = 0;
    Usage jobUsed;
    for (int first = 0; first < kItems; first += kRound) {
        double before = 0, after = 0;
        Usage ub, ua;
        rawLaunches(root, first, kRound, &before, &ub);

        QElapsedTimer pauseClock;
        pauseClock.start();
        for (int k = 0; k < kPauses; ++k)
            PumpDelay(quint32(kPauseMs));
        const double pause = double(pauseClock.nsecsElapsed()) / 1e6 / kPauses;

        w.LsbV->clearSelection();
        w.LsbV->setCurrentRow(first);
        for (int i = first; i < first + kRound; ++i)
            w.LsbV->SetSelected(i, true);
        w.LsbVClick();
        if (SelCount != quint32(kRound))
            std::printf("%u selected (expected %d)\n", SelCount, kRound);
        // ConvertSelected is timed on its own: the click adds only the 2000 ms hold of the end message.
        JobFailed = false;
        w.cmdStart->setEnabled(false);
        QElapsedTimer clock;
        const Usage u0 = usage();
        clock.start();
        w.ConvertSelected();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const Usage u1 = usage();
        jobWallMs += ms;
        jobUsed.self += u1.self - u0.self;
        jobUsed.children += u1.children - u0.children;

        rawLaunches(root, first, kRound, &after, &ua);
        const double raw = (before + after) / 2 / kRound;
        jobPerItem.push_back(ms / kRound);
        rawPerItem.push_back(raw);
        pauses.push_back(pause);
        overheads.push_back(ms / kRound - kPauseMs - raw);
    }

    int converted = 0;
    for (int i = 0; i < w.LsbV->count(); ++i)
        if (LowerExt(w.LsbV->Item(i).Name) == QLatin1String(".mp3"))
            ++converted;
    const double perItem = jobWallMs / kItems;
    const double rawMean
        = std::accumulate(rawPerItem.begin(), rawPerItem.end(), 0.0) / double(rawPerItem.size());
    const double overheadMedian = median(overheads);
    const double overheadMean = perItem - kPauseMs - rawMean;
    const double pauseMedian = median(pauses);
    const double wallS = jobWallMs / 1000.0;
    const double ownCpu = jobUsed.self / wallS;
    const double decoderCpu = jobUsed.children / wallS;

    std::printf("raw launch of the decoder in the bare process (%d thread(s), reference): %.3f ms per item\n",
        bareThreads, bareMs / kItems);
    std::printf("job of %d items in rounds of %d (ConvertSelected timed, without the 2000 ms end hold):"
                " %.2f s, %d converted\n",
        kItems, kRound, wallS, converted);
    std::printf("wall per item: %.3f ms (rounds: median %.3f); beyond the %.0f ms pause: %.3f ms\n", perItem,
        median(jobPerItem), kPauseMs, perItem - kPauseMs);
    std::printf("raw launch with the window up (%d threads; posix_spawn + waitpid, peer): %.3f ms per item"
                " (rounds: median %.3f)\n",
        threads, rawMean, median(rawPerItem));
    std::printf("overhead per item beyond the pause and the raw launch: median of rounds %.3f ms,"
                " mean %.3f ms (goal %.0f ms, ratio %.2f)\n",
        overheadMedian, overheadMean, kGoalMs, overheadMedian / kGoalMs);
    std::printf("  of which the pause's own excess (PumpDelay(%.0f) alone: %.3f ms): %.3f ms;"
                " the rest (launch plumbing, list and status updates, repaint): %.3f ms\n",
        kPauseMs, pauseMedian, pauseMedian - kPauseMs, overheadMedian - (pauseMedian - kPauseMs));
    std::printf("own CPU during the job: %.4f s per wall s (goal %.2f, ratio %.2f);"
                " decoders' own %.4f (excluded)\n",
        ownCpu, kGoalCpu, ownCpu / kGoalCpu, decoderCpu);
    std::printf("50 ms-slice polling wait (reference, described bound): up to %.0f ms per item"
                " (ratio up to %.0f)\n",
        kSliceMs, kSliceMs / kGoalMs);
    SetMessageRecorder(nullptr);
    Application().OnException = nullptr;
    return 0;
}
