// Batch conversion from the command line, against xargs, both timed as whole processes as a user runs them.
// 1. 2 000 items with a decoder that writes one byte and exits, at -j1 and -j2: the program
//    (`Palvex_Audio_Tools convert -jN --no-tags -o OUT FOLDER`, started afresh, its per-file lines written to
//    a file) against the fairest peer, `xargs -0 -P N -n 4` running the same decoder directly with the same
//    four arguments, one program per file; goal ours/peer <= 1.05 (wall) at each N. CPU per item of each side
//    with its decoders (what wait4 reports), and their difference: what our process adds per item.
// 2. A decoder that burns 50 ms of CPU: -j2 throughput against -j1; goal >= 1.8; the peer's own -P2/-P1 on
//    the same machine for reference.
// Planning is measured by bench_plan. Rounds are interleaved: each side once per round, the order turning
// from one round to the next so that neither side always runs on the other's heels; every run writes into
// a fresh folder of its own (none is emptied or removed before the end, so no run pays for another's
// clean-up). Figures are medians with their spread (lowest .. highest). Everything is written below one
// temporary folder.
#include "FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

constexpr int kItems = 2000;
constexpr int kRounds = 5;
constexpr int kBurnItems = 40;

struct TSpread {
    double Median, Low, High;
};

TSpread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    if (n == 0)
        return { 0, 0, 0 };
    return { n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back() };
}

void makeFile(const QString &path, const QByteArray &data = "resource")
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

struct TRun {
    double Wall = 0; // seconds
    double Cpu = 0; // CPU seconds of the process and of the children it waited for
};

