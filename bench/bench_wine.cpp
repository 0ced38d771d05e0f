// The Wine route's cost per file, against running the Windows decoder through Wine by hand.
//
// What is compared: a Windows copy decoder of our own (tests/fixtures/copy_decoder.c, built with mingw-w64
// as PE32+) over small files, at -j1 and -j2, in one Wine prefix made beforehand (by a first run of the
// program, not timed):
//   ours: `Palvex_Audio_Tools convert -jN --no-tags --decoder DECODER.exe -o OUT FOLDER`, a whole process
//         started afresh: it starts Wine's server, runs one decoder per file and ends Wine (wineserver -k)
//         before it exits;
//   peer: `xargs -0 -P N -n 4 wine DECODER.exe` with the same four arguments, one Debian `wine` per file.
//         Debian's wineserver runs with -p0: once no wine command is left, the server and its services end,
//         so a `wine` that starts after the previous one ended starts Wine all over again (at -j1, every
//         file). This is the goal's peer;
//   peer, server kept: the same xargs between `wineserver -p` and `wineserver -k` (timed with it), which
//         keeps one server and its services for the whole job as ours does: the stricter reference for the
//         cost of one more file.
// All sides run in the same Wine environment (prefix, WINEDEBUG, WINEDLLOVERRIDES, no display, a UTF-8
// locale), and before every timed run Wine is ended in the prefix, so that each run starts it cold.
//
// Two figures per side: the whole run divided by its files (start and end of the job included), and the
// cost of one more file, the slope between a job of kItems files and one of 2 * kItems, taken within each
// round. The goal, ours/peer <= 1.0 at each -j, is judged on the slope: the per-file cost. The start and end
// of a job, paid once (the program's own start, Wine's server, the wait for wineserver -k, which the peer
// leaves for later), show as the difference between the two figures.
//
// Rounds rotate the order of the six runs (three sides, two sizes) of each -j; every run writes to a fresh
// output folder. Figures are medians with their spread (lowest .. highest). CPU is that of the process and
// of the children it waited for: Wine's server and services, which neither side waits for, are not in it.
#include "FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

constexpr int kItems = 12;
constexpr int kRounds = 5;

struct TSpread {
    double Median, Low, High;
};

TSpread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return { n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back() };
}

struct TRun {
    double Wall = 0;
    double Cpu = 0;
    int Status = -1;
};

// Variables every Wine command of the benchmark gets, and those taken away.
QList<QByteArray> gWineEnv;
const QList<QByteArray> kDropped { "DISPLAY", "WAYLAND_DISPLAY", "WINEPREFIX", "WINEDEBUG",
    "WINEDLLOVERRIDES", "WINESERVER", "WINELOADER", "WINEARCH", "LC_ALL", "LANG", "LC_CTYPE" };

// A whole process, its stdin from a file, its output discarded, in the benchmark's environment (Wine's
// variables only for Wine's own commands: the program sets its own).
TRun spawn(const QList<QByteArray> &args, const QByteArray &input = QByteArray(), bool wine = true)
{
    std::vector<QByteArray> argBytes(args.begin(), args.end());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!kDropped.contains(entry.left(entry.indexOf('='))))
            envBytes.push_back(entry);
    }
    for (const QByteArray &e : gWineEnv)
        if (wine || !e.startsWith("WINE"))
            envBytes.push_back(e);
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, input.isEmpty() ? "/dev/null" : input.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = -1;
    TRun run;
    if (::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&fa);
        return run;
    }
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    struct rusage ru {
    };
    ::wait4(pid, &st, 0, &ru);
    run.Wall = double(clock.nsecsElapsed()) / 1e9;
    run.Cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
        + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    run.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}

// Whether a process of this user runs with the prefix (Wine's server, its services, a decoder).
bool wineRunning(const QByteArray &prefix)
{
    const QByteArray wanted = "WINEPREFIX=" + prefix;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        QFile env("/proc/" + entry + "/environ");
        if (env.open(QIODevice::ReadOnly) && env.readAll().split('\0').contains(wanted))
            return true;
    }
    return false;
}

// Wine ended in the prefix, and all of it gone: the next run starts it cold.
void endWine(const QByteArray &prefix)
{
    spawn({ "wineserver", "-k" });
    QElapsedTimer clock;
    clock.start();
    while (wineRunning(prefix) && clock.elapsed() < 10000)
        QThread::msleep(20);
}

void makeInputs(const QByteArray &folder, int count)
{
    QDir().mkpath(DecodeFileName(folder));
    for (int i = 0; i < count; ++i) {
        QFile f(DecodeFileName(folder + '/' + QByteArray::number(i) + ".snr"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4096, char('a' + i % 26)));
    }
}

