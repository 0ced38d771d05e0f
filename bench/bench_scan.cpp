// Content scan speed: ScanFileForPhrase on large files in the page cache that do not hold the phrase, against
// GNU grep on the same file (case-sensitive: LC_ALL=C grep -F -q; ignoring case: grep -F -i -q) and against
// dd reading the file in the scanner's own block size (the read floor); and a UTF-16 file of the same text
// against the single-byte file. Besides ordinary text, two files where the phrase's first byte is everywhere.
// Against a peer, both sides are whole processes started afresh (ours is bench_walk scan: the engine and
// QtCore, nothing of the window). Each comparison runs its two sides in turn, the side that goes first
// alternating, several rounds, and prints medians of wall and CPU time with their spread (lowest ..
// highest): the machine is shared. The files live in a temporary folder of their own.
#include "kFindFileMatching.h"
#include "tools/BenchRounds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <vector>

namespace
{

QString Folder;
constexpr qint64 TextBytes = 256LL << 20;
constexpr qint64 LinesBytes = 200LL << 20;

// Words of ordinary text; the phrase's last word never occurs.
QByteArray MakeText()
{
    const char *words[] = { "the", "sound", "of", "a", "distant", "river", "under", "quiet", "night", "with",
        "music", "and", "voices", "along", "valley", "vertical", "game", "audio", "stream", "packet", "layer",
        "decode", "Palvex", "RESOURCE", "zone", "quant", "veil", "alpha", "north", "wave", "mp3", "1987" };
    QRandomGenerator rng(7);
    QByteArray text;
    text.reserve(TextBytes + 64);
    while (text.size() < TextBytes) {
        text += words[rng.bounded(32)];
        text += rng.bounded(12) == 0 ? '\n' : ' ';
    }
    return text;
}

// Lines of "a", 0 to 100 of them each: the phrase "aab" begins everywhere and never ends.
QByteArray MakeLinesOfA()
{
    QRandomGenerator rng(11);
    QByteArray text;
    text.reserve(LinesBytes + 128);
    while (text.size() < LinesBytes) {
        text.append(qsizetype(rng.bounded(101)), 'a');
        text += '\n';
    }
    return text;
}

// Lines of "e e ee eee e": the phrase "e ex" begins at every second byte.
QByteArray MakeLinesOfE()
{
    const QByteArray line("e e ee eee e\n");
    QByteArray text;
    text.reserve(LinesBytes + line.size());
    while (text.size() < LinesBytes)
        text += line;
    return text;
}

void WriteFile(const QString &Path, const QByteArray &Head, const QByteArray &Body)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Head) != Head.size()
        || f.write(Body) != Body.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(Path));
        std::exit(1);
    }
}

// A program run to its end, its output going nowhere, in the C locale.
bench::TRun RunProgram(const std::vector<QByteArray> &Args)
{
    std::vector<std::string> args;
    for (const QByteArray &a : Args)
        args.push_back(a.toStdString());
    const bench::TRun r = bench::Run(args, "/dev/null", { "LC_ALL=C", "PATH=/usr/bin:/bin" });
    if (r.Status < 0) {
        std::fprintf(stderr, "%s did not end normally\n", Args[0].constData());
        std::exit(1);
    }
    return r;
}

// In this process: wall time only (CPU is given the same figure).
bench::TRun TimeScan(const QString &Path, const TStringVariants &V, TContentSearchOptions O)
{
    QElapsedTimer clock;
    clock.start();
    const bool found = ScanFileForPhrase(Path, V, O);
    const double s = double(clock.nsecsElapsed()) / 1e9;
    if (found) {
        std::fprintf(stderr, "the phrase was found: the benchmark's file is wrong\n");
        std::exit(1);
    }
    return { s, s, 0, 0 };
}


// The scan as its own process: bench_walk scan PATH PHRASE (cs|ci).
bench::TRun RunScan(const QString &Path, const QByteArray &Phrase, bool CaseSensitive)
{
    return RunProgram({ BENCH_WALK, "scan", QFile::encodeName(Path), Phrase, CaseSensitive ? "cs" : "ci" });
}

int Rounds = 9;

struct TTimes {
    double Ours, Peer; // medians of wall time, ms
    double Ratio; // median of the ratios of the runs made side by side
    double CpuRatio; // the same for CPU time
    double OursLow, OursHigh, PeerLow, PeerHigh;
};

// Both sides run alternately (the side that goes first alternates too), so that a change in the machine's
// load falls on both.
TTimes Compare(const std::function<bench::TRun()> &Ours, const std::function<bench::TRun()> &Peer)
{
    Ours();
    Peer(); // warm-up
    std::vector<double> a, b, r, c;
    for (int i = 0; i < Rounds; ++i) {
        bench::TRun x, y;
        if (i % 2) {
            y = Peer();
            x = Ours();
        } else {
            x = Ours();
            y = Peer();
        }
        a.push_back(x.Wall * 1e3);
        b.push_back(y.Wall * 1e3);
        r.push_back(x.Wall / y.Wall);
        c.push_back(x.Cpu / std::max(y.Cpu, 1e-6));
    }
    const bench::TSpread sa = bench::Spread(a), sb = bench::Spread(b);
    return { sa.Median, sb.Median, bench::Spread(r).Median, bench::Spread(c).Median, sa.Low, sa.High, sb.Low,
        sb.High };
}

