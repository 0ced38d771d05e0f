// Batch conversion from the command line, against xargs.
// 1. 2 000 items with a decoder that writes one byte and exits, at -j1 and -j2: the convert command (run
//    in-process, walk and planning included) against the peer `xargs -0 -P N -n 1` running the same decoder
//    through a tiny wrapper that gives it the same four arguments; goal ours/peer <= 1.05 (wall) at each N.
//    Also against `xargs -0 -P N -n 4` starting the decoder directly, with no wrapper (stricter, for
//    reference). Our own CPU per item (the decoders' left out): goal <= 1 ms.
// 2. A decoder that burns 50 ms of CPU: -j2 throughput against -j1; goal >= 1.8.
// 3. Planning 80 000 resources (walk, names, collisions): goal <= 1 s; `find` over the same folder for
//    reference.
// Each comparison runs its sides in turn over several rounds and compares medians: the machine is shared.
#include "CommandLine.h"
#include "ConvertPlan.h"
#include "FileNames.h"
#include "WorkFolders.h"
#include "kFindFile.h"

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

constexpr int kItems = 2000;
constexpr int kRounds = 3;
constexpr int kBurnItems = 40;
constexpr int kPlanItems = 80000;

double selfCpu()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
        + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void makeFile(const QString &path, const QByteArray &data = "resource")
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

struct TOurs {
    double wall = 0; // seconds
    double cpu = 0; // seconds of this process
    int status = 0;
};

// The convert command in this process, its words thrown away.
TOurs ours(const QStringList &args)
{
    TCommandStreams s;
    s.Out = [](const QString &) {};
    s.Err = [](const QString &) {};
    TOurs r;
    const double cpu0 = selfCpu();
    QElapsedTimer clock;
    clock.start();
    r.status = RunCommandLine(args, s);
    r.wall = double(clock.nsecsElapsed()) / 1e9;
    r.cpu = selfCpu() - cpu0;
    return r;
}

// Runs a program with stdin from a file; seconds of wall time.
double spawnWithInput(const QStringList &args, const QString &input)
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
    posix_spawn_file_actions_addopen(&fa, 0, EncodeFileName(input).constData(), O_RDONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
        std::printf("cannot start %s\n", argv[0]);
        return 0;
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) { }
    posix_spawn_file_actions_destroy(&fa);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        std::printf("peer ended with status %d\n", st);
    return double(clock.nsecsElapsed()) / 1e9;
}

void emptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Parts to run, by number ("3" for the planning alone); all without arguments.
    const QStringList only = app.arguments().mid(1);
    auto part = [&](int n) { return only.isEmpty() || only.contains(QString::number(n)); };
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/Palvex/");
    const QString res = root + QStringLiteral("items/");
    QDir().mkpath(root + QStringLiteral("Lib"));
    QDir().mkpath(res);
    const QString decoder = root + QStringLiteral("Lib/ealayer3.exe");
    QFile::copy(QStringLiteral(BENCH_DECODER), decoder);
    QFile::setPermissions(decoder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    makeFile(root + QStringLiteral("Lib/libmpg123.dll"));
    SetExeFolder(root);

    QByteArray list, quads;
    const QString outPeer = root + QStringLiteral("peer");
    for (int i = 0; i < kItems; ++i) {
        const QString name = QStringLiteral("piste_%1.snr").arg(i, 5, 10, QLatin1Char('0'));
        makeFile(res + name);
        list += EncodeFileName(res + name) + '\0';
        quads += EncodeFileName(res + name) + '\0' + "-m" + '\0' + "-o" + '\0'
            + EncodeFileName(outPeer + QLatin1Char('/') + name + QStringLiteral(".mp3")) + '\0';
    }
    makeFile(root + QStringLiteral("list"), list);
    makeFile(root + QStringLiteral("quads"), quads);
    qputenv("BENCH_OUT", EncodeFileName(outPeer));

    if (part(1))
        std::printf("1. %d items, a decoder that writes one byte (median of %d rounds)\n", kItems, kRounds);
    for (int jobs : { 1, 2 }) {
        if (!part(1))
            break;
        std::vector<double> mine, peer, strict, cpu;
        for (int r = 0; r < kRounds; ++r) {
            emptyFolder(root + QStringLiteral("ours"));
            const TOurs o = ours({ QStringLiteral("convert"), QStringLiteral("-q"),
                QStringLiteral("-j%1").arg(jobs), QStringLiteral("-o"), root + QStringLiteral("ours"), res });
            if (o.status != 0)
                std::printf("convert ended with status %d\n", o.status);
            mine.push_back(o.wall);
            cpu.push_back(o.cpu);
            emptyFolder(outPeer);
            peer.push_back(spawnWithInput(
                { QStringLiteral("xargs"), QStringLiteral("-0"), QStringLiteral("-P"), QString::number(jobs),
                    QStringLiteral("-n"), QStringLiteral("1"), decoder },
                root + QStringLiteral("list")));
            emptyFolder(outPeer);
            strict.push_back(spawnWithInput(
                { QStringLiteral("xargs"), QStringLiteral("-0"), QStringLiteral("-P"), QString::number(jobs),
                    QStringLiteral("-n"), QStringLiteral("4"), decoder },
                root + QStringLiteral("quads")));
        }
        const double m = median(mine), p = median(peer), s = median(strict), c = median(cpu);
        std::printf("  -j%d: ours %.3f s, xargs -n 1 + wrapper %.3f s, ratio %.3f (goal <= 1.05) %s\n", jobs,
            m, p, m / p, m / p <= 1.05 ? "ok" : "MISSED");
        std::printf("        xargs -n 4 without wrapper %.3f s, ratio %.3f (reference)\n", s, m / s);
        std::printf("        our CPU %.3f ms per item (goal <= 1 ms) %s\n", c * 1000 / kItems,
            c * 1000 / kItems <= 1.0 ? "ok" : "MISSED");
    }

    if (part(2)) {
        std::printf("2. %d items, a decoder that burns 50 ms of CPU\n", kBurnItems);
        const QString few = root + QStringLiteral("few/");
        QDir().mkpath(few);
        for (int i = 0; i < kBurnItems; ++i)
            makeFile(few + QStringLiteral("b%1.snr").arg(i));
        QByteArray fewList;
        for (int i = 0; i < kBurnItems; ++i)
            fewList += EncodeFileName(few + QStringLiteral("b%1.snr").arg(i)) + '\0';
        makeFile(root + QStringLiteral("fewlist"), fewList);
        qputenv("BENCH_BURN_MS", "50");
        std::vector<double> one, two, peerOne, peerTwo;
        for (int r = 0; r < kRounds; ++r) {
            for (int jobs : { 1, 2 }) {
                emptyFolder(root + QStringLiteral("burn"));
                const TOurs o = ours(
                    { QStringLiteral("convert"), QStringLiteral("-q"), QStringLiteral("-j%1").arg(jobs),
                        QStringLiteral("-o"), root + QStringLiteral("burn"), few });
                (jobs == 1 ? one : two).push_back(o.wall);
                emptyFolder(outPeer);
                (jobs == 1 ? peerOne : peerTwo)
                    .push_back(spawnWithInput(
                        { QStringLiteral("xargs"), QStringLiteral("-0"), QStringLiteral("-P"),
                            QString::number(jobs), QStringLiteral("-n"), QStringLiteral("1"), decoder },
                        root + QStringLiteral("fewlist")));
            }
        }
        qunsetenv("BENCH_BURN_MS");
        const double a = median(one), b = median(two);
        std::printf("  -j1 %.2f files/s, -j2 %.2f files/s, -j2/-j1 %.2f (goal >= 1.8) %s\n", kBurnItems / a,
            kBurnItems / b, a / b, a / b >= 1.8 ? "ok" : "MISSED");
        // What the machine gives two processes at this moment: it is shared.
        std::printf("  the peer on the same machine: xargs -P2/-P1 %.2f (reference)\n",
            median(peerOne) / median(peerTwo));
    }

    if (part(3)) {
        std::printf("3. planning %d resources (walk, names, collisions)\n", kPlanItems);
        const QString many = root + QStringLiteral("many/");
        QDir().mkpath(many);
        // Half of them agree in their first 37 units, so their outputs need numbers.
        for (int i = 0; i < kPlanItems; ++i) {
            const QString name = i % 2 ? QStringLiteral("ambience_forest_night_loop_with_dist_%1.snr")
                                             .arg(i, 5, 10, QLatin1Char('0'))
                                       : QStringLiteral("r%1.sns").arg(i, 5, 10, QLatin1Char('0'));
            const int fd = ::open(EncodeFileName(many + name).constData(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        std::vector<double> plan, find, walk, planCpu;
        qsizetype planned = 0;
        for (int r = 0; r < kRounds; ++r) {
            QElapsedTimer clock;
            const double cpu0 = selfCpu();
            clock.start();
            TConvertPlan p;
            TPlanRequest request;
            request.Paths = { many };
            request.OutFolder = root + QStringLiteral("planned");
            request.Ext = QStringLiteral(".mp3");
            p.Build(request, nullptr);
            plan.push_back(double(clock.nsecsElapsed()) / 1e9);
            planCpu.push_back(selfCpu() - cpu0);
            // The walk alone, with the same criteria.
            clock.start();
            TkFindFile finder;
            finder.Criteria().Files().SetFileName(QStringLiteral("*.snr;*.sns"));
            finder.Criteria().Attributes().SetArchive(fsAnySet);
            finder.Criteria().Attributes().SetNormal(fsAnySet);
            finder.Criteria().Files().SetFolders({ many });
            qsizetype seen = 0;
            finder.OnFileMatch = [&seen](TkFindFile *, const TFileDetails &) { ++seen; };
            finder.Execute();
            walk.push_back(double(clock.nsecsElapsed()) / 1e9);
            planned = p.Items.size();
            makeFile(root + QStringLiteral("none"));
            find.push_back(spawnWithInput(
                { QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("find \"$0\" -name '*.snr' -o -name '*.sns' >/dev/null"), many },
                root + QStringLiteral("none")));
        }
        std::printf(
            "  %lld planned in %.3f s (goal <= 1 s) %s, CPU %.3f s; the walk alone %.3f s; find over the "
            "folder %.3f s, ratio %.2f\n",
            (long long)planned, median(plan), median(plan) <= 1.0 ? "ok" : "MISSED", median(planCpu),
            median(walk), median(find), median(plan) / median(find));
    }
    return 0;
}
