#pragma once
// Whole processes timed against their peers: each run a fresh process, wall time beside the CPU time it
// used (user and system) and its peak resident size; rounds rotated so that no side always runs first or
// right after another; medians with their spread (the lowest and highest of the rounds).
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace bench
{

struct TRun {
    double Wall = 0; // seconds
    double Cpu = 0; // seconds, user and system
    double PeakMb = 0;
    int Status = -1;
};

// Runs Args with standard output on OutputPath (created or truncated) and standard error on /dev/null.
// Env, when not empty, replaces the environment.
inline TRun Run(const std::vector<std::string> &Args, const char *OutputPath = "/dev/null",
    const std::vector<std::string> &Env = {})
{
    std::vector<char *> argv, envp;
    for (const std::string &a : Args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : Env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, OutputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    TRun r;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), Env.empty() ? environ : envp.data())
        == 0) {
        int status = 0;
        rusage ru {};
        ::wait4(pid, &status, 0, &ru);
        r.Wall = double(clock.nsecsElapsed()) / 1e9;
        r.Cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
            + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
        r.PeakMb = double(ru.ru_maxrss) / 1024.0;
        r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

struct TSpread {
    double Median = 0, Low = 0, High = 0;
};

inline TSpread Spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return { n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back() };
}

// One side of a comparison: how to run it once (Round and the run's serial number let it use a fresh
// output folder each time), and what its runs measured.
struct TSide {
    std::string What;
    std::function<TRun(int Run)> Once;
    std::vector<TRun> Runs;
    std::vector<double> Values(double TRun::*Field) const
    {
        std::vector<double> v;
        for (const TRun &r : Runs)
            v.push_back(r.*Field);
        return v;
    }
    TSpread Wall() const { return Spread(Values(&TRun::Wall)); }
    TSpread Cpu() const { return Spread(Values(&TRun::Cpu)); }
    double Peak() const
    {
        double m = 0;
        for (const TRun &r : Runs)
            m = std::max(m, r.PeakMb);
        return m;
    }
};

// One unmeasured run of each side (caches warm), then Rounds rounds, each starting with the next side in
// turn. False, with a message, when a run ended with a status other than Expected (or 0/1 when Expected is
// -1, as grep's "none found").
inline bool Measure(std::vector<TSide> &Sides, int Rounds, int Expected = 0)
{
    int serial = 0;
    auto once = [&](TSide &s, bool keep) {
        const TRun r = s.Once(serial++);
        if (Expected >= 0 ? r.Status != Expected : (r.Status != 0 && r.Status != 1)) {
            std::printf("    %s ended with status %d: no figures\n", s.What.c_str(), r.Status);
            return false;
        }
        if (keep)
            s.Runs.push_back(r);
        return true;
    };
    for (TSide &s : Sides)
        if (!once(s, false))
            return false;
    const size_t n = Sides.size();
    for (int round = 0; round < Rounds; ++round)
        for (size_t k = 0; k < n; ++k)
            if (!once(Sides[(size_t(round) + k) % n], true))
                return false;
    return true;
}

inline void PrintSide(const TSide &S)
{
    const TSpread w = S.Wall(), c = S.Cpu();
    std::printf("    %-40s wall %8.1f ms (%.1f .. %.1f)   CPU %8.1f ms (%.1f .. %.1f)\n", S.What.c_str(),
        w.Median * 1e3, w.Low * 1e3, w.High * 1e3, c.Median * 1e3, c.Low * 1e3, c.High * 1e3);
}

// Ours against a peer: the ratio of the medians of wall time and of CPU time; met when the wall ratio is
// within the goal. Returns whether it was.
inline bool PrintRatio(const char *What, const TSide &Ours, const TSide &Peer, double Goal)
{
    const double wall = Ours.Wall().Median / Peer.Wall().Median;
    const double cpu = Ours.Cpu().Median / std::max(Peer.Cpu().Median, 1e-6);
    const bool met = wall <= Goal;
    std::printf("    ratio %-44s wall %.2f  CPU %.2f  (goal <= %.1f) %s\n", What, wall, cpu, Goal,
        met ? "met" : "NOT MET");
    return met;
}

inline bool Have(const char *Tool)
{
    return Run({ "sh", "-c", std::string("command -v ") + Tool }).Status == 0;
}

} // namespace bench