bool AllMet = true;

void Report(const char *What, const TTimes &T, const char *PeerName, double Goal)
{
    const bool met = T.Ratio <= Goal;
    AllMet = AllMet && met;
    std::printf("  %-34s ours %7.1f ms (%.1f .. %.1f)   %-22s %7.1f ms (%.1f .. %.1f)   ratio %.2f, CPU %.2f "
                "(goal <= %.1f)%s\n",
        What, T.Ours, T.OursLow, T.OursHigh, PeerName, T.Peer, T.PeerLow, T.PeerHigh, T.Ratio, T.CpuRatio,
        Goal, met ? "" : "  NOT MET");
}

// One file against grep in both case modes.
void AgainstGrep(const char *Title, const QString &Path, const QByteArray &Phrase)
{
    TStringVariants v;
    MakePhraseVariants(QString::fromLatin1(Phrase), v);
    const QByteArray path = QFile::encodeName(Path);
    const double mb = double(QFile(Path).size()) / (1 << 20);
    std::printf("%s (%.0f MiB), phrase \"%s\"\n", Title, mb, Phrase.constData());
    Report("case-sensitive",
        Compare([&] { return RunScan(Path, Phrase, true); },
            [&] {
                return RunProgram({ "grep", "-F", "-q", Phrase, path });
            }),
        "LC_ALL=C grep -F -q", 1.0);
    Report("ignoring case",
        Compare([&] { return RunScan(Path, Phrase, false); },
            [&] {
                return RunProgram({ "grep", "-F", "-i", "-q", Phrase, path });
            }),
        "LC_ALL=C grep -F -i -q", 1.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1)
        Rounds = std::max(1, std::atoi(argv[1]));
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    Folder = tmp.path();
    const QString ansi = Folder + QStringLiteral("/text.txt");
    const QString utf16 = Folder + QStringLiteral("/text-utf16.txt");
    const QString linesA = Folder + QStringLiteral("/lines-a.txt");
    const QString linesE = Folder + QStringLiteral("/lines-e.txt");
    {
        const QByteArray text = MakeText();
        WriteFile(ansi, QByteArray(), text);
        QByteArray wide(text.size() * 2, '\0');
        for (qsizetype i = 0; i < text.size(); ++i)
            wide[2 * i] = text[i];
        WriteFile(utf16, QByteArray("\xFF\xFE", 2), wide);
    }
    WriteFile(linesA, QByteArray(), MakeLinesOfA());
    WriteFile(linesE, QByteArray(), MakeLinesOfE());
    std::printf(
        "Page cache warm; %d rounds, the two sides of each comparison in turn; times are medians, ratios the "
        "median of the rounds' ratios\n\n",
        Rounds);

    const QByteArray phrase = "vertical zebra";
    AgainstGrep("Ordinary text", ansi, phrase);
    TStringVariants v;
    MakePhraseVariants(QString::fromLatin1(phrase), v);
    const QByteArray path = QFile::encodeName(ansi);
    Report("case-sensitive, against the read",
        Compare([&] { return RunScan(ansi, phrase, true); },
            [&] {
                return RunProgram({ "dd", "if=" + path, "of=/dev/null", "bs=61440" });
            }),
        "dd bs=61440", 1.3);
    const TTimes whole
        = Compare([&] { return TimeScan(ansi, v, { csoWholeWord }); }, [&] { return TimeScan(ansi, v, {}); });
    std::printf(
        "  whole word, ignoring case %8.1f ms (%.2f x without whole word)\n", whole.Ours, whole.Ratio);
    const TTimes wideCs = Compare([&] { return TimeScan(utf16, v, { csoCaseSensitive }); },
        [&] { return TimeScan(ansi, v, { csoCaseSensitive }); });
    const TTimes wideCi
        = Compare([&] { return TimeScan(utf16, v, {}); }, [&] { return TimeScan(ansi, v, {}); });
    std::printf(
        "  UTF-16 file of the same text (twice the bytes): case-sensitive %.1f ms, ignoring case %.1f ms\n",
        wideCs.Ours, wideCi.Ours);
    std::printf("  UTF-16 / single-byte time for the same text: case-sensitive %.2f, ignoring case %.2f "
                "(goal <= 2.0)\n",
        wideCs.Ratio, wideCi.Ratio);
    std::printf("  single-byte / UTF-16 speed in MiB/s of file: case-sensitive %.2f, ignoring case %.2f "
                "(goal <= 2.0)\n\n",
        2 / wideCs.Ratio, 2 / wideCi.Ratio);
    AllMet = AllMet && wideCs.Ratio <= 2.0 && wideCi.Ratio <= 2.0;

    AgainstGrep("Lines of \"a\"", linesA, "aab");
    std::printf("\n");
    AgainstGrep("Lines of \"e e ee eee e\"", linesE, "e ex");
    std::printf("\n%s\n", AllMet ? "All goals met." : "Some goals NOT MET.");

    for (const QString &f : { ansi, utf16, linesA, linesE })
        QFile::remove(f);
    return 0;
}
