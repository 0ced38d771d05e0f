// What tags and FLAC output cost, with the bundled stand-in decoder over copies of the demo resources.
// 1. Tags: `convert -j2` over 2 000 resources with tags against the same with --no-tags; goal: tagging
//    <= 2 % of the conversion's wall time.
// 2. FLAC: `convert -f flac -j2` over 500 resources against what a user would do without it: the same
//    decoder to WAV (`convert -w --no-tags -j2`) followed by `flac -5` run by `xargs -0 -P2`; goal: ratio
//    <= 1.0. `xargs -n 1` is the goal's peer; `-n 25` (fewer encoder starts) is printed for reference.
//    `-n 16` (the peer's fast form: few encoder starts, two at once) is compared too.
// 3. Size: FLAC bytes against WAV bytes over the demo resources; goal <= 65 %.
// 4. WAV tags: `convert -w -j2` over 2 000 resources with tags, against the same with --no-tags and against
//    `xargs -0 -P2 -n 4` running the same decoder to WAV (no tags); goal: with tags <= 0.95x xargs.
// Every side is a whole process as a user runs it (the staged program, its bundled decoder). Each comparison
// runs its sides in turn over several rounds and compares medians: the machine is shared.
#include "FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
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

constexpr int kTagItems = 2000;
constexpr int kFlacItems = 500;
constexpr int kRounds = 3;
constexpr int kTagRounds = 12;
constexpr int kWavRounds = 3;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// CPU seconds of the last program run and the programs it waited for (its decoders).
double gLastCpu = 0;

// Runs a program as a user would, stdin from a file (or /dev/null), its words thrown away; seconds of wall
// time.
double spawnWithInput(const QStringList &args, const QString &input = QString())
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
    const QByteArray in = input.isEmpty() ? QByteArray("/dev/null") : EncodeFileName(input);
    posix_spawn_file_actions_addopen(&fa, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
        std::printf("cannot start %s\n", argv[0]);
        posix_spawn_file_actions_destroy(&fa);
        return 0;
    }
    int st = 0;
    rusage ru {};
    while (wait4(pid, &st, 0, &ru) < 0 && errno == EINTR) { }
    posix_spawn_file_actions_destroy(&fa);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        std::printf("%s ended with status %d\n", argv[0], st);
    gLastCpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
        + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return double(clock.nsecsElapsed()) / 1e9;
}

// The staged program's convert command, started afresh as a user runs it, with its bundled decoder.
double convert(const QStringList &args)
{
    return spawnWithInput(QStringList { QStringLiteral(PALVEX_STAGE_DIR "/Palvex_Audio_Tools"),
                              QStringLiteral("convert"), QStringLiteral("-q") }
        + args);
}

void emptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

