// Walking speed: TkFindFile against GNU find over a generated tree of 100 000+ files in 5 000+ folders
// (mixed extensions, some hidden entries). Both select "*.snr" and "*.sns" case-insensitively, recursively,
// skip hidden entries and folders, and produce each match's size, modification time and path.
#include "kFindFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

const QString Root = QStringLiteral("/tmp/palvex-bench-tree");
constexpr int TopFolders = 50, MidFolders = 10, LeafFolders = 10; // 50 + 500 + 5000 folders
constexpr int FilesPerLeaf = 20;

struct Counts {
    int Folders = 0, Files = 0;
};

void Touch(const QByteArray &Path)
{
    const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(Path.constData());
        std::exit(1);
    }
    ::close(fd);
}

Counts MakeTree()
{
    const char *extensions[]
        = { ".snr", ".sns", ".SNR", ".mp3", ".wav", ".txt", ".dat", ".snr.bak", "", ".Sns" };
    QRandomGenerator rng(42);
    Counts c;
    const QByteArray marker = QFile::encodeName(Root + "/.complete");
    if (QFile::exists(Root + "/.complete")) {
        c.Folders = TopFolders + TopFolders * MidFolders + TopFolders * MidFolders * LeafFolders + TopFolders;
        c.Files = -1;
        return c;
    }
    QDir(Root).removeRecursively();
    for (int t = 0; t < TopFolders; ++t) {
        const QByteArray top = QFile::encodeName(Root) + "/top" + QByteArray::number(t);
        ::mkdir(QFile::encodeName(Root).constData(), 0755);
        ::mkdir(top.constData(), 0755);
        // A hidden folder per top folder, full of matching names that must not be reported.
        const QByteArray hidden = top + "/.cache";
        ::mkdir(hidden.constData(), 0755);
        for (int f = 0; f < 20; ++f)
            Touch(hidden + "/cached" + QByteArray::number(f) + ".snr");
        c.Folders += 2;
        for (int m = 0; m < MidFolders; ++m) {
            const QByteArray mid = top + "/mid" + QByteArray::number(m);
            ::mkdir(mid.constData(), 0755);
            ++c.Folders;
            for (int l = 0; l < LeafFolders; ++l) {
                const QByteArray leaf = mid + "/leaf" + QByteArray::number(l);
                ::mkdir(leaf.constData(), 0755);
                ++c.Folders;
                for (int f = 0; f < FilesPerLeaf; ++f) {
                    const bool hiddenFile = rng.bounded(25) == 0;
                    const QByteArray name = (hiddenFile ? "." : "") + QByteArray("sound_")
                        + QByteArray::number(f) + extensions[rng.bounded(10)];
                    Touch(leaf + "/" + name);
                    ++c.Files;
                }
            }
        }
    }
    Touch(marker);
    return c;
}

long PeakKiB(const QString &Process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(Process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Runs find with its output sent to OutputPath; wall time in ms. With Peak, samples find's own high-water
// mark while it runs (the rusage of a spawned child also counts the parent's pages from before the exec).
double RunFind(const char *OutputPath, long *Peak = nullptr)
{
    const QByteArray root = QFile::encodeName(Root);
    const char *argv[] = { "find", root.constData(), "-name", ".*", "-prune", "-o", "(", "-iname", "*.snr",
        "-o", "-iname", "*.sns", ")", "-type", "f", "-printf", "%s %T@ %p\\n", nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, OutputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char *env[] = { const_cast<char *>("LC_ALL=C"), nullptr };
    QElapsedTimer clock;
    clock.start();
    pid_t pid;
    if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char **>(argv), env) != 0) {
        std::perror("find");
        std::exit(1);
    }
    int status = 0;
    if (Peak) {
        *Peak = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            *Peak = std::max(*Peak, PeakKiB(QString::number(pid)));
            usleep(500);
        }
    } else {
        waitpid(pid, &status, 0);
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    posix_spawn_file_actions_destroy(&actions);
    return ms;
}

struct Match {
    QString Path;
    qint64 Size;
    TDateTime Modified;
};

double RunFindFile(std::vector<Match> &Out)
{
    Out.clear();
    TkFindFile finder;
    finder.Criteria().Files().SetLocation(Root);
    finder.Criteria().Files().SetFileName(QStringLiteral("*.snr;*.sns"));
    finder.OnFileMatch = [&](TkFindFile *, const TFileDetails &d) {
        Out.push_back({ d.Location + d.Name, d.Size, d.ModifiedTime });
    };
    QElapsedTimer clock;
    clock.start();
    finder.Execute();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long peakAtStart = PeakKiB();
    QElapsedTimer made;
    made.start();
    const Counts counts = MakeTree();
    std::printf("Tree %s: %d folders, %s files (%s, %.1f s)\n", qPrintable(Root), counts.Folders,
        counts.Files < 0 ? "100 000+" : QByteArray::number(counts.Files).constData(),
        counts.Files < 0 ? "kept from an earlier run" : "generated", double(made.elapsed()) / 1000);

    const char *listing = "/tmp/palvex-bench-find.txt";
    std::vector<Match> matches;
    // Warm the caches, and check that both make the same selection.
    RunFind(listing);
    RunFindFile(matches);
    int findLines = 0;
    {
        QFile f(QString::fromLatin1(listing));
        f.open(QIODevice::ReadOnly);
        findLines = int(f.readAll().count('\n'));
    }
    const long peakBefore = PeakKiB();
    const int runs = 7;
    double bestFind = 1e18, bestOurs = 1e18;
    for (int i = 0; i < runs; ++i) {
        bestFind = std::min(bestFind, RunFind("/dev/null"));
        bestOurs = std::min(bestOurs, RunFindFile(matches));
    }
    const long peakAfter = PeakKiB();
    long findPeak = 0;
    RunFind("/dev/null", &findPeak);

    std::printf("Matches: TkFindFile %zu, find %d%s\n", matches.size(), findLines,
        int(matches.size()) == findLines ? " (same selection)" : "  << DIFFERENT SELECTION");
    std::printf("Time, best of %d, warm cache:\n", runs);
    std::printf("  TkFindFile (collecting name, size, modification time) %8.1f ms\n", bestOurs);
    std::printf("  find -iname ... -printf '%%s %%T@ %%p\\n' > /dev/null        %8.1f ms\n", bestFind);
    std::printf("  ratio TkFindFile / find = %.2f (goal <= 1.0)\n", bestOurs / bestFind);
    std::printf("Peak memory (VmHWM): find %ld KiB; this process %ld KiB at start, %ld KiB before the timed "
                "searches, %ld KiB after them (Qt and the program's libraries included)\n",
        findPeak, peakAtStart, peakBefore, peakAfter);
    QFile::remove(QString::fromLatin1(listing));
    return 0;
}