// Runs a program with stdin from a file (or /dev/null), stdout on /dev/null and stderr into a file.
TRun spawn(const QStringList &args, const QString &input, const QString &errors)
{
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(EncodeFileName(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(
        &fa, 0, input.isEmpty() ? "/dev/null" : EncodeFileName(input).constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(
        &fa, 2, EncodeFileName(errors).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = -1;
    TRun r;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
        std::printf("cannot start %s\n", argv[0]);
        posix_spawn_file_actions_destroy(&fa);
        return r;
    }
    int st = 0;
    rusage ru {};
    while (::wait4(pid, &st, 0, &ru) < 0 && errno == EINTR) { }
    r.Wall = double(clock.nsecsElapsed()) / 1e9;
    r.Cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
        + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    posix_spawn_file_actions_destroy(&fa);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        std::printf("%s ended with status %d\n", argv[0], st);
    return r;
}

// Runs the steps in the order of the round: each step comes first in turn.
void inTurn(int round, std::vector<std::function<void()>> steps)
{
    std::rotate(steps.begin(), steps.begin() + round % int(steps.size()), steps.end());
    for (const auto &step : steps)
        step();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Parts to run, by number; all without arguments.
    const QStringList only = app.arguments().mid(1);
    auto part = [&](int n) { return only.isEmpty() || only.contains(QString::number(n)); };
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/Palvex/");
    const QString res = root + QStringLiteral("items/");
    QDir().mkpath(root + QStringLiteral("Lib"));
    QDir().mkpath(res);
    // A runnable program folder of its own: the program, its Lib/ with the benchmark's decoder.
    const QString program = root + QStringLiteral("Palvex_Audio_Tools");
    QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Palvex_Audio_Tools"), program);
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString decoder = root + QStringLiteral("Lib/ealayer3.exe");
    QFile::copy(QStringLiteral(BENCH_DECODER), decoder);
    QFile::setPermissions(decoder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    makeFile(root + QStringLiteral("Lib/libmpg123.dll"));
    const QString errors = root + QStringLiteral("stderr.txt");

    QStringList items;
    for (int i = 0; i < kItems; ++i) {
        items << QStringLiteral("piste_%1.snr").arg(i, 5, 10, QLatin1Char('0'));
        makeFile(res + items.back());
    }
    // Every run gets a folder nobody has written into yet.
    int runs = 0;
    auto freshFolder = [&](const QString &side) {
        const QString folder = root + QStringLiteral("out/%1-%2").arg(side).arg(++runs);
        QDir().mkpath(folder);
        return folder;
    };
    // The peer's argument list for one run: the decoder's four arguments per item, outputs in its folder.
    auto xargs = [&](int jobs, const QString &folder, const QStringList &names) {
        const QString out = freshFolder(QStringLiteral("peer"));
        QByteArray quads;
        for (const QString &name : names)
            quads += EncodeFileName(folder + name) + '\0' + "-m" + '\0' + "-o" + '\0'
                + EncodeFileName(out + QLatin1Char('/') + name + QStringLiteral(".mp3")) + '\0';
        const QString list = out + QStringLiteral(".quads");
        makeFile(list, quads);
        return spawn({ QStringLiteral("xargs"), QStringLiteral("-0"), QStringLiteral("-P"),
                         QString::number(jobs), QStringLiteral("-n"), QStringLiteral("4"), decoder },
            list, errors);
    };
    auto convert = [&](int jobs, const QString &folder) {
        // The peer writes no tags (and a one-byte output takes none): their cost is bench_tags_flac's.
        return spawn({ program, QStringLiteral("convert"), QStringLiteral("-j%1").arg(jobs),
                         QStringLiteral("--no-tags"), QStringLiteral("-o"),
                         freshFolder(QStringLiteral("ours")), folder },
            QString(), errors);
    };

    if (part(1)) {
        std::printf("1. %d items, a decoder that writes one byte; %d interleaved rounds, medians (lowest .. "
                    "highest)\n",
            kItems, kRounds);
        for (int jobs : { 1, 2 }) {
            std::vector<double> mine, peer, cpu, peerCpu;
            convert(jobs, res);
            xargs(jobs, res, items);
            for (int r = 0; r < kRounds; ++r) {
                inTurn(r,
                    { [&] {
                         const TRun o = convert(jobs, res);
                         mine.push_back(o.Wall);
                         cpu.push_back(o.Cpu);
                     },
                        [&] {
                            const TRun x = xargs(jobs, res, items);
                            peer.push_back(x.Wall);
                            peerCpu.push_back(x.Cpu);
                        } });
            }
            const TSpread m = spread(mine), p = spread(peer), c = spread(cpu), pc = spread(peerCpu);
            std::printf(
                "  -j%d: ours %.3f s (%.3f .. %.3f), xargs -P%d -n 4 %.3f s (%.3f .. %.3f), ratio %.3f "
                "(goal <= 1.05) %s\n",
                jobs, m.Median, m.Low, m.High, jobs, p.Median, p.Low, p.High, m.Median / p.Median,
                m.Median / p.Median <= 1.05 ? "met" : "NOT MET");
            std::printf(
                "        CPU per item with the decoders: ours %.3f ms, xargs %.3f ms; ours adds %.3f ms\n",
                c.Median * 1000 / kItems, pc.Median * 1000 / kItems, (c.Median - pc.Median) * 1000 / kItems);
        }
    }

    if (part(2)) {
        std::printf("2. %d items, a decoder that burns 50 ms of CPU\n", kBurnItems);
        const QString few = root + QStringLiteral("few/");
        QDir().mkpath(few);
        QStringList fewItems;
        for (int i = 0; i < kBurnItems; ++i) {
            fewItems << QStringLiteral("b%1.snr").arg(i);
            makeFile(few + fewItems.back());
        }
        qputenv("BENCH_BURN_MS", "50");
        std::vector<double> one, two, peerOne, peerTwo;
        for (int r = 0; r < kRounds; ++r) {
            inTurn(r,
                { [&] { one.push_back(convert(1, few).Wall); }, [&] { two.push_back(convert(2, few).Wall); },
                    [&] { peerOne.push_back(xargs(1, few, fewItems).Wall); },
                    [&] { peerTwo.push_back(xargs(2, few, fewItems).Wall); } });
        }
        qunsetenv("BENCH_BURN_MS");
        const TSpread a = spread(one), b = spread(two);
        std::printf("  -j1 %.2f files/s, -j2 %.2f files/s, -j2/-j1 %.2f (goal >= 1.8) %s\n",
            kBurnItems / a.Median, kBurnItems / b.Median, a.Median / b.Median,
            a.Median / b.Median >= 1.8 ? "met" : "NOT MET");
        // What the machine gives two processes at this moment: it is shared.
        std::printf("  the peer on the same machine: xargs -P2/-P1 %.2f (reference)\n",
            spread(peerOne).Median / spread(peerTwo).Median);
    }
    return 0;
}
