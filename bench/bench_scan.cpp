// Content scan speed: ScanFileForPhrase on a large file in the page cache that does not hold the phrase,
// against GNU grep on the same file (case-sensitive: LC_ALL=C grep -F -q; ignoring case: grep -F -i -q), and
// a UTF-16 file of the same text against the single-byte file.
#include "kFindFileMatching.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace
{

const QString Folder = QStringLiteral("/tmp/palvex-bench-scan");
constexpr qint64 TextBytes = 256LL << 20;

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

void WriteFile(const QString &Path, const QByteArray &Head, const QByteArray &Body)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Head) != Head.size()
        || f.write(Body) != Body.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(Path));
        std::exit(1);
    }
}

double RunProgram(const std::vector<const char *> &Args)
{
    QElapsedTimer clock;
    clock.start();
    pid_t pid;
    std::vector<char *> argv;
    for (const char *a : Args)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    std::vector<char *> env { const_cast<char *>("LC_ALL=C"), nullptr };
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) {
        std::perror("posix_spawnp");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return double(clock.nsecsElapsed()) / 1e6;
}

template <typename F> double Best(int Runs, F &&f)
{
    double best = 1e18;
    for (int i = 0; i < Runs; ++i)
        best = std::min(best, f());
    return best;
}

double TimeScan(const QString &Path, const TStringVariants &V, TContentSearchOptions O)
{
    QElapsedTimer clock;
    clock.start();
    const bool found = ScanFileForPhrase(Path, V, O);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (found) {
        std::fprintf(stderr, "the phrase was found: the benchmark's file is wrong\n");
        std::exit(1);
    }
    return ms;
}

} // namespace

int main()
{
    QDir().mkpath(Folder);
    const QString ansi = Folder + QStringLiteral("/text.txt");
    const QString utf16 = Folder + QStringLiteral("/text-utf16.txt");
    const QByteArray text = MakeText();
    WriteFile(ansi, QByteArray(), text);
    {
        QByteArray wide(text.size() * 2, '\0');
        for (qsizetype i = 0; i < text.size(); ++i)
            wide[2 * i] = text[i];
        WriteFile(utf16, QByteArray("\xFF\xFE", 2), wide);
    }
    const QByteArray phraseBytes = "vertical zebra";
    TStringVariants v;
    MakePhraseVariants(QString::fromLatin1(phraseBytes), v);
    const QByteArray path = QFile::encodeName(ansi);
    const int runs = 7;
    // Warm the page cache.
    TimeScan(ansi, v, { csoCaseSensitive });
    TimeScan(utf16, v, { csoCaseSensitive });
    RunProgram({ "grep", "-F", "-q", phraseBytes.constData(), path.constData() });

    const double grepCs = Best(runs, [&] {
        return RunProgram({ "grep", "-F", "-q", phraseBytes.constData(), path.constData() });
    });
    const double oursCs = Best(runs, [&] { return TimeScan(ansi, v, { csoCaseSensitive }); });
    const double grepCi = Best(runs, [&] {
        return RunProgram({ "grep", "-F", "-i", "-q", phraseBytes.constData(), path.constData() });
    });
    const double oursCi = Best(runs, [&] { return TimeScan(ansi, v, {}); });
    const double wideCs = Best(runs, [&] { return TimeScan(utf16, v, { csoCaseSensitive }); });
    const double wideCi = Best(runs, [&] { return TimeScan(utf16, v, {}); });
    const double wholeCi = Best(runs, [&] { return TimeScan(ansi, v, { csoWholeWord }); });

    const double mb = double(text.size()) / (1 << 20);
    std::printf("File: %.0f MiB of text without the phrase \"%s\" (page cache warm), best of %d runs\n", mb,
        phraseBytes.constData(), runs);
    std::printf(
        "  case-sensitive   ScanFileForPhrase %8.1f ms (%6.0f MiB/s)   LC_ALL=C grep -F -q    %8.1f ms"
        "   ratio %.2f (goal <= 1.0)\n",
        oursCs, mb / oursCs * 1000, grepCs, oursCs / grepCs);
    std::printf(
        "  ignoring case    ScanFileForPhrase %8.1f ms (%6.0f MiB/s)   LC_ALL=C grep -F -i -q %8.1f ms"
        "   ratio %.2f (goal <= 1.0)\n",
        oursCi, mb / oursCi * 1000, grepCi, oursCi / grepCi);
    std::printf("  whole word, ignoring case   %8.1f ms\n", wholeCi);
    std::printf(
        "  UTF-16 file of the same text (%.0f MiB): case-sensitive %8.1f ms, ignoring case %8.1f ms\n",
        mb * 2, wideCs, wideCi);
    std::printf("  UTF-16 / single-byte time for the same text: case-sensitive %.2f, ignoring case %.2f "
                "(goal <= 2.0)\n",
        wideCs / oursCs, wideCi / oursCi);
    std::printf("  single-byte / UTF-16 speed in MiB/s of file: case-sensitive %.2f, ignoring case %.2f "
                "(goal <= 2.0)\n",
        (mb / oursCs) / (2 * mb / wideCs), (mb / oursCi) / (2 * mb / wideCi));
    QFile::remove(ansi);
    QFile::remove(utf16);
    return 0;
}
