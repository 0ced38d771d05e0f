// Planning a batch conversion as a user meets it: the whole program, `Palvex_Audio_Tools convert -n -r -o
// OUT`, started as a process over a generated tree, against `find` and `bfs` listing the same names
// (\( -iname '*.snr' -o -iname '*.sns' \), hidden entries left out) over the same paths. Standard output goes
// to /dev/null for every side; each run of ours is given an output folder that no run used before.
// 1. 80 000 and 200 000 resources in 2 000 folders, given as the 2 000 paths and as their one parent:
//    goals ours/find <= 1.0 and ours/bfs <= 1.2 (wall time; CPU time beside it).
// 2. Linearity from 10 000 to 200 000 resources (40 per folder, given as the parent): the cost of each
//    further thousand resources should not grow with their number.
// 3. Peak memory (the child's maximum resident size, the parent given) at 200 000 resources: goal <= 40 MB.
// Rounds are rotated (every side once per round, each round starting with the next side); figures are
// medians with their spread (the lowest and highest of the rounds). Everything is written below one
// temporary folder, removed at the end.
#include "tools/BenchRounds.h"

#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

constexpr int kRounds = 7;
constexpr int kFolders = 2000;

// kFolders folders f00000.. below Root, each with PerFolder resources (".snr" and ".SNS" alternating) and
// one hidden file and one other file that no side must list.
void makeTree(const std::string &root, int folders, int perFolder)
{
    ::mkdir(root.c_str(), 0755);
    char name[512];
    for (int f = 0; f < folders; ++f) {
        std::snprintf(name, sizeof name, "%s/f%05d", root.c_str(), f);
        ::mkdir(name, 0755);
        for (int k = 0; k < perFolder + 2; ++k) {
            if (k < perFolder)
                std::snprintf(name, sizeof name, "%s/f%05d/resource_%05d_%03d_sound%s", root.c_str(), f, f, k,
                    k % 2 ? ".SNS" : ".snr");
            else
                std::snprintf(name, sizeof name, "%s/f%05d/%s", root.c_str(), f,
                    k == perFolder ? ".hidden.snr" : "notes.txt");
            const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::close(fd);
        }
    }
}

std::vector<std::string> findArgs(const char *tool, const std::vector<std::string> &paths)
{
    std::vector<std::string> a { tool };
    a.insert(a.end(), paths.begin(), paths.end());
    for (const char *w :
        { "-name", ".*", "-prune", "-o", "(", "-iname", "*.snr", "-o", "-iname", "*.sns", ")", "-print" })
        a.push_back(w);
    return a;
}

struct TBench {
    std::string Program, Base;
    bool Bfs = false;

    // Ours with an output folder of its own for this run.
    bench::TSide ours(const std::string &what, const std::vector<std::string> &paths) const
    {
        const std::string program = Program, base = Base;
        return { what,
            [=](int run) {
                std::vector<std::string> a { program, "convert", "-n", "-r", "-o",
                    base + "/out-" + std::to_string(run), "--" };
                a.insert(a.end(), paths.begin(), paths.end());
                return bench::Run(a);
            },
            {} };
    }
    static bench::TSide peer(const std::string &what, const std::vector<std::string> &args)
    {
        return { what, [=](int) { return bench::Run(args); }, {} };
    }
};

} // namespace

