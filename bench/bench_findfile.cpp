// Walking speed: TkFindFile against GNU find and bfs over a generated tree of 100 000+ files in 5 000+
// folders (mixed extensions, some hidden entries). Each side is a whole process started afresh, as a user
// would run it: this program walking with TkFindFile (started again with --walk), `find -printf` and `bfs
// -printf`. All select "*.snr" and "*.sns" case-insensitively, recursively, skip hidden entries and folders,
// and print each match's size, modification time and path, one line each, to /dev/null. Rounds are
// interleaved (every side once per round, in turn); figures are medians with their spread (lowest ..
// highest). Everything is written below one temporary folder.
#include "kFindFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "FileNames.h"

extern char **environ;

namespace
{

QString Root;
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
    return c;
}

struct TSpread {
    double Median, Low, High;
};

TSpread Spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return { n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back() };
}

struct TRun {
    double Ms = 0;
    double PeakMb = 0;
};

// Runs a side with its output sent to OutputPath: wall time and the child's peak resident size.
TRun Run(const std::vector<QByteArray> &Args, const char *OutputPath)
{
    std::vector<char *> argv;
    for (const QByteArray &a : Args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, OutputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer clock;
    clock.start();
    pid_t pid;
    TRun r;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    r.Ms = double(clock.nsecsElapsed()) / 1e6;
    r.PeakMb = double(ru.ru_maxrss) / 1024.0;
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

std::vector<QByteArray> FindArgs(const char *Tool)
{
    return { Tool, QFile::encodeName(Root), "-name", ".*", "-prune", "-o", "(", "-iname", "*.snr", "-o",
        "-iname", "*.sns", ")", "-type", "f", "-printf", "%s %T@ %p\\n" };
}

// The walk as its own process: TkFindFile over Root, each match printed as find prints it.
int Walk(const QString &Folder)
{
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    TkFindFile finder;
    finder.Criteria().Files().SetLocation(Folder);
    finder.Criteria().Files().SetFileName(QStringLiteral("*.snr;*.sns"));
    finder.OnFileMatch = [&](TkFindFile *, const TFileDetails &d) {
        // Days since 1899-12-30 back to seconds since 1970, as find's %T@.
        const double seconds = (d.ModifiedTime - 25569.0) * 86400.0;
        std::printf(
            "%lld %.10f %s\n", (long long)d.Size, seconds, EncodeFileName(d.Location + d.Name).constData());
    };
    finder.Execute();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--walk") == 0) {
        QCoreApplication app(argc, argv);
        return Walk(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    Root = tmp.path() + QStringLiteral("/tree");
    QElapsedTimer made;
    made.start();
    const Counts counts = MakeTree();
    std::printf("Tree: %d folders, %d files (generated in %.1f s)\n", counts.Folders, counts.Files,
        double(made.elapsed()) / 1000);

    struct TSide {
        const char *What;
        std::vector<QByteArray> Args;
        std::vector<double> Ms;
        int Lines = 0;
    };
    std::vector<TSide> sides {
        { "TkFindFile (this program, --walk)",
            { QFile::encodeName(QCoreApplication::applicationFilePath()), "--walk", QFile::encodeName(Root) },
            {} },
        { "find -printf '%s %T@ %p\\n'", FindArgs("find"), {} }
    };
    if (::access("/usr/bin/bfs", X_OK) == 0)
        sides.push_back({ "bfs -printf '%s %T@ %p\\n'", FindArgs("bfs"), {} });
    // Warm the caches, and check that all make the same selection.
    const QByteArray listing = QFile::encodeName(tmp.path() + QStringLiteral("/listing.txt"));
    for (TSide &s : sides) {
        Run(s.Args, listing.constData());
        QFile f(QString::fromLocal8Bit(listing));
        f.open(QIODevice::ReadOnly);
        s.Lines = int(f.readAll().count('\n'));
    }
    const int rounds = 7;
    for (int i = 0; i < rounds; ++i)
        for (TSide &s : sides) {
            const TRun r = Run(s.Args, "/dev/null");
            s.Ms.push_back(r.Ms);
        }
    std::printf("Whole processes, warm cache, %d interleaved rounds, medians (lowest .. highest):\n", rounds);
    for (const TSide &s : sides) {
        const TSpread t = Spread(s.Ms);
        std::printf("  %-36s %8.1f ms (%.1f .. %.1f), %d matches%s\n", s.What, t.Median, t.Low, t.High,
            s.Lines, s.Lines == sides[0].Lines ? "" : "  << DIFFERENT SELECTION");
    }
    const double ours = Spread(sides[0].Ms).Median;
    std::printf("  ratio TkFindFile / find = %.2f (goal <= 1.0) %s\n", ours / Spread(sides[1].Ms).Median,
        ours / Spread(sides[1].Ms).Median <= 1.0 ? "met" : "NOT MET");
    if (sides.size() > 2)
        std::printf(
            "  ratio TkFindFile / bfs  = %.2f (the fairest peer)\n", ours / Spread(sides[2].Ms).Median);
    return 0;
}
