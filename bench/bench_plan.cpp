// Planning a batch conversion as a user meets it: the whole program, `Palvex_Audio_Tools convert -n -r -o
// OUT`, started as a process over a generated tree, against `find` and `bfs` listing the same names
// (\( -iname '*.snr' -o -iname '*.sns' \), hidden entries left out) over the same paths. Standard output goes
// to /dev/null for every side.
// 1. 80 000 resources in 2 000 folders, given as 2 000 paths and as their one parent: goal ours/find <= 1.5.
// 2. Linearity from 1 000 to 200 000 resources (40 per folder, given as the parent): the cost of each further
//    thousand resources should not grow with their number (judged from 10 000 on: below that, start-up).
// 3. Peak memory (the child's maximum resident size) at 200 000 resources: goal <= 60 MB. A child started by
//    posix_spawn starts from this process's resident size, so a figure near this process's own is a floor.
// Rounds are interleaved (every side once per round, in turn); figures are medians with their spread (the
// lowest and highest of the rounds). Everything is written below one temporary folder, removed at the end.
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

constexpr int kRounds = 7;
constexpr int kPerFolder = 40;

struct TRun {
    double Seconds = 0;
    double PeakMb = 0;
    int Status = -1;
};

// Runs argv with stdout and stderr on /dev/null; wall time and the child's peak resident size.
TRun run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = -1;
    TRun r;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage ru {};
        ::wait4(pid, &status, 0, &ru);
        r.Seconds = double(clock.nsecsElapsed()) / 1e9;
        r.PeakMb = double(ru.ru_maxrss) / 1024.0;
        r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

struct TSpread {
    double Median, Low, High;
};

TSpread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double m = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return { m, v.front(), v.back() };
}

void print(const char *what, const std::vector<double> &seconds)
{
    const TSpread s = spread(seconds);
    std::printf("    %-44s %8.1f ms  (%.1f .. %.1f)\n", what, s.Median * 1e3, s.Low * 1e3, s.High * 1e3);
}