int main()
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    TBench b { PALVEX_STAGE_DIR "/Palvex_Audio_Tools", tmp.path().toStdString(), bench::Have("bfs") };
    std::printf("Page cache warm (one unmeasured run of each side first); %d rotated rounds; medians "
                "(lowest .. highest)\n",
        kRounds);
    bool allMet = true;
    double peak200k = 0, findPeak200k = 0;

    // 1. 80 000 and 200 000 resources in 2 000 folders.
    for (const int resources : { 80000, 200000 }) {
        const std::string root = b.Base + "/t" + std::to_string(resources);
        makeTree(root, kFolders, resources / kFolders);
        std::vector<std::string> folders;
        for (int f = 0; f < kFolders; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%05d", f);
            folders.push_back(root + name);
        }
        std::vector<bench::TSide> sides { b.ours("ours, 2 000 folders given", folders),
            b.ours("ours, their parent given", { root }),
            TBench::peer("find, 2 000 folders given", findArgs("find", folders)),
            TBench::peer("find, their parent given", findArgs("find", { root })) };
        if (b.Bfs) {
            sides.push_back(TBench::peer("bfs, 2 000 folders given", findArgs("bfs", folders)));
            sides.push_back(TBench::peer("bfs, their parent given", findArgs("bfs", { root })));
        }
        std::printf("\n1. Planning %d resources in 2 000 folders\n", resources);
        if (!bench::Measure(sides, kRounds))
            return 1;
        for (const bench::TSide &s : sides)
            bench::PrintSide(s);
        for (int k = 0; k < 2; ++k) {
            const char *given = k == 0 ? "2 000 paths" : "one parent";
            allMet = bench::PrintRatio((std::string("ours/find, ") + given).c_str(), sides[size_t(k)],
                         sides[size_t(k) + 2], 1.0)
                && allMet;
            if (b.Bfs)
                allMet = bench::PrintRatio((std::string("ours/bfs,  ") + given).c_str(), sides[size_t(k)],
                             sides[size_t(k) + 4], 1.2)
                    && allMet;
        }
        if (resources == 200000) {
            // Started through env: a child's peak starts from the resident size of the process that spawned
            // it, and env's is a few hundred kilobytes where this program's is several megabytes.
            std::vector<std::string> mine { "env", b.Program, "convert", "-n", "-r", "-o",
                b.Base + "/out-peak", "--", root };
            std::vector<std::string> theirs = findArgs("find", { root });
            theirs.insert(theirs.begin(), "env");
            for (int k = 0; k < 3; ++k) {
                peak200k = std::max(peak200k, bench::Run(mine).PeakMb);
                findPeak200k = std::max(findPeak200k, bench::Run(theirs).PeakMb);
            }
        }
        bench::Run({ "rm", "-rf", root });
    }

    // 2. Linearity.
    {
        const int sizes[] = { 10000, 50000, 200000 };
        std::vector<double> ours;
        std::printf("\n2. Linearity (the parent given; 40 resources a folder)\n");
        for (const int size : sizes) {
            const std::string root = b.Base + "/lin" + std::to_string(size);
            makeTree(root, size / 40, 40);
            std::vector<bench::TSide> sides { b.ours("ours", { root }),
                TBench::peer("find", findArgs("find", { root })) };
            if (!bench::Measure(sides, kRounds))
                return 1;
            bench::Run({ "rm", "-rf", root });
            const bench::TSpread o = sides[0].Wall(), f = sides[1].Wall();
            std::printf(
                "    %7d resources: ours %8.1f ms (%.1f .. %.1f), CPU %.1f ms; find %8.1f ms; ratio %.2f\n",
                size, o.Median * 1e3, o.Low * 1e3, o.High * 1e3, sides[0].Cpu().Median * 1e3, f.Median * 1e3,
                o.Median / f.Median);
            ours.push_back(o.Median);
        }
        const double slope1 = (ours[1] - ours[0]) * 1e3 / 40.0, slope2 = (ours[2] - ours[1]) * 1e3 / 150.0;
        std::printf(
            "    cost of each further 1 000 resources: %.2f ms from 10 000 to 50 000, %.2f ms from 50 000 "
            "to 200 000\n",
            slope1, slope2);
        const bool linear = slope2 / slope1 <= 1.5;
        allMet = allMet && linear;
        std::printf("    ratio of the two: %.2f (linear: about 1, goal <= 1.5) %s\n", slope2 / slope1,
            linear ? "met" : "NOT MET");
    }

    const bool memory = peak200k <= 40;
    allMet = allMet && memory;
    std::printf("\n3. Peak memory at 200 000 resources: ours %.1f MB (goal <= 40 MB) %s; find %.1f MB\n",
        peak200k, memory ? "met" : "NOT MET", findPeak200k);
    std::printf("\n%s\n", allMet ? "All goals met." : "Some goals NOT MET.");
    return 0;
}
