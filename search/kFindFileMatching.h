#pragma once
// Character-level work of the search engine: the filter wildcard matcher, the content scanners and the
// conversion of file times. No state between calls: any thread may use them, several at once.
#include "PlatformTypes.h"

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <memory>
#include <stdexcept>

enum TContentSearchOption { csoCaseSensitive, csoWholeWord, csoNegate };

// A set of TContentSearchOption.
class TContentSearchOptions
{
public:
    constexpr TContentSearchOptions() = default;
    constexpr TContentSearchOptions(std::initializer_list<TContentSearchOption> Options)
    {
        for (auto o : Options)
            fBits |= quint8(1u << o);
    }
    constexpr bool Contains(TContentSearchOption o) const { return fBits & (1u << o); }
    constexpr void Include(TContentSearchOption o) { fBits |= quint8(1u << o); }
    constexpr void Exclude(TContentSearchOption o) { fBits &= quint8(~(1u << o)); }
    constexpr bool operator==(const TContentSearchOptions &) const = default;

private:
    quint8 fBits = 0;
};

// The content phrase in the three encodings the scanners look for.
struct TStringVariants {
    QByteArray Ansi; // Windows-1252; characters it lacks become '?'
    QString Unicode;
    QByteArray Utf8;
};

// Raised when a file cannot be opened or read for a content scan.
class EContentScanError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Byte and UTF-16 unit tables: identity, lower case, and "neither letter nor digit". The byte tables are
// filled at start-up; the UTF-16 ones by the first call of BuildCharTables (any thread; later calls return at
// once), which the mask matcher and the Unicode scanners make: call it before reading them directly.
extern quint8 ByteExactMap[256];
extern quint8 ByteLowerMap[256];
extern bool ByteDelimiter[256];
extern quint16 WideExactMap[65536];
extern quint16 WideLowerMap[65536];
extern bool WideDelimiter[65536];
void BuildCharTables();

// "*" any run, "?" one character (none after a "*", and none once the text has ended), any other
// character compared without regard to case. The texts end at their first NUL.
bool TextMatchesMask(const QChar *Text, const QChar *Mask);
bool TextMatchesMask(const QString &Text, const QString &Mask);

void MakePhraseVariants(const QString &Phrase, TStringVariants &Variants);

// A file opened for reading only; closed when the object goes.
class TFileReadStream
{
public:
    explicit TFileReadStream(const QString &FileName);
    ~TFileReadStream();
    TFileReadStream(const TFileReadStream &) = delete;
    TFileReadStream &operator=(const TFileReadStream &) = delete;
    // Up to Count bytes; 0 at the end of the file; raises on a failed read.
    qint64 Read(void *Buffer, qint64 Count);
    // Moves the position by Delta bytes from where it is.
    void Seek(qint64 Delta);
    // The file's first bytes, up to Count, read once and kept: the reads that follow take what they can
    // from them. The position does not move.
    qint64 Peek(const unsigned char *&Data, qint64 Count);
    // The size the file had when it was opened.
    qint64 Size() const { return fSize; }
    // Tells the system the file will be read through once: larger read-ahead.
    void AdviseSequential();

private:
    int fFd = -1;
    qint64 fPos = 0;
    qint64 fSize = 0;
    // A read came back short at the size the file had: the end, without asking the system again.
    bool fEnded = false;
    std::unique_ptr<unsigned char[]> fHead;
    qint64 fHeadLength = 0;
};

// The byte-order mark picks the scanner: FF FE or FE FF UTF-16, EF BB BF UTF-8, anything else single-byte.
// Raises EContentScanError when the file cannot be opened or read.
bool ScanFileForPhrase(
    const QString &FileName, const TStringVariants &Variants, TContentSearchOptions Options);

// Scan the rest of the stream for the phrase (Count > 0); the first occurrence ends the scan.
bool ScanAnsi(TFileReadStream &Stream, const char *Phrase, int Count, TContentSearchOptions Options);
bool ScanUtf16(TFileReadStream &Stream, const char16_t *Phrase, int Count, bool BigEndian,
    TContentSearchOptions Options);
bool ScanUtf8(TFileReadStream &Stream, const char *Phrase, int Count, TContentSearchOptions Options);

// For tests: candidates found by the plain loop (0), 16-byte vectors (1), or 32-byte (2) or 64-byte vectors
// (3, the default) where the processor has them (else the widest it has).
void SetScanVectorLevel(int Level);

// A UTC file time as a local TDateTime, to the millisecond.
TDateTime FileTimeToLocalDateTime(FILETIME FileTime);