// Folders f0000.. below Root, each with kPerFolder resources (".snr" and ".SNS" alternating) and one
// hidden file and one other file that no side must list.
void makeTree(const std::string &root, int folders)
{
    ::mkdir(root.c_str(), 0755);
    char name[512];
    for (int f = 0; f < folders; ++f) {
        std::snprintf(name, sizeof name, "%s/f%05d", root.c_str(), f);
        ::mkdir(name, 0755);
        for (int k = 0; k < kPerFolder + 2; ++k) {
            if (k < kPerFolder)
                std::snprintf(name, sizeof name, "%s/f%05d/resource_%05d_%03d_sound%s", root.c_str(), f, f, k,
                    k % 2 ? ".SNS" : ".snr");
            else
                std::snprintf(name, sizeof name, "%s/f%05d/%s", root.c_str(), f,
                    k == kPerFolder ? ".hidden.snr" : "notes.txt");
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

std::vector<std::string> oursArgs(
    const std::string &program, const std::string &out, const std::vector<std::string> &paths)
{
    std::vector<std::string> a { program, "convert", "-n", "-r", "-o", out, "--" };
    a.insert(a.end(), paths.begin(), paths.end());
    return a;
}

bool have(const char *tool)
{
    return run({ "sh", "-c", std::string("command -v ") + tool }).Status == 0;
}

} // namespace

int main()
{
    const std::string program = PALVEX_STAGE_DIR "/Palvex_Audio_Tools";
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const std::string base = tmp.path().toStdString();
    const std::string out = base + "/out";
    const bool bfs = have("bfs");
    std::printf("Page cache warm (one unmeasured run of each side first); %d interleaved rounds; medians "
                "(lowest .. highest)\n\n",
        kRounds);

    // 1. 80 000 resources in 2 000 folders.
    {
        const std::string root = base + "/t80k";
        makeTree(root, 2000);
        std::vector<std::string> folders;
        for (int f = 0; f < 2000; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%05d", f);
            folders.push_back(root + name);
        }
        struct TSide {
            const char *What;
            std::vector<std::string> Args;
            std::vector<double> Seconds;
        };
        std::vector<TSide> sides { { "ours, 2 000 folders given", oursArgs(program, out, folders), {} },
            { "ours, their parent given", oursArgs(program, out, { root }), {} },
            { "find, 2 000 folders given", findArgs("find", folders), {} },
            { "find, their parent given", findArgs("find", { root }), {} } };
        if (bfs) {
            sides.push_back({ "bfs, 2 000 folders given", findArgs("bfs", folders), {} });
            sides.push_back({ "bfs, their parent given", findArgs("bfs", { root }), {} });
        }
        for (TSide &s : sides) {
            const TRun r = run(s.Args);
            if (r.Status != 0) {
                std::printf("%s ended with status %d: no figures\n", s.What, r.Status);
                return 1;
            }
        }
        for (int round = 0; round < kRounds; ++round)
            for (TSide &s : sides)
                s.Seconds.push_back(run(s.Args).Seconds);
        std::printf("1. Planning 80 000 resources in 2 000 folders\n");
        for (const TSide &s : sides)
            print(s.What, s.Seconds);
        for (int k = 0; k < 2; ++k) {
            const double ratio
                = spread(sides[size_t(k)].Seconds).Median / spread(sides[size_t(k) + 2].Seconds).Median;
            std::printf("    ratio ours/find, %s: %.2f (goal <= 1.5) %s\n",
                k == 0 ? "2 000 paths" : "one parent", ratio, ratio <= 1.5 ? "met" : "NOT MET");
            if (bfs)
                std::printf("    ratio ours/bfs,  %s: %.2f (reference)\n",
                    k == 0 ? "2 000 paths" : "one parent",
                    spread(sides[size_t(k)].Seconds).Median / spread(sides[size_t(k) + 4].Seconds).Median);
        }
        run({ "rm", "-rf", root });
    }

    // 2. and 3. Linearity and memory.
    {
        const int sizes[] = { 1000, 10000, 50000, 200000 };
        std::vector<double> ours[4], find[4];
        double peak = 0, findPeak = 0;
        std::printf("\n2. Linearity (the parent given; %d resources a folder)\n", kPerFolder);
        for (int i = 0; i < 4; ++i) {
            const std::string root = base + "/lin" + std::to_string(sizes[i]);
            makeTree(root, sizes[i] / kPerFolder);
            const auto mine = oursArgs(program, out, { root });
            const auto theirs = findArgs("find", { root });
            run(mine);
            run(theirs);
            for (int round = 0; round < kRounds; ++round) {
                const TRun a = run(mine), b = run(theirs);
                if (a.Status != 0) {
                    std::printf("ours ended with status %d: no figures\n", a.Status);
                    return 1;
                }
                ours[i].push_back(a.Seconds);
                find[i].push_back(b.Seconds);
                if (i == 3) {
                    peak = std::max(peak, a.PeakMb);
                    findPeak = std::max(findPeak, b.PeakMb);
                }
            }
            run({ "rm", "-rf", root });
            const TSpread o = spread(ours[i]), f = spread(find[i]);
            std::printf("    %7d resources: ours %8.1f ms (%.1f .. %.1f), find %8.1f ms, ratio %.2f\n",
                sizes[i], o.Median * 1e3, o.Low * 1e3, o.High * 1e3, f.Median * 1e3, o.Median / f.Median);
        }
        // Below 10 000 the program's start-up is most of the time, and the difference between two sizes is
        // within the noise of a shared machine: linearity is judged on the steps above it.
        std::printf("    cost of each further 1 000 resources:\n");
        double slopes[4] = {};
        for (int i = 1; i < 4; ++i) {
            slopes[i] = (spread(ours[i]).Median - spread(ours[i - 1]).Median) * 1e3
                / (double(sizes[i] - sizes[i - 1]) / 1000.0);
            std::printf("      %7d -> %7d: %.2f ms\n", sizes[i - 1], sizes[i], slopes[i]);
        }
        std::printf(
            "    ratio of the cost per 1 000 from 50 000 to 200 000 to that from 10 000 to 50 000: %.2f "
            "(linear: about 1, goal <= 1.5) %s\n",
            slopes[3] / slopes[2], slopes[3] / slopes[2] <= 1.5 ? "met" : "NOT MET");
        std::printf("    time per resource at 200 000 against 10 000: %.2f (start-up included)\n",
            spread(ours[3]).Median / sizes[3] / (spread(ours[1]).Median / sizes[1]));
        std::printf("\n3. Peak memory at 200 000 resources: ours %.1f MB (goal <= 60 MB) %s; find %.1f MB\n",
            peak, peak <= 60 ? "met" : "NOT MET", findPeak);
    }
    return 0;
}
