// The search engine against the tools a user compares it with, each side a whole process started afresh:
// the engine is bench_walk (the engine and QtCore, nothing of the window).
// 1. The walk: a generated tree of 100 000 files in 5 550 folders (mixed extensions, some hidden entries);
//    "*.snr" and "*.sns" case-insensitively, recursively, hidden entries and folders skipped, each match's
//    size, modification time and path printed one a line: `bench_walk walk`, `find -printf '%s %T@ %p\n'`
//    and `bfs -printf` with the same fields. Goal: ours/bfs <= 1.0 (wall time; CPU time beside it).
// 2. The content scan of many small files: 20 000 files of 8 KiB in 200 folders, one in ten holding the
//    phrase; `bench_walk content` against `LC_ALL=C grep -F -l -r`. Goal: ours/grep <= 1.0.
// Every side's selection is checked against the others' first. Rounds are rotated (every side once per
// round, each round starting with the next side); figures are medians with their spread (lowest ..
// highest). Everything is written below one temporary folder.
#include "tools/BenchRounds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

std::string Root;
constexpr int TopFolders = 50, MidFolders = 10, LeafFolders = 10; // 50 + 500 + 5000 folders
constexpr int FilesPerLeaf = 20;
constexpr int Rounds = 7;

struct Counts {
    int Folders = 0, Files = 0;
};

void Touch(const std::string &Path, const QByteArray &Content = {})
{
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0
        || (!Content.isEmpty()
            && ::write(fd, Content.constData(), size_t(Content.size())) != Content.size())) {
        std::perror(Path.c_str());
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
    ::mkdir(Root.c_str(), 0755);
    for (int t = 0; t < TopFolders; ++t) {
        const std::string top = Root + "/top" + std::to_string(t);
        ::mkdir(top.c_str(), 0755);
        // A hidden folder per top folder, full of matching names that must not be reported.
        const std::string hidden = top + "/.cache";
        ::mkdir(hidden.c_str(), 0755);
        for (int f = 0; f < 20; ++f)
            Touch(hidden + "/cached" + std::to_string(f) + ".snr");
        c.Folders += 2;
        for (int m = 0; m < MidFolders; ++m) {
            const std::string mid = top + "/mid" + std::to_string(m);
            ::mkdir(mid.c_str(), 0755);
            ++c.Folders;
            for (int l = 0; l < LeafFolders; ++l) {
                const std::string leaf = mid + "/leaf" + std::to_string(l);
                ::mkdir(leaf.c_str(), 0755);
                ++c.Folders;
                for (int f = 0; f < FilesPerLeaf; ++f) {
                    const bool hiddenFile = rng.bounded(25) == 0;
                    Touch(leaf + "/" + (hiddenFile ? "." : "") + "sound_" + std::to_string(f)
                        + extensions[rng.bounded(10)]);
                    ++c.Files;
                }
            }
        }
    }
    return c;
}

// 8 KiB of words; one file in ten gets the phrase somewhere in it.
int MakeTextFiles(const std::string &Folder, const QByteArray &Phrase)
{
    const char *words[] = { "the", "sound", "of", "a", "distant", "river", "under", "quiet", "night", "with",
        "music", "and", "voices", "along", "valley", "vertical", "game", "audio", "stream", "packet" };
    QRandomGenerator rng(5);
    int holding = 0;
    ::mkdir(Folder.c_str(), 0755);
    for (int d = 0; d < 200; ++d) {
        const std::string sub = Folder + "/d" + std::to_string(d);
        ::mkdir(sub.c_str(), 0755);
        for (int f = 0; f < 100; ++f) {
            QByteArray text;
            while (text.size() < 8192) {
                text += words[rng.bounded(20)];
                text += rng.bounded(12) == 0 ? '\n' : ' ';
            }
            text.truncate(8192);
            if (rng.bounded(10) == 0) {
                text.replace(qsizetype(rng.bounded(8192 - int(Phrase.size()))), Phrase.size(), Phrase);
                ++holding;
            }
            Touch(sub + "/text" + std::to_string(f) + ".txt", text);
        }
    }
    return holding;
}

