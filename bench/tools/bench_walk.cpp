// The search engine as a command of its own, for the benchmarks that time it as a whole process against
// find, bfs and grep: linked with the engine and QtCore only, so that what is timed is the engine and not
// the loading of the window's libraries.
//   bench_walk walk FOLDER              "*.snr;*.sns" below FOLDER; size, mtime and path of each, as find's
//                                       -printf '%s %T@ %p\n'
//   bench_walk content PHRASE FOLDER    every file below FOLDER holding PHRASE (case-sensitive), one path a
//                                       line, as grep -F -l -r
//   bench_walk scan FILE PHRASE cs|ci   exit status 1 when FILE holds PHRASE, else 0
#include "FileNames.h"
#include "kFindFile.h"
#include "kFindFileMatching.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstring>

namespace
{

// One buffered stdout write per 64 KiB.
struct TOut {
    char Buffer[1 << 16];
    size_t Used = 0;
    void Put(const char *Data, size_t Size)
    {
        if (Used + Size > sizeof Buffer)
            Flush();
        if (Size > sizeof Buffer) {
            std::fwrite(Data, 1, Size, stdout);
            return;
        }
        std::memcpy(Buffer + Used, Data, Size);
        Used += Size;
    }
    void Flush()
    {
        std::fwrite(Buffer, 1, Used, stdout);
        Used = 0;
    }
};

int walk(const char *Folder, const char *Phrase)
{
    static TOut out;
    TkFindFile finder;
    finder.Criteria().Files().SetLocation(QString::fromLocal8Bit(Folder));
    if (Phrase) {
        finder.Criteria().Files().SetFileName(QStringLiteral("*"));
        finder.Criteria().Content().SetPhrase(QString::fromLocal8Bit(Phrase));
        finder.Criteria().Content().SetOptions({ csoCaseSensitive });
    } else {
        finder.Criteria().Files().SetFileName(QStringLiteral("*.snr;*.sns"));
    }
    finder.OnFileMatch = [&](TkFindFile *, const TFileDetails &d) {
        const QByteArray path = EncodeFileName(QString(d.Location).append(d.Name));
        if (Phrase) {
            out.Put(path.constData(), size_t(path.size()));
            out.Put("\n", 1);
            return;
        }
        // Days since 1899-12-30 back to seconds since 1970, as find's %T@.
        char line[64];
        const int n = std::snprintf(
            line, sizeof line, "%lld %.10f ", (long long)d.Size, (d.ModifiedTime - 25569.0) * 86400.0);
        out.Put(line, size_t(n));
        out.Put(path.constData(), size_t(path.size()));
        out.Put("\n", 1);
    };
    finder.Execute();
    out.Flush();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "walk") == 0)
        return walk(argv[2], nullptr);
    if (argc == 4 && std::strcmp(argv[1], "content") == 0)
        return walk(argv[3], argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "scan") == 0) {
        TStringVariants v;
        MakePhraseVariants(QString::fromLatin1(argv[3]), v);
        TContentSearchOptions o;
        if (std::strcmp(argv[4], "cs") == 0)
            o = { csoCaseSensitive };
        try {
            return ScanFileForPhrase(QString::fromLocal8Bit(argv[2]), v, o) ? 1 : 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    }
    std::fprintf(stderr, "usage: bench_walk walk FOLDER | content PHRASE FOLDER | scan FILE PHRASE cs|ci\n");
    return 2;
}
