#pragma once
// Which files a set of paths means, and what a batch conversion will do with them.
// A file given by name is taken whatever its extension; a folder gives its "*.snr" and "*.sns" files (the
// window's masks and case rules: regular files or links to them, hidden names left out), and with Recursive
// those of its sub-folders too (hidden ones and links to folders left out), whose structure is then mirrored
// below the output folder. Each file is taken once, by identity, whatever spelling reached it. Paths go to
// the system by their bytes.
#include "LargeBlocks.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Who a file is: its device and inode.
struct TFileId {
    quint64 Device = 0;
    quint64 Inode = 0;
    bool operator==(const TFileId &) const = default;
};
inline size_t qHash(const TFileId &Id, size_t Seed = 0)
{
    return qHashMulti(Seed, Id.Device, Id.Inode);
}

struct TResourceSearch {
    QStringList Paths; // files and folders, as given
    bool Recursive = false;
    // A folder of a walk that exists but cannot be read; the rest goes on.
    std::function<void(const QString &Folder, int Error)> OnFolderError;
    // Asked between folders and every few thousand files: true ends the search early.
    std::function<bool()> StopAsked;
};

// The resources found under paths. Kept compact for hundreds of thousands of them: the names share a few
// large buffers, and each folder's text is held once.
class TResourceList
{
public:
    TResourceList();
    ~TResourceList();
    TResourceList(const TResourceList &) = delete;
    TResourceList &operator=(const TResourceList &) = delete;

    // Adds the resources of the paths that are not listed yet (the first spelling that reaches a file keeps
    // it). What one given folder yields comes sorted by folder, then by name (UTF-16 units). A path that is
    // missing, or neither a folder nor a regular file (a FIFO, a device), is passed over without being
    // opened. False when StopAsked ended the search; what was found until then stays listed.
    bool Add(const TResourceSearch &Search);
    void Clear();

    int Count() const { return int(fEntries.size()); }
    // The folder as spelled from the given path, ending with "/" (empty for a bare file name), then the name.
    QString Path(int Index) const;
    QStringView Name(int Index) const;
    const QString &Folder(int Index) const { return fFolders[fEntries[size_t(Index)].Folder].Path; }
    // The part of the folder below the given folder ("sub/deeper/"); empty for what lies in a given folder
    // itself, for a file given by name, and always without recursion.
    QStringView Sub(int Index) const { return SubOfFolder(int(fEntries[size_t(Index)].Folder)); }
    TFileId Id(int Index) const { return IdOf(fEntries[size_t(Index)]); }
    bool Contains(const TFileId &Id) const;

    // The folders the resources lie in, each once per given path that reached it.
    int FolderCount() const { return int(fFolders.size()); }
    int FolderOf(int Index) const { return int(fEntries[size_t(Index)].Folder); }
    QStringView SubOfFolder(int Folder) const;

    // The given paths that do not exist, and those that exist but are neither a folder nor a regular file
    // (links followed); one look at each.
    struct TPathCheck {
        QStringList Missing;
        QStringList Special;
    };
    static TPathCheck CheckPaths(const QStringList &Paths);
    static QStringList MissingPaths(const QStringList &Paths) { return CheckPaths(Paths).Missing; }
    static QStringList SpecialPaths(const QStringList &Paths) { return CheckPaths(Paths).Special; }

private:
    struct TFolder {
        QString Path;
        int SubAt; // where the mirrored part starts in Path
    };
    // Packed: 20 bytes a resource, for hundreds of thousands of them.
    struct TEntry {
        quint32 InodeLow, InodeHigh;
        quint32 Folder;
        quint32 NameAt; // the chunk in the high bits, the unit in it in the low kChunkBits
        quint16 Length;
        quint16 Device; // in fDevices
    };
    static_assert(sizeof(TEntry) == 20);
    class TWalk;
    TEntry StoreName(QStringView Name, quint32 Folder, const TFileId &Id);
    TFileId IdOf(const TEntry &Entry) const;
    QStringView NameOf(const TEntry &Entry) const
    {
        return QStringView(
            fChunks[Entry.NameAt >> kChunkBits].Units + (Entry.NameAt & kChunkMask), Entry.Length);
    }
    // The resources seen, by identity: open addressing on their indexes (a free slot holds 0), so that the
    // set costs four bytes a slot and no copy of the identities.
    static quint64 HashOf(const TFileId &Id);
    static constexpr quint32 kIndexMask = (1u << 24) - 1;
    static constexpr size_t kTagLimit = kIndexMask; // slots, hence indexes, that leave room for a tag
    quint32 slotValue(quint32 Index, quint64 Hash) const
    {
        return (Index + 1) | (fTagged ? quint32(Hash >> 32) & ~kIndexMask : 0);
    }
    // Looks for Id; when it is not there, the result of FreeSlot(the free slot it would take, its hash).
    template <typename Free> bool Probe(const TFileId &Id, Free &&FreeSlot) const;
    void PrefetchSlot(const TEntry &Entry) const;
    // True when the identity of the entry at Index was not among those of the set; Index is then in it. The
    // set holds the entries before Index.
    bool Insert(quint32 Index);
    // Room in the set for Count identities, the set being those of the first Kept entries.
    void Reserve(size_t Count, size_t Kept);
    bool fTagged = false;