int Lines(const std::string &Path)
{
    QFile f(QString::fromStdString(Path));
    f.open(QIODevice::ReadOnly);
    return int(f.readAll().count('\n'));
}

bench::TSide Side(
    const std::string &What, const std::vector<std::string> &Args, const std::vector<std::string> &Env = {})
{
    return { What, [=](int) { return bench::Run(Args, "/dev/null", Env); }, {} };
}

// Each side's selection, written once to a file: the same number of lines for all.
bool SameSelection(const std::vector<bench::TSide> &Sides, const std::vector<std::vector<std::string>> &Args,
    const std::vector<std::string> &Env, const std::string &Scratch)
{
    int first = -1;
    bool same = true;
    for (size_t k = 0; k < Sides.size(); ++k) {
        bench::Run(Args[k], Scratch.c_str(), Env);
        const int n = Lines(Scratch);
        std::printf("    %-40s %d lines\n", Sides[k].What.c_str(), n);
        if (first < 0)
            first = n;
        same = same && n == first;
    }
    if (!same)
        std::printf("    DIFFERENT SELECTIONS: no figures\n");
    return same;
}

} // namespace

int main()
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const std::string base = tmp.path().toStdString();
    const std::string walker = BENCH_WALK;
    Root = base + "/tree";
    QElapsedTimer made;
    made.start();
    const Counts counts = MakeTree();
    std::printf("1. The walk. Tree: %d folders, %d files (generated in %.1f s); %d rotated rounds, medians "
                "(lowest .. highest)\n",
        counts.Folders, counts.Files, double(made.elapsed()) / 1000, Rounds);
    bool allMet = true;
    {
        auto findArgs = [](const char *tool) {
            return std::vector<std::string> { tool, Root, "-name", ".*", "-prune", "-o", "(", "-iname",
                "*.snr", "-o", "-iname", "*.sns", ")", "-type", "f", "-printf", "%s %T@ %p\\n" };
        };
        std::vector<std::vector<std::string>> args { { walker, "walk", Root }, findArgs("find") };
        std::vector<bench::TSide> sides { Side("ours (bench_walk walk)", args[0]),
            Side("find -printf '%s %T@ %p\\n'", args[1]) };
        const bool bfs = bench::Have("bfs");
        if (bfs) {
            args.push_back(findArgs("bfs"));
            sides.push_back(Side("bfs -printf '%s %T@ %p\\n'", args[2]));
        }
        if (!SameSelection(sides, args, {}, base + "/listing.txt") || !bench::Measure(sides, Rounds))
            return 1;
        for (const bench::TSide &s : sides)
            bench::PrintSide(s);
        bench::PrintRatio("ours/find", sides[0], sides[1], 1.0);
        if (bfs)
            allMet = bench::PrintRatio("ours/bfs (the goal)", sides[0], sides[2], 1.0) && allMet;
    }
    bench::Run({ "rm", "-rf", Root });

    {
        const std::string texts = base + "/texts";
        const QByteArray phrase = "vertical zebra";
        const int holding = MakeTextFiles(texts, phrase);
        std::printf(
            "\n2. Content scan: 20 000 files of 8 KiB, %d holding \"%s\"\n", holding, phrase.constData());
        const std::vector<std::string> env { "LC_ALL=C", "PATH=/usr/bin:/bin" };
        std::vector<std::vector<std::string>> args { { walker, "content", phrase.toStdString(), texts },
            { "grep", "-F", "-l", "-r", phrase.toStdString(), texts } };
        std::vector<bench::TSide> sides { Side("ours (bench_walk content)", args[0], env),
            Side("LC_ALL=C grep -F -l -r", args[1], env) };
        if (!SameSelection(sides, args, env, base + "/listing.txt") || !bench::Measure(sides, Rounds, -1))
            return 1;
        for (const bench::TSide &s : sides)
            bench::PrintSide(s);
        allMet = bench::PrintRatio("ours/grep", sides[0], sides[1], 1.0) && allMet;
        bench::Run({ "rm", "-rf", texts });
    }
    std::printf("\n%s\n", allMet ? "All goals met." : "Some goals NOT MET.");
    return 0;
}
