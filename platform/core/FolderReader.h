#pragma once
// Folder enumeration in the shape of FindFirstFileW/FindNextFileW: a listing read once with getdents64,
// names filtered by an enumeration mask, and a record with the platform's members filled (one statx) only
// for entries that passed the mask.
#include "FileAttributes.h"
#include "PlatformTypes.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

struct stat;

struct WIN32_FIND_DATAW {
    quint32 dwFileAttributes = 0;
    FILETIME ftCreationTime = 0;
    FILETIME ftLastAccessTime = 0;
    FILETIME ftLastWriteTime = 0;
    quint32 nFileSizeHigh = 0;
    quint32 nFileSizeLow = 0;
    char16_t cFileName[260] = {};
};

// The enumeration's own wildcard rules (not the search engine's filter matcher). The mask is first
// rewritten as the platform does: "*.*" becomes "*"; every "?" a DOS_QM; a "*" followed by "." a DOS_STAR;
// a "." followed by "?" or "*", or ending the mask, a DOS_DOT. Then a DOS_QM matches one character, but
// nothing at a "." of the name or at its end; a DOS_STAR any run that does not take the name's last ".";
// a DOS_DOT a "." or nothing at the end; "*" any run; other characters match without regard to case.
// Matching runs all mask positions side by side: time grows with name length times mask length, never
// exponentially.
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
    enum Kind : quint8 { Literal, Star, DosStar, DosQm, DosDot };
    struct Token {
        char16_t Char; // lower-cased, for Literal
        Kind What;
    };
    bool MatchesGeneral(const char16_t *Name, int Length) const;
    std::vector<Token> fTokens;
    // "*" or DOS_STAR then literals only ("*.snr"): a match is a name ending in these, lower-cased.
    std::vector<char16_t> fSuffix;
    bool fSuffixOnly = false;
    bool fAll = false;
};

// Who a folder is: what its parent's listing saw, checked again once it is opened.
struct TFolderId {
    quint64 Device = 0;
    quint64 Inode = 0;
    // Set when Inode is the listing's own word (d_ino), not a stat of the entry: the parent's identity,
    // which a folder mounted over the entry (whose listing shows the folder below the mount) must have as
    // its "..".
    quint64 ParentDevice = 0;
    quint64 ParentInode = 0;
    bool operator==(const TFolderId &Other) const { return Device == Other.Device && Inode == Other.Inode; }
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
    // The same for a subfolder met in a parent's listing: its last component is not followed if it has
    // become a link, and it must still be the folder the listing gave; otherwise it counts as vanished.
    bool Open(const QString &Folder, const TFolderId &Expected);
    // Closes the descriptor but keeps the listing: names stay readable, Fill and SubfolderId no longer
    // work. A walk releases each folder before it descends, so its depth costs no descriptors.
    void Release();
    void Close();
    bool IsOpen() const { return fFd >= 0; }
    // Why the last Open failed: the system's error number, or 0 when the folder had merely vanished (gone,
    // no longer a folder, or swapped for another one since its parent was listed).
    int LastError() const { return fLastError; }
    int Count() const { return int(fEntries.size()); }

    // The entry's name as the system gives it, NUL-terminated.
    const char *RawName(int Index) const { return fListing.get() + fEntries[size_t(Index)].RawOffset; }
    // The entry's name as UTF-16 (not NUL-terminated) and its length.
    const char16_t *Name(int Index) const { return fWide.get() + fEntries[size_t(Index)].WideOffset; }
    int NameLength(int Index) const { return fEntries[size_t(Index)].WideLength; }
    bool IsDotOrDotDot(int Index) const;

    // A real folder (not a link to one), told by the listing's entry type without a stat when it can.
    bool IsFolder(int Index);
    // A real folder (not a link to one) and who it is; false for anything else or a vanished entry.
    bool SubfolderId(int Index, TFolderId &Id);
    // The listing's own word on the entry: its d_type (DT_REG, DT_DIR, DT_LNK, ... or DT_UNKNOWN) and d_ino.
    quint8 Type(int Index) const { return fEntries[size_t(Index)].Type; }
    quint64 Inode(int Index) const { return fEntries[size_t(Index)].Ino; }
    // Who the open folder is.
    bool FolderIdentity(TFolderId &Id);
    // stat of the entry, the link itself or (Follow) what it leads to; false when that fails.
    bool StatEntry(int Index, bool Follow, struct stat &St) const;
    // Fills the record for the entry; false when it has vanished since the listing was read.
    bool Fill(int Index, WIN32_FIND_DATAW &Data);

    // FindFirstFileW/FindNextFileW over the listing read by Open.
    bool FindFirst(const TEnumMask &Mask, WIN32_FIND_DATAW &Data);
    bool FindNext(WIN32_FIND_DATAW &Data);

private:
    bool ReadListing();
    bool CheckIdentity(const TFolderId &Expected);
    struct Entry {
        quint32 RawOffset; // NUL-terminated name in fListing
        quint32 WideOffset; // name in fWide
        quint16 WideLength;
        quint8 Type; // d_type
        quint64 Ino; // d_ino
    };
    int fFd = -1;
    int fLastError = 0;
    // Who the open folder is, once known; and whether its listing's inode numbers are those a stat gives
    // (its "." entry says so), so that a subfolder's identity needs no stat of its own.
    bool fKnown = false;
    bool fListingInodesTrusted = false;
    quint64 fDevice = 0, fInode = 0, fDotIno = 0;
    std::unique_ptr<char[]> fListing; // the getdents64 records, kept: their names are handed to the system
    std::unique_ptr<char16_t[]> fWide; // left uninitialised: the names are decoded into it
    std::vector<Entry> fEntries;
    const TEnumMask *fMask = nullptr;
    int fCursor = 0;
};
