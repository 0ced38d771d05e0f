#pragma once
// Folder enumeration in the shape of FindFirstFileW/FindNextFileW: a listing read once with getdents64,
// names filtered by an enumeration mask, and a record with the platform's members filled (one statx) only
// for entries that passed the mask.
#include "FileAttributes.h"
#include "PlatformTypes.h"

#include <QString>
#include <QStringView>
#include <vector>

struct WIN32_FIND_DATAW {
    quint32 dwFileAttributes = 0;
    FILETIME ftCreationTime = 0;
    FILETIME ftLastAccessTime = 0;
    FILETIME ftLastWriteTime = 0;
    quint32 nFileSizeHigh = 0;
    quint32 nFileSizeLow = 0;
    char16_t cFileName[260] = {};
};

// The enumeration's own wildcard rules: case ignored, "*" any run, "?" exactly one character, and "*.*"
// every entry, names without a dot included. Not the search engine's filter matcher.
class TEnumMask
{
public:
    explicit TEnumMask(QStringView Mask = u"*.*");
    bool Matches(const char16_t *Name, int Length) const;
    bool Matches(QStringView Name) const
    {
        return Matches(reinterpret_cast<const char16_t *>(Name.utf16()), int(Name.size()));
    }
    bool MatchesAll() const { return fAll; }

private:
    std::vector<char16_t> fMask; // lower-cased
    bool fAll = false;
};

class TFolderReader
{
public:
    TFolderReader() = default;
    ~TFolderReader();
    TFolderReader(const TFolderReader &) = delete;
    TFolderReader &operator=(const TFolderReader &) = delete;

    // Reads the listing of Folder ("." and ".." included). False when the folder cannot be read.
    bool Open(const QString &Folder);
    void Close();
    bool IsOpen() const { return fFd >= 0; }
    int Count() const { return int(fEntries.size()); }

    // The entry's name as UTF-16 (not NUL-terminated) and its length.
    const char16_t *Name(int Index) const { return fWide.data() + fEntries[size_t(Index)].WideOffset; }
    int NameLength(int Index) const { return fEntries[size_t(Index)].WideLength; }
    bool IsDotOrDotDot(int Index) const;

    // A real folder (not a link to one), told by the listing's entry type without a stat when it can.
    bool IsFolder(int Index);
    // Fills the record for the entry; false when it has vanished since the listing was read.
    bool Fill(int Index, WIN32_FIND_DATAW &Data);

    // FindFirstFileW/FindNextFileW over the listing read by Open.
    bool FindFirst(const TEnumMask &Mask, WIN32_FIND_DATAW &Data);
    bool FindNext(WIN32_FIND_DATAW &Data);

private:
    struct Entry {
        quint32 RawOffset; // NUL-terminated name in fRaw
        quint32 WideOffset; // name in fWide
        quint16 WideLength;
        quint8 Type; // d_type
    };
    int fFd = -1;
    std::vector<char> fRaw;
    std::vector<char16_t> fWide;
    std::vector<Entry> fEntries;
    const TEnumMask *fMask = nullptr;
    int fCursor = 0;
};