void print(const char *what, const TSpread &wall, const TSpread &cpu)
{
    std::printf(
        "    %-26s %.3f s (%.3f .. %.3f), CPU %.3f s\n", what, wall.Median, wall.Low, wall.High, cpu.Median);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    const QByteArray decoder = BENCH_WINE_DECODER;
    if (decoder.isEmpty() || !QFile::exists("/usr/lib/wine/wine64") || !QFile::exists("/usr/bin/wine")) {
        std::printf("skipped: mingw-w64 or Wine is missing\n");
        return 0;
    }
    QTemporaryDir tmp;
    const QByteArray root = EncodeFileName(tmp.path()) + '/';
    const QByteArray data = root + "data";
    const QByteArray prefix = data + "/palvex-audio-tools/wine";
    gWineEnv = { "XDG_DATA_HOME=" + data, "WINEPREFIX=" + prefix, "WINEDEBUG=-all",
        "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d", "LANG=C.UTF-8" };
    const int sizes[2] = { kItems, 2 * kItems };
    for (const int n : sizes)
        makeInputs(root + "in" + QByteArray::number(n), n);
    const QByteArray program = PALVEX_STAGE_DIR "/Palvex_Audio_Tools";

    auto ours = [&](int jobs, int n, const QByteArray &out) {
        return spawn({ program, "convert", "-j" + QByteArray::number(jobs), "--no-tags", "--decoder", decoder,
                         "-o", out, root + "in" + QByteArray::number(n) },
            QByteArray(), false);
    };
    auto peer = [&](int jobs, int n, const QByteArray &out) {
        QDir().mkpath(DecodeFileName(out));
        QByteArray list;
        for (int i = 0; i < n; ++i) {
            const QByteArray name = QByteArray::number(i) + ".snr";
            list += root + "in" + QByteArray::number(n) + '/' + name + '\0' + "-m" + '\0' + "-o" + '\0' + out
                + '/' + name + ".mp3" + '\0';
        }
        const QByteArray listFile = out + ".list";
        QFile f(DecodeFileName(listFile));
        f.open(QIODevice::WriteOnly);
        f.write(list);
        f.close();
        return spawn({ "xargs", "-0", "-P", QByteArray::number(jobs), "-n", "4", "wine", decoder }, listFile);
    };
    auto kept = [&](int jobs, int n, const QByteArray &out) {
        TRun run = spawn({ "wineserver", "-p" });
        for (const TRun &part : { peer(jobs, n, out), spawn({ "wineserver", "-k" }) }) {
            run.Wall += part.Wall;
            run.Cpu += part.Cpu;
            run.Status = run.Status != 0 ? run.Status : part.Status;
        }
        return run;
    };

    // The prefix is made once, by the program, before anything is timed.
    QElapsedTimer first;
    first.start();
    const TRun made = ours(1, kItems, root + "warm");
    std::printf(
        "prefix made by a first run: %.1f s (status %d)\n", double(first.elapsed()) / 1000, made.Status);
    if (made.Status != 0)
        return 1;
    std::printf("%d and %d files, %d rounds; per file: the whole run / its files, and the slope between the "
                "two sizes (the goal)\n",
        sizes[0], sizes[1], kRounds);

    int runs = 0;
    for (const int jobs : { 1, 2 }) {
        const QByteArray xargs = "xargs -P" + QByteArray::number(jobs) + " wine";
        const QByteArray names[3] = { "ours", xargs, xargs + ", server kept for the job" };
        // [side][size]: wall and CPU of each round.
        std::vector<double> wall[3][2], cpu[3][2];
        for (int r = 0; r < kRounds; ++r) {
            for (int k = 0; k < 6; ++k) {
                const int which = (k + r) % 6;
                const int side = which / 2, size = which % 2;
                endWine(prefix);
                const QByteArray out = root + "out" + QByteArray::number(++runs);
                const TRun run = side == 0 ? ours(jobs, sizes[size], out)
                    : side == 1            ? peer(jobs, sizes[size], out)
                                           : kept(jobs, sizes[size], out);
                if (run.Status != 0)
                    std::printf("  %s, %d files, round %d: status %d\n", names[side].constData(), sizes[size],
                        r, run.Status);
                wall[side][size].push_back(run.Wall);
                cpu[side][size].push_back(run.Cpu);
            }
        }
        endWine(prefix);
        std::printf("-j%d:\n", jobs);
        double slopeMedian[3] = { 0, 0, 0 }, cpuSlopeMedian[3] = { 0, 0, 0 };
        for (int side = 0; side < 3; ++side) {
            std::printf("  %s:\n", names[side].constData());
            for (int size = 0; size < 2; ++size) {
                std::vector<double> w = wall[side][size], c = cpu[side][size];
                for (double &v : w)
                    v /= sizes[size];
                for (double &v : c)
                    v /= sizes[size];
                const QByteArray what = "whole run, " + QByteArray::number(sizes[size]) + " files:";
                print(what.constData(), spread(w), spread(c));
            }
            std::vector<double> w, c;
            for (int r = 0; r < kRounds; ++r) {
                w.push_back((wall[side][1][r] - wall[side][0][r]) / (sizes[1] - sizes[0]));
                c.push_back((cpu[side][1][r] - cpu[side][0][r]) / (sizes[1] - sizes[0]));
            }
            const TSpread slope = spread(w);
            slopeMedian[side] = slope.Median;
            cpuSlopeMedian[side] = spread(c).Median;
            print("one more file (slope):", slope, spread(c));
            const double fixed = spread(wall[side][0]).Median - sizes[0] * slope.Median;
            std::printf("    %-26s %.2f s\n", "start and end of a job:", fixed);
        }
        const double whole = spread(wall[0][1]).Median / spread(wall[1][1]).Median;
        std::printf(
            "  ratio ours/peer at -j%d: per file (slope) %.2f (goal <= 1.0); whole run of %d files %.2f; CPU "
            "per file (slope) %.2f\n",
            jobs, slopeMedian[0] / slopeMedian[1], sizes[1], whole, cpuSlopeMedian[0] / cpuSlopeMedian[1]);
        std::printf(
            "  ratio ours/(peer, server kept) at -j%d: per file (slope) %.2f; whole run of %d files %.2f; "
            "CPU per file (slope) %.2f\n",
            jobs, slopeMedian[0] / slopeMedian[2], sizes[1],
            spread(wall[0][1]).Median / spread(wall[2][1]).Median, cpuSlopeMedian[0] / cpuSlopeMedian[2]);
    }
    return 0;
}
