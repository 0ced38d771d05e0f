// A big export in the window: the main window over 200 000 resources (names of 30 to 40 characters)
// against the same window over 1 000, each in a fresh process. Prints, for both: the time from the window's
// creation (the folder searched, the list filled) to the window painted on screen with its count, per item;
// Ctrl+A on the list; the process's peak memory; and a job's time per converted item. Goals at 200 000:
// usable within 2 s, Ctrl+A within 0.3 s, under 150 MB, a job's cost per item as with 1 000 (ratio 1).
#include "Application.h"
#include "BenchCommon.h"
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
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace
{

constexpr int kJobItems = 8;

long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A program folder with a decoder that writes a tiny output, and count resources in PalvexRES (or in a
// folder of its own, given as an argument).
void makeFolder(const QString &root, int count)
{
    QDir().mkpath(root + "/Lib");
    QDir().mkpath(root + "/PalvexRES");
    QFile dll(root + "/Lib/libmpg123.dll");
    dll.open(QIODevice::WriteOnly);
    QFile decoder(root + "/Lib/ealayer3.exe");
    decoder.open(QIODevice::WriteOnly);
    decoder.write("#!/bin/sh\nprintf x > \"$4\"\n");
    decoder.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    quint32 seed = 12345;
    const QByteArray folder = EncodeFileName(root + "/PalvexRES/");
    for (int i = 0; i < count; ++i) {
        QByteArray name;
        seed = seed * 1103515245u + 12345u;
        const int length = 22 + int((seed >> 16) % 11); // 30 to 40 with the number and the extension
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            const int c = int((seed >> 16) % 37);
            name += c < 26 ? char((k % 5 ? 'a' : 'A') + c) : c < 36 ? char('0' + c - 26) : '_';
        }
        name += QByteArray::number(i, 36).rightJustified(4, '0') + (i % 3 ? ".snr" : ".sns");
        const int fd = ::open((folder + name).constData(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

// The child: one window, its figures on stdout as "name value" lines.
int runChild(const QString &root, bool asArgument, int argc, char **argv)
{
    bench::headless();
    QApplication app(argc, argv);
    bench::printMessages();
    SetExeFolder(root + "/");
    Application().Initialize();
    SetupFolders();

    QElapsedTimer clock;
    clock.start();
    const QStringList paths = asArgument ? QStringList{ResPath} : QStringList{};
    TfrmA w(paths);
    const double created = double(clock.nsecsElapsed()) / 1e6;
    w.show();
    w.repaint();
    QCoreApplication::processEvents();
    const double usable = double(clock.nsecsElapsed()) / 1e6;
    std::printf("items %d\n", w.LsbV->count());
    std::printf("count-shown %s\n", qPrintable(w.StatBar->PanelText(1).remove(QLatin1Char(' '))));
    std::printf("created-ms %.1f\nusable-ms %.1f\n", created, usable);

    // Ctrl+A as the user types it, up to the count of the selection in the status bar.
    w.LsbV->setFocus();
    clock.restart();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(w.LsbV, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(w.LsbV, &release);
    w.repaint();
    std::printf("select-all-ms %.2f\nselected %u\n", double(clock.nsecsElapsed()) / 1e6, SelCount);

    // A job over a few items spread over the list.
    w.LsbV->clearSelection();
    const int n = w.LsbV->count();
    for (int k = 0; k < kJobItems; ++k)
        w.LsbV->SetSelected(int(qint64(n - 1) * k / (kJobItems - 1)), true);
    w.LsbV->setCurrentRow(0);
    w.LsbVClick();
    JobFailed = false;
    clock.restart();
    w.ConvertSelected();
    std::printf("job-ms-per-item %.2f\n", double(clock.nsecsElapsed()) / 1e6 / kJobItems);
    std::printf("peak-mib %.1f\n", double(peakKiB()) / 1024.0);
    std::fflush(stdout);
    std::_Exit(0);
}

std::map<QByteArray, double> runOnce(const char *self, const QString &root, bool asArgument)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self),
        {QStringLiteral("--child"), root, asArgument ? QStringLiteral("arg") : QStringLiteral("folder")});
    child.waitForFinished(600000);
    std::map<QByteArray, double> figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures[parts[0]] = parts[1].toDouble();
        else if (!line.isEmpty())
            std::printf("  %s\n", line.constData());
    }
    return figures;
}

double median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

} // namespace

int main(int argc, char **argv)
{
    // For a look at one size alone: --make DIR COUNT, then --child DIR folder|arg.
    if (argc > 3 && QByteArray(argv[1]) == "--make") {
        makeFolder(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
        return 0;
    }
    if (argc > 3 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "arg", 1, argv);

    QTemporaryDir tmp;
    const QString small = tmp.path() + "/small", big = tmp.path() + "/big";
    QElapsedTimer clock;
    clock.start();
    makeFolder(small, 1000);
    makeFolder(big, 200000);
    std::printf("made 1 000 and 200 000 resources in %.1f s\n", double(clock.elapsed()) / 1000.0);

    for (const bool asArgument : {false, true}) {
        std::printf("== resources %s\n", asArgument ? "in a folder given as an argument" : "in PalvexRES");
        // Three interleaved rounds; medians.
        std::map<QByteArray, std::vector<double>> s, b;
        for (int round = 0; round < 3; ++round) {
            for (const auto &[k, v] : runOnce(argv[0], small, asArgument))
                s[k].push_back(v);
            for (const auto &[k, v] : runOnce(argv[0], big, asArgument))
                b[k].push_back(v);
        }
        auto med = [](std::vector<double> v) {
            return v.size() == 3 ? median3(v[0], v[1], v[2]) : v.empty() ? -1 : v[0];
        };
        const double sItems = med(s["items"]), bItems = med(b["items"]);
        std::printf("listed: %.0f and %.0f (count shown: %.0f and %.0f)\n", sItems, bItems, med(s["count-shown"]),
            med(b["count-shown"]));
        const double sUse = med(s["usable-ms"]), bUse = med(b["usable-ms"]);
        const double sMade = med(s["created-ms"]), bMade = med(b["created-ms"]);
        // The window is made (folder searched, list filled) while the splash is up; it appears afterwards.
        std::printf("window made (during the splash): %.0f ms for 1 000, %.0f ms for 200 000\n", sMade, bMade);
        std::printf("  per item: %.2f us and %.2f us (ratio 200 000 / 1 000: %.2f)\n", sMade * 1000 / sItems,
            bMade * 1000 / bItems, (bMade / bItems) / (sMade / sItems));
        std::printf("appearance to painted with its count: %.0f ms for 1 000, %.0f ms for 200 000"
                    " (goal 2000 ms, ratio %.3f)\n",
            sUse - sMade, bUse - bMade, (bUse - bMade) / 2000.0);
        std::printf("made and painted together: %.0f ms for 200 000 (ratio to 2000 ms: %.2f)\n", bUse, bUse / 2000.0);
        const double bSel = med(b["select-all-ms"]);
        std::printf("Ctrl+A: %.2f ms for 1 000, %.2f ms for 200 000 (goal 300 ms, ratio %.3f); selected %.0f\n",
            med(s["select-all-ms"]), bSel, bSel / 300.0, med(b["selected"]));
        const double bMem = med(b["peak-mib"]);
        std::printf("peak memory: %.1f MiB for 1 000, %.1f MiB for 200 000 (goal 150 MB = 143 MiB, ratio %.2f)\n",
            med(s["peak-mib"]), bMem, bMem / (150e6 / 1048576.0));
        const double sJob = med(s["job-ms-per-item"]), bJob = med(b["job-ms-per-item"]);
        std::printf("job per item (%d items, 125 ms pause included): %.1f ms and %.1f ms (ratio %.3f)\n", kJobItems,
            sJob, bJob, bJob / sJob);
    }
    return 0;
}