    // The names' buffers: a small one first, then blocks of huge-page size.
    static constexpr int kChunkBits = 20;
    static constexpr quint32 kChunkMask = (1u << kChunkBits) - 1;
    struct TChunk {
        char16_t *Units;
        quint32 Size;
    };
    void FreeChunks();

    std::vector<TFolder> fFolders;
    std::vector<TEntry, TLargeBlockAllocator<TEntry>> fEntries;
    std::vector<TChunk> fChunks;
    quint32 fChunkUsed = 0;
    std::vector<quint64> fDevices;
    std::vector<quint32, TLargeBlockAllocator<quint32>> fSlots; // index + 1
};

struct TPlanRequest {
    QStringList Paths; // files and folders, as given
    bool Recursive = false;
    QString OutFolder; // as given; may be relative
    QString Ext; // ".mp3", ".wav" or ".flac"
    bool SkipExisting = false;
};

struct TPlanItem {
    QString Input; // the path handed to the decoder
    QString Output; // likewise
    bool Skipped = false; // its output exists and is not empty, and the request says to keep it
};

class TConvertPlan
{
public:
    // The given paths that do not exist (links followed).
    static QStringList MissingPaths(const QStringList &Paths) { return TResourceList::MissingPaths(Paths); }
    // Walks the paths; a folder that cannot be read is handed to OnFolderError and the rest goes on. An
    // output never takes the name of another output, nor of a file that is an input of the run (by identity,
    // whatever way the output folder is spelled). False when StopAsked turned true first: the plan is then
    // incomplete.
    bool Build(const TPlanRequest &Request,
        const std::function<void(const QString &Folder, int Error)> &OnFolderError,
        const std::function<bool()> &StopAsked = nullptr);

    int Count() const { return fResources.Count(); }
    QString Input(int Index) const { return fResources.Path(Index); }
    QString Output(int Index) const;
    // The same appended to Out, for listings of many items.
    void AppendInput(std::u16string &Out, int Index) const;
    void AppendOutput(std::u16string &Out, int Index) const;
    // "input -> output" as a listing shows them, each made printable, appended to Out.
    void AppendShownPair(std::u16string &Out, int Index) const;
    bool Skipped(int Index) const { return fSkipped[size_t(Index)]; }
    TPlanItem Item(int Index) const { return { Input(Index), Output(Index), Skipped(Index) }; }
    const TResourceList &Resources() const { return fResources; }

    // The distinct folders the outputs go to, the output folder first.
    QStringList OutputFolders;

private:
    int OutFolderOf(int Index) const { return fOutFolder[size_t(fResources.FolderOf(Index))]; }
    // The output's path in its parts, each handed to Take: its folder, base name, " (k)" when numbered and
    // extension.
    template <typename Part> void OutputParts(int Index, Part &&Take) const;
    TResourceList fResources;
    QString fExt;
    std::vector<int> fOutFolder; // per resource folder
    std::vector<quint32, TLargeBlockAllocator<quint32>> fNumber; // per item: the k of " (k)", 0 for none
    std::vector<bool> fSkipped;
};

// Path with a trailing "/" (an empty path stays empty).
QString WithSlash(const QString &Path);
// Creates the folder with its missing parents, by its bytes; true when it is there afterwards, else errno
// tells why.
bool MakeFolder(const QString &Path);
// Links followed.
bool IsFolder(const QString &Path);