qint64 bytesIn(const QString &folder, const QString &pattern)
{
    qint64 total = 0;
    for (QDirIterator it(folder, { pattern }, QDir::Files); it.hasNext();) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Copies of the demo resources, cycled, under distinct names.
void fill(const QString &folder, int count, const QStringList &demo)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString name = demo.at(i % demo.size());
        QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/PalvexRES/") + name,
            folder + QStringLiteral("%1_").arg(i, 5, 10, QLatin1Char('0')) + name);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList only = app.arguments().mid(1);
    auto part = [&](int n) { return only.isEmpty() || only.contains(QString::number(n)); };
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/Palvex/");
    QDir().mkpath(root);
    const QStringList demo
        = QDir(QStringLiteral(PALVEX_STAGE_DIR "/PalvexRES")).entryList(QDir::Files, QDir::Name);
    if (demo.isEmpty()) {
        std::printf("no demo resources in %s\n", PALVEX_STAGE_DIR "/PalvexRES");
        return 1;
    }

    if (part(1)) {
        const QString res = root + QStringLiteral("tags-res/");
        fill(res, kTagItems, demo);
        std::vector<double> with, without, withCpu, withoutCpu;
        // The file system's cost of making a file grows for a while after files were deleted (ext4 skips the
        // inodes freed in the last minute): every run writes into a folder of its own, all removed at the
        // end, and the two sides take turns at going first.
        for (int r = 0; r < kTagRounds; ++r) {
            for (const bool tags : { r % 2 == 0, r % 2 != 0 }) {
                const QString out = root + QStringLiteral("out-%1-%2").arg(r).arg(tags ? 't' : 'n');
                QStringList args { QStringLiteral("-j2"), QStringLiteral("-o"), out, res };
                if (!tags)
                    args.prepend(QStringLiteral("--no-tags"));
                (tags ? with : without).push_back(convert(args));
                (tags ? withCpu : withoutCpu).push_back(gLastCpu);
            }
        }
        const double w = median(with), wo = median(without), share = (w - wo) / w * 100;
        const auto [wLow, wHigh] = std::minmax_element(with.begin(), with.end());
        const auto [oLow, oHigh] = std::minmax_element(without.begin(), without.end());
        std::printf(
            "1. %d resources to MP3, -j2 (median of %d rounds, sides in turn)\n", kTagItems, kTagRounds);
        std::printf(
            "  with tags %.3f s (%.3f-%.3f), --no-tags %.3f s (%.3f-%.3f), ratio %.3f: tagging %.2f %% of "
            "the wall time (goal <= 2 %%) %s\n",
            w, *wLow, *wHigh, wo, *oLow, *oHigh, w / wo, share, share <= 2.0 ? "ok" : "MISSED");
        const double c = median(withCpu), co = median(withoutCpu);
        for (int r = 0; r < kTagRounds; ++r)
            for (const char side : { 't', 'n' })
                QDir(root + QStringLiteral("out-%1-%2").arg(r).arg(side)).removeRecursively();
        std::printf(
            "  CPU with the decoders: with tags %.3f s, --no-tags %.3f s: tagging %.2f %% of the CPU time\n",
            c, co, (c - co) / c * 100);
        QDir(res).removeRecursively();
    }

    if (part(2)) {
        const QString res = root + QStringLiteral("flac-res/");
        fill(res, kFlacItems, demo);
        std::vector<double> ours, peer1, peer16, peer25;
        // Four sides, in rotated order, each into folders of its own.
        const int batches[4] = { 0, 1, 16, 25 };
        for (int r = 0; r < kRounds; ++r)
            for (int k = 0; k < 4; ++k) {
                const int batch = batches[(k + r) % 4];
                const QString out = root + QStringLiteral("flac-%1-%2").arg(r).arg(batch);
                QDir().mkpath(out);
                if (batch == 0) {
                    ours.push_back(convert({ QStringLiteral("-j2"), QStringLiteral("-f"),
                        QStringLiteral("flac"), QStringLiteral("-o"), out, res }));
                    continue;
                }
                double t = convert({ QStringLiteral("-j2"), QStringLiteral("-w"), QStringLiteral("--no-tags"),
                    QStringLiteral("-o"), out, res });
                QByteArray list;
                for (const QString &n : QDir(out).entryList(QDir::Files))
                    list += EncodeFileName(out + QLatin1Char('/') + n) + '\0';
                QFile f(out + QStringLiteral(".list"));
                f.open(QIODevice::WriteOnly | QIODevice::Truncate);
                f.write(list);
                f.close();
                t += spawnWithInput({ QStringLiteral("xargs"), QStringLiteral("-0"), QStringLiteral("-P2"),
                                        QStringLiteral("-n"), QString::number(batch), QStringLiteral("flac"),
                                        QStringLiteral("-5"), QStringLiteral("-s"), QStringLiteral("-f") },
                    f.fileName());
                (batch == 1 ? peer1 : batch == 16 ? peer16 : peer25).push_back(t);
            }
        for (int r = 0; r < kRounds; ++r)
            for (const int batch : batches) {
                const QString out = root + QStringLiteral("flac-%1-%2").arg(r).arg(batch);
                QDir(out).removeRecursively();
                QFile::remove(out + QStringLiteral(".list"));
            }
        const double o = median(ours), p1 = median(peer1), p16 = median(peer16), p25 = median(peer25);
        std::printf(
            "2. %d resources to FLAC, two at once (median of %d rotated rounds)\n", kFlacItems, kRounds);
        std::printf(
            "  convert -f flac -j2 %.3f s, decoder to WAV then xargs -P2 -n 1 flac -5 %.3f s, ratio %.3f "
            "(goal <= 1.0) %s\n",
            o, p1, o / p1, o / p1 <= 1.0 ? "ok" : "MISSED");
        std::printf("  decoder to WAV then xargs -P2 -n 16 flac -5 %.3f s, ratio %.3f (goal <= 1.0) %s\n",
            p16, o / p16, o / p16 <= 1.0 ? "ok" : "MISSED");
        std::printf("  xargs -P2 -n 25 flac -5 %.3f s, ratio %.3f (reference)\n", p25, o / p25);
        QDir(res).removeRecursively();
    }

    if (part(4)) {
        const QString res = root + QStringLiteral("wav-res/");
        fill(res, kTagItems, demo);
        // The peer: the bundled decoder straight from xargs, four arguments a run: IN -w -o OUT.
        const QString decoder = QStringLiteral(PALVEX_STAGE_DIR "/Lib/ealayer3.exe");
        auto peerList = [&](const QString &out) {
            QByteArray quads;
            for (const QString &n : QDir(res).entryList(QDir::Files, QDir::Name))
                quads += EncodeFileName(res + n) + '\0' + "-w" + '\0' + "-o" + '\0'
                    + EncodeFileName(out + QLatin1Char('/') + n + QStringLiteral(".wav")) + '\0';
            QFile f(out + QStringLiteral(".list"));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(quads);
            return f.fileName();
        };
        std::vector<double> wall[3], cpu[3];
        const char *names[3] = { "with tags", "--no-tags", "xargs -P2 -n 4 decoder" };
        for (int r = 0; r < kWavRounds; ++r)
            for (int k = 0; k < 3; ++k) {
                const int side = (k + r) % 3;
                const QString out = root + QStringLiteral("wav-%1-%2").arg(r).arg(side);
                QDir().mkpath(out);
                double t = 0;
                if (side == 2) {
                    const QString list = peerList(out);
                    t = spawnWithInput({ QStringLiteral("xargs"), QStringLiteral("-0"), QStringLiteral("-P2"),
                                           QStringLiteral("-n"), QStringLiteral("4"), decoder },
                        list);
                } else {
                    QStringList args { QStringLiteral("-w"), QStringLiteral("-j2"), QStringLiteral("-o"), out,
                        res };
                    if (side == 1)
                        args.prepend(QStringLiteral("--no-tags"));
                    t = convert(args);
                }
                wall[side].push_back(t);
                cpu[side].push_back(gLastCpu);
            }
        std::printf("4. %d resources to WAV, two at once (median of %d rotated rounds, lowest .. highest)\n",
            kTagItems, kWavRounds);
        for (int side = 0; side < 3; ++side) {
            const auto [low, high] = std::minmax_element(wall[side].begin(), wall[side].end());
            std::printf("  %-24s %.3f s (%.3f .. %.3f), CPU with the decoders %.3f s\n", names[side],
                median(wall[side]), *low, *high, median(cpu[side]));
        }
        const double tags = median(wall[0]), plain = median(wall[1]), peer = median(wall[2]);
        std::printf(
            "  with tags / xargs %.3f (goal <= 0.95) %s; --no-tags / xargs %.3f; tagging %.2f %% of the "
            "wall time\n",
            tags / peer, tags / peer <= 0.95 ? "ok" : "MISSED", plain / peer, (tags - plain) / tags * 100);
        for (int r = 0; r < kWavRounds; ++r)
            for (int side = 0; side < 3; ++side) {
                const QString out = root + QStringLiteral("wav-%1-%2").arg(r).arg(side);
                QDir(out).removeRecursively();
                QFile::remove(out + QStringLiteral(".list"));
            }
        QDir(res).removeRecursively();
    }

    if (part(3)) {
        const QString res = QStringLiteral(PALVEX_STAGE_DIR "/PalvexRES/");
        emptyFolder(root + QStringLiteral("size-wav"));
        emptyFolder(root + QStringLiteral("size-flac"));
        convert({ QStringLiteral("-w"), QStringLiteral("--no-tags"), QStringLiteral("-o"),
            root + QStringLiteral("size-wav"), res });
        convert({ QStringLiteral("-f"), QStringLiteral("flac"), QStringLiteral("-o"),
            root + QStringLiteral("size-flac"), res });
        const qint64 wav = bytesIn(root + QStringLiteral("size-wav"), QStringLiteral("*.wav"));
        const qint64 flac = bytesIn(root + QStringLiteral("size-flac"), QStringLiteral("*.flac"));
        const double share = wav > 0 ? double(flac) / double(wav) * 100 : 0;
        std::printf("3. the %d demo resources: WAV %lld bytes, FLAC (level 5, tagged) %lld bytes: %.1f %% "
                    "(goal <= 65 %%) %s\n",
            int(demo.size()), wav, flac, share, wav > 0 && share <= 65.0 ? "ok" : "MISSED");
    }
    return 0;
}
