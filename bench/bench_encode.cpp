// What the program's own encoders cost against the tools a user would run after a WAV-only decoder.
// 1. MP3: `convert -f mp3 -j2` with a decoder that writes only WAV (the stand-in's WAV-only face, through a
//    profile) against that decoder to WAV (`convert -f wav --no-tags -j2`) followed by `lame -V2` run by
//    `xargs -0 -P2 -n 1`; goal: ratio <= 1.0.
// 2. Opus: `convert -f opus -j2` against the same decoder to WAV followed by `opusenc --bitrate 128` by
//    `xargs -0 -P2 -n 2`; goal: ratio <= 1.0.
// Every side is a whole process as a user runs it. The sides take turns at going first over several rounds,
// each into a fresh folder; medians with their spread, CPU (the program and what it waited for) beside wall.
#include "FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

constexpr int kItems = 160;
constexpr int kRounds = 5;

struct TTime {
    double Wall = 0, Cpu = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs a program, stdin from a file (or /dev/null), its words thrown away.
TTime spawn(const QStringList &args, const QString &input = QString())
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
    TTime t;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
        std::printf("cannot start %s\n", argv[0]);
        posix_spawn_file_actions_destroy(&fa);
        return t;
    }
    int st = 0;
    rusage ru {};
    while (wait4(pid, &st, 0, &ru) < 0 && errno == EINTR) { }
    posix_spawn_file_actions_destroy(&fa);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        std::printf("%s ended with status %d\n", argv[0], st);
    t.Wall = double(clock.nsecsElapsed()) / 1e9;
    t.Cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
        + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return t;
}

TTime convert(const QStringList &args)
{
    return spawn(QStringList { QStringLiteral(PALVEX_STAGE_DIR "/Palvex_Audio_Tools"),
                     QStringLiteral("convert"), QStringLiteral("-q"), QStringLiteral("-j2"),
                     QStringLiteral("--decoder-profile"), QStringLiteral("wavonly") }
        + args);
}

void writeList(const QString &path, const QByteArray &list)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(list);
}

struct TSide {
    std::vector<double> Wall, Cpu;
    void Add(TTime t)
    {
        Wall.push_back(t.Wall);
        Cpu.push_back(t.Cpu);
    }
};

void print(const char *title, const char *ours, const char *peer, const TSide &o, const TSide &p)
{
    const double mo = median(o.Wall), mp = median(p.Wall);
    const auto [oLow, oHigh] = std::minmax_element(o.Wall.begin(), o.Wall.end());
    const auto [pLow, pHigh] = std::minmax_element(p.Wall.begin(), p.Wall.end());
    std::printf("%s (%d resources, median of %d rounds, sides in turn)\n", title, kItems, kRounds);
    std::printf("  %s %.3f s (%.3f-%.3f), CPU %.3f s\n", ours, mo, *oLow, *oHigh, median(o.Cpu));
    std::printf("  %s %.3f s (%.3f-%.3f), CPU %.3f s\n", peer, mp, *pLow, *pHigh, median(p.Cpu));
    std::printf("  ratio %.3f (goal <= 1.0) %s, CPU ratio %.3f\n", mo / mp, mo / mp <= 1.0 ? "ok" : "MISSED",
        median(o.Cpu) / median(p.Cpu));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList only = app.arguments().mid(1);
    auto part = [&](int n) { return only.isEmpty() || only.contains(QString::number(n)); };
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/Palvex/");
    const QStringList demo
        = QDir(QStringLiteral(PALVEX_STAGE_DIR "/PalvexRES")).entryList(QDir::Files, QDir::Name);
    if (demo.isEmpty()) {
        std::printf("no demo resources in %s\n", PALVEX_STAGE_DIR "/PalvexRES");
        return 1;
    }
    // The WAV-only decoder: the stand-in's other face, named by a profile of this run's own configuration.
    const QString config = root + QStringLiteral("config/");
    QDir().mkpath(config + QStringLiteral("palvex-audio-tools/decoders"));
    writeList(config + QStringLiteral("palvex-audio-tools/decoders/wavonly.conf"),
        "[decoder]\nprogram=" PALVEX_STAGE_DIR
        "/Lib/ealayer3.exe\narguments=--wav-only, -o, {output}, {input}\n"
        "writes=wav\n");
    ::setenv("XDG_CONFIG_HOME", EncodeFileName(config).constData(), 1);
    const QString res = root + QStringLiteral("res/");
    QDir().mkpath(res);
    for (int i = 0; i < kItems; ++i)
        QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/PalvexRES/") + demo.at(i % demo.size()),
            res + QStringLiteral("%1_").arg(i, 5, 10, QLatin1Char('0')) + demo.at(i % demo.size()));

    // The peer: the decoder to WAV, then the encoder over the WAVs, two at once.
    auto peer = [&](const QString &wavDir, bool opus) {
        TTime t = convert({ QStringLiteral("-f"), QStringLiteral("wav"), QStringLiteral("--no-tags"),
            QStringLiteral("-o"), wavDir, res });
        QByteArray list;
        for (const QString &n : QDir(wavDir).entryList(QDir::Files)) {
            list += EncodeFileName(wavDir + n) + '\0';
            if (opus)
                list += EncodeFileName(wavDir + n.chopped(4) + QStringLiteral(".opus")) + '\0';
        }
        writeList(root + QStringLiteral("list"), list);
        const QStringList encoder = opus
            ? QStringList { QStringLiteral("-n"), QStringLiteral("2"), QStringLiteral("opusenc"),
                  QStringLiteral("--quiet"), QStringLiteral("--bitrate"), QStringLiteral("128") }
            : QStringList { QStringLiteral("-n"), QStringLiteral("1"), QStringLiteral("lame"),
                  QStringLiteral("--quiet"), QStringLiteral("-V2") };
        const TTime e = spawn(
            QStringList { QStringLiteral("xargs"), QStringLiteral("-0"), QStringLiteral("-P2") } + encoder,
            root + QStringLiteral("list"));
        t.Wall += e.Wall;
        t.Cpu += e.Cpu;
        return t;
    };

    for (const int n : { 1, 2 }) {
        if (!part(n))
            continue;
        const bool opus = n == 2;
        const QString format = opus ? QStringLiteral("opus") : QStringLiteral("mp3");
        TSide ours, theirs;
        for (int r = 0; r < kRounds; ++r) {
            for (const bool isOurs : { r % 2 == 0, r % 2 != 0 }) {
                const QString out
                    = root + QStringLiteral("out-%1-%2-%3/").arg(n).arg(r).arg(isOurs ? 'o' : 'p');
                if (isOurs)
                    ours.Add(convert({ QStringLiteral("-f"), format, QStringLiteral("-o"), out, res }));
                else
                    theirs.Add(peer(out, opus));
                QDir(out).removeRecursively();
            }
        }
        if (opus)
            print("2. Opus from a WAV-only decoder, two at once", "convert -f opus -j2",
                "decoder to WAV, then xargs -P2 opusenc --bitrate 128", ours, theirs);
        else
            print("1. MP3 from a WAV-only decoder, two at once", "convert -f mp3 -j2",
                "decoder to WAV, then xargs -P2 -n 1 lame -V2", ours, theirs);
    }
    return 0;
}
