// The Wine route's cost per file, against running the Windows decoder through Wine by hand.
// A Windows copy decoder of our own (tests/fixtures/copy_decoder.c, built with mingw-w64 as PE32+) over
// kItems small files, at -j1 and -j2: the program (`Palvex_Audio_Tools convert -jN --no-tags --decoder
// DECODER.exe -o OUT FOLDER`, started afresh: it starts Wine's server and services and ends them) against
// `xargs -0 -P N -n 4 wine DECODER.exe` with the same four arguments, one wine per file, in the same
// prefix (made beforehand, by a first run). Goal ours/peer <= 1.0 (wall per file) at each N.
// Rounds are interleaved (each side once per round, in turn, in fresh output folders); figures are medians
// with their spread (lowest .. highest), with the CPU seconds each side and its children used.
#include "FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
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
constexpr int kRounds = 3;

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

// A whole process, its stdin from a file, its output discarded, in the given extra environment.
TRun spawn(const QList<QByteArray> &args, const QByteArray &input, const QList<QByteArray> &extraEnv)
{
    std::vector<QByteArray> argBytes(args.begin(), args.end());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (char **e = environ; *e; ++e)
        envBytes.emplace_back(*e);
    for (const QByteArray &e : extraEnv)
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    const QByteArray decoder = BENCH_WINE_DECODER;
    if (decoder.isEmpty() || (!QFile::exists("/usr/lib/wine/wine64") && !QFile::exists("/usr/bin/wine"))) {
        std::printf("skipped: mingw-w64 or Wine is missing\n");
        return 0;
    }
    QTemporaryDir tmp;
    const QByteArray root = EncodeFileName(tmp.path()) + '/';
    const QByteArray data = root + "data";
    QDir().mkpath(DecodeFileName(root + "in"));
    for (int i = 0; i < kItems; ++i) {
        QFile f(DecodeFileName(root + "in/" + QByteArray::number(i) + ".snr"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4096, char('a' + i % 26)));
    }
    const QByteArray program = PALVEX_STAGE_DIR "/Palvex_Audio_Tools";
    const QList<QByteArray> ourEnv { "XDG_DATA_HOME=" + data };
    const QByteArray prefix = data + "/palvex-audio-tools/wine";
    const QList<QByteArray> peerEnv { "WINEPREFIX=" + prefix, "WINEDEBUG=-all",
        "WINEDLLOVERRIDES=mscoree,mshtml=" };

    auto ours = [&](int jobs, const QByteArray &out) {
        return spawn({ program, "convert", "-j" + QByteArray::number(jobs), "--no-tags", "--decoder", decoder,
                         "-o", out, root + "in" },
            QByteArray(), ourEnv);
    };
    auto peer = [&](int jobs, const QByteArray &out) {
        QDir().mkpath(DecodeFileName(out));
        QByteArray list;
        for (int i = 0; i < kItems; ++i) {
            const QByteArray n = QByteArray::number(i);
            list += root + "in/" + n + ".snr" + '\0' + "-m" + '\0' + "-o" + '\0' + out + '/' + n + ".snr.mp3"
                + '\0';
        }
        const QByteArray listFile = out + ".list";
        QFile f(DecodeFileName(listFile));
        f.open(QIODevice::WriteOnly);
        f.write(list);
        f.close();
        return spawn(
            { "xargs", "-0", "-P", QByteArray::number(jobs), "-n", "4", "wine", decoder }, listFile, peerEnv);
    };

    // The prefix is made once, by the program, before anything is timed.
    QElapsedTimer first;
    first.start();
    const TRun made = ours(1, root + "warm");
    std::printf(
        "prefix made by a first run: %.1f s (status %d)\n", double(first.elapsed()) / 1000, made.Status);
    if (made.Status != 0)
        return 1;

    int round = 0;
    for (const int jobs : { 1, 2 }) {
        std::vector<double> ourWall, peerWall, ourCpu, peerCpu;
        for (int r = 0; r < kRounds; ++r) {
            // Who goes first alternates.
            for (int side = 0; side < 2; ++side) {
                const bool mine = (side + r) % 2 == 0;
                const QByteArray out = root + "out" + QByteArray::number(++round);
                const TRun run = mine ? ours(jobs, out) : peer(jobs, out);
                if (run.Status != 0)
                    std::printf(
                        "  %s round %d ended with status %d\n", mine ? "ours" : "peer", r, run.Status);
                (mine ? ourWall : peerWall).push_back(run.Wall / kItems);
                (mine ? ourCpu : peerCpu).push_back(run.Cpu / kItems);
            }
        }
        const TSpread o = spread(ourWall), p = spread(peerWall), oc = spread(ourCpu), pc = spread(peerCpu);
        std::printf("-j%d, %d files, %d rounds, per file:\n", jobs, kItems, kRounds);
        std::printf("  ours: %.3f s (%.3f .. %.3f), CPU %.3f s\n", o.Median, o.Low, o.High, oc.Median);
        std::printf("  xargs -P%d wine: %.3f s (%.3f .. %.3f), CPU %.3f s\n", jobs, p.Median, p.Low, p.High,
            pc.Median);
        std::printf(
            "  ratio ours/peer (wall per file) at -j%d: %.2f (goal <= 1.0)\n", jobs, o.Median / p.Median);
    }
    return 0;
}
