#include "ConvertPlan.h"

#include "ConvertNames.h"
#include "FileNames.h"
#include "FolderReader.h"
#include "ShownText.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

QString WithSlash(const QString &Path)
{
    return Path.isEmpty() || Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

bool IsFolder(const QString &Path)
{
    struct stat st;
    return ::stat(EncodeFileName(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const QString &Path)
{
    const QByteArray bytes = EncodeFileName(Path);
    for (qsizetype slash = bytes.indexOf('/', 1); slash >= 0; slash = bytes.indexOf('/', slash + 1))
        ::mkdir(bytes.left(slash).constData(), 0777);
    const int made = ::mkdir(bytes.constData(), 0777) == 0 ? 0 : errno;
    struct stat st;
    if (::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    // What went wrong with the folder itself, for the message.
    errno = made ? made : ENOTDIR;
    return false;
}

TResourceList::TPathCheck TResourceList::CheckPaths(const QStringList &Paths)
{
    TPathCheck check;
    for (const QString &p : Paths) {
        struct stat st;
        if (p.isEmpty() || ::stat(EncodeFileName(p).constData(), &st) != 0)
            check.Missing << p;
        else if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            check.Special << p;
    }
    return check;
}

namespace
{

// Units of the first name buffer and of the next ones; a name has at most 255 bytes, hence at most 255 units.
constexpr quint32 kFirstChunkUnits = 1u << 14;

// The walk asks whether to stop once per folder and once per this many entries.
constexpr int kStopCheckEvery = 4096;

// "*.snr" or "*.sns" whatever the case.
bool isResourceName(const char *Name)
{
    const size_t n = std::strlen(Name);
    if (n < 4 || Name[n - 4] != '.' || (Name[n - 3] | 0x20) != 's' || (Name[n - 2] | 0x20) != 'n')
        return false;
    const char last = char(Name[n - 1] | 0x20);
    return last == 'r' || last == 's';
}

// UTF-16 unit order, as QStringView's operator<, without its general comparison's cost per call.
bool unitsLess(QStringView A, QStringView B)
{
    const qsizetype n = std::min(A.size(), B.size());
    const char16_t *a = reinterpret_cast<const char16_t *>(A.utf16());
    const char16_t *b = reinterpret_cast<const char16_t *>(B.utf16());
    for (qsizetype k = 0; k < n; ++k)
        if (a[k] != b[k])
            return a[k] < b[k];
    return A.size() < B.size();
}

} // namespace

TResourceList::TResourceList() = default;
TResourceList::~TResourceList()
{
    FreeChunks();
}

void TResourceList::FreeChunks()
{
    for (const TChunk &c : fChunks)
        FreeBlock(c.Units, c.Size * sizeof(char16_t));
    fChunks.clear();
}

void TResourceList::Clear()
{
    fFolders.clear();
    fEntries.clear();
    FreeChunks();
    fChunkUsed = 0;
    fDevices.clear();
    fSlots.clear();
}

TFileId TResourceList::IdOf(const TEntry &Entry) const
{
    return { fDevices[Entry.Device], quint64(Entry.InodeHigh) << 32 | Entry.InodeLow };
}

QStringView TResourceList::Name(int Index) const
{
    return NameOf(fEntries[size_t(Index)]);
}

QString TResourceList::Path(int Index) const
{
    const QString &folder = Folder(Index);
    const QStringView name = Name(Index);
    QString path;
    path.reserve(folder.size() + name.size());
    return path.append(folder).append(name);
}

QStringView TResourceList::SubOfFolder(int Folder) const
{
    const TFolder &f = fFolders[size_t(Folder)];
    return QStringView(f.Path).mid(f.SubAt);
}

TResourceList::TEntry TResourceList::StoreName(QStringView Name, quint32 Folder, const TFileId &Id)
{
    const auto length = quint32(std::min<qsizetype>(Name.size(), 0xFFFF));
    if (fChunks.empty() || fChunkUsed + length > fChunks.back().Size) {
        if (fChunks.size() > (0xFFFFFFFFu >> kChunkBits))
            throw std::length_error("too many names");
        const quint32 size = std::max(fChunks.empty() ? kFirstChunkUnits : kChunkMask + 1, length);
        auto *units = static_cast<char16_t *>(AllocateBlock(size * sizeof(char16_t)));
        if (!units)
            throw std::bad_alloc();
        fChunks.push_back({ units, size });
        fChunkUsed = 0;
    }
    char16_t *at = fChunks.back().Units + fChunkUsed;
    std::copy_n(reinterpret_cast<const char16_t *>(Name.utf16()), length, at);
    // Files of one walk mostly share a device: the last one is looked at first.
    size_t device = fDevices.size();
    if (!fDevices.empty() && fDevices.back() == Id.Device)
        device = fDevices.size() - 1;
    else
        device = size_t(std::find(fDevices.begin(), fDevices.end(), Id.Device) - fDevices.begin());
    if (device == fDevices.size())
        fDevices.push_back(Id.Device);
    const TEntry e { quint32(Id.Inode), quint32(Id.Inode >> 32), Folder,
        quint32(fChunks.size() - 1) << kChunkBits | fChunkUsed, quint16(length), quint16(device) };
    fChunkUsed += length;
    return e;
}

quint64 TResourceList::HashOf(const TFileId &Id)
{
    quint64 h
        = Id.Inode * 0x9E3779B97F4A7C15ull ^ (Id.Device + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull;
    return h ^ h >> 29;
}

void TResourceList::Reserve(size_t Count, size_t Kept)
{
    // Half full at most: the probes stay short, at four bytes a slot.
    if (Count * 2 <= fSlots.size())
        return;
    size_t size = std::max<size_t>(64, fSlots.size());
    while (size < Count * 2)
        size *= 2;
    fSlots.clear();
    fSlots.shrink_to_fit();
    fSlots.assign(size, 0);
    // A slot holds the entry's index + 1 and, while the indexes leave room, the top bits of its identity's
    // hash: most probes then tell identities apart without reading the entries.
    fTagged = size <= kTagLimit;
    // Rebuilt from the entries in their order: the set is their first Kept, all distinct.
    const size_t mask = size - 1;
    for (size_t i = 0; i < Kept; ++i) {
        const quint64 h = HashOf(IdOf(fEntries[i]));
        for (size_t s = size_t(h) & mask;; s = (s + 1) & mask)
            if (fSlots[s] == 0) {
                fSlots[s] = slotValue(quint32(i), h);
                break;
            }
    }
}

template <typename Same> bool TResourceList::Probe(const TFileId &Id, Same &&FreeSlot) const
{
    const quint64 h = HashOf(Id);
    const quint32 tag = fTagged ? quint32(h >> 32) & ~kIndexMask : 0;
    const size_t mask = fSlots.size() - 1;
    for (size_t s = size_t(h) & mask;; s = (s + 1) & mask) {
        const quint32 slot = fSlots[s];
        if (slot == 0)
            return FreeSlot(s, h);
        if (fTagged) {
            if ((slot & ~kIndexMask) == tag && IdOf(fEntries[(slot & kIndexMask) - 1]) == Id)
                return false;
        } else if (IdOf(fEntries[slot - 1]) == Id) {
            return false;
        }
    }
}

void TResourceList::PrefetchSlot(const TEntry &Entry) const
{
    __builtin_prefetch(&fSlots[size_t(HashOf(IdOf(Entry))) & (fSlots.size() - 1)]);
}

bool TResourceList::Insert(quint32 Index)
{
    Reserve(size_t(Index) + 1, Index);
    return Probe(IdOf(fEntries[Index]), [&](size_t Slot, quint64 Hash) {
        fSlots[Slot] = slotValue(Index, Hash);
        return true;
    });
}

bool TResourceList::Contains(const TFileId &Id) const
{
    return !fSlots.empty() && !Probe(Id, [](size_t, quint64) { return true; });
}

// One given folder: its resources, gathered in the order of their paths before any of them is kept, so
// that which spelling of a file is kept does not depend on the order of the listings.
class TResourceList::TWalk
{
public:
    TWalk(TResourceList &List, const TResourceSearch &Search)
        : fList(List)
        , fSearch(Search)
    {
    }

    // False when stopped. With Opened, Top is tried as a folder: whether it could be read is told there,
    // and nothing is reported when it could not.
    bool Run(const QString &Top, bool *Opened = nullptr)
    {
        fFirstEntry = fList.fEntries.size();
        fSubAt = int(Top.size());
        fTopOpened = Opened;
        const bool done = Folder(Top, nullptr);
        keep();
        return done;
    }

private:
    bool stopAsked() const { return fSearch.StopAsked && fSearch.StopAsked(); }

    bool Folder(const QString &Path, const TFolderId *Expected)
    {
        if (stopAsked())
            return false;
        TFolderReader reader;
        const bool opened = Expected ? reader.Open(Path, *Expected) : reader.Open(Path);
        if (bool *top = std::exchange(fTopOpened, nullptr)) {
            *top = opened;
            if (!opened)
                return true;
        }
        if (!opened) {
            if (reader.LastError() != 0 && fSearch.OnFolderError)
                fSearch.OnFolderError(Path, reader.LastError());
            return true;
        }
        TFolderId self;
        reader.FolderIdentity(self);
        qint64 folder = -1;
        const size_t blockStart = fList.fEntries.size();
        std::vector<std::pair<int, TFolderId>> subfolders;
        for (int i = 0; i < reader.Count(); ++i) {
            if (i % kStopCheckEvery == kStopCheckEvery - 1 && stopAsked())
                return false;
            const char *raw = reader.RawName(i);
            // Hidden, and "." and "..".
            if (raw[0] == '.' || raw[0] == 0)
                continue;
            const quint8 type = reader.Type(i);
            if (fSearch.Recursive && (type == DT_DIR || type == DT_UNKNOWN)) {
                TFolderId id;
                if (reader.SubfolderId(i, id)) {
                    subfolders.emplace_back(i, id);
                    continue;
                }
            }
            // The masks' test on the name's bytes: no other character lower-cases to an ASCII letter of
            // theirs, and a byte that is not UTF-8 never decodes to one.
            if (type == DT_DIR || !isResourceName(raw))
                continue;
            TFileId id;
            if (type == DT_REG) {
                id = { self.Device, reader.Inode(i) };
            } else if (type == DT_LNK || type == DT_UNKNOWN) {
                struct stat st;
                if (!reader.StatEntry(i, true, st) || !S_ISREG(st.st_mode))
                    continue;
                id = { quint64(st.st_dev), quint64(st.st_ino) };
            } else {
                continue;
            }
            if (folder < 0) {
                folder = qint64(fList.fFolders.size());
                fList.fFolders.push_back({ Path, fSubAt });
            }
            fList.fEntries.push_back(
                fList.StoreName(QStringView(reader.Name(i), reader.NameLength(i)), quint32(folder), id));
        }
        // The descent holds no descriptor of this folder.
        reader.Release();
        // By name here, and the sub-folders by name with their "/", depth first: the walk then gives the
        // folders in the order of their paths without a sort of the whole tree.
        auto &entries = fList.fEntries;
        std::sort(entries.begin() + qsizetype(blockStart), entries.end(),
            [&](const TEntry &a, const TEntry &b) { return unitsLess(name(a), name(b)); });
        // A name with its "/": "a" comes after "a b" and "a-b", as their paths do.
        auto slashed = [&](int i, qsizetype k) {
            return k < reader.NameLength(i) ? reader.Name(i)[k] : k == reader.NameLength(i) ? u'/' : u'\0';
        };
        std::sort(subfolders.begin(), subfolders.end(), [&](const auto &a, const auto &b) {
            const qsizetype n = std::min(reader.NameLength(a.first), reader.NameLength(b.first)) + 1;
            for (qsizetype k = 0; k < n; ++k)
                if (slashed(a.first, k) != slashed(b.first, k))
                    return slashed(a.first, k) < slashed(b.first, k);
            return false;
        });
        QString sub = Path;
        for (const auto &[i, id] : subfolders) {
            sub.truncate(Path.size());
            sub.append(QStringView(reader.Name(i), reader.NameLength(i))).append(u'/');
            if (!Folder(sub, &id))
                return false;
        }
        return true;
    }

    // Thinned where they lie, at the end of the list: no second copy of a large folder.
    void keep()
    {
        auto &entries = fList.fEntries;
        // The set's room for all of them at once, rather than grown step by step.
        fList.Reserve(entries.size(), fFirstEntry);
        const auto first = entries.begin() + qsizetype(fFirstEntry);
        auto kept = first;
        // A large set is read at random: the slots of the entries a little ahead are asked for early.
        constexpr qsizetype kAhead = 12;
        const bool large = fList.fSlots.size() > (size_t(1) << 16);
        for (auto it = first; it != entries.end(); ++it) {
            if (large && entries.end() - it > kAhead)
                fList.PrefetchSlot(*(it + kAhead));
            // Written first where it would stay: the set knows an entry by its place.
            *kept = *it;
            if (fList.Insert(quint32(kept - entries.begin())))
                ++kept;
        }
        entries.erase(kept, entries.end());
    }

    QStringView name(const TEntry &e) const { return fList.NameOf(e); }

    TResourceList &fList;
    const TResourceSearch &fSearch;
    size_t fFirstEntry = 0;
    int fSubAt = 0;
    bool *fTopOpened = nullptr;
};

bool TResourceList::Add(const TResourceSearch &Search)
{
    for (const QString &given : Search.Paths) {
        if (Search.StopAsked && Search.StopAsked())
            return false;
        if (given.isEmpty())
            continue;
        // Most paths given are folders: each is read at once, without a look at it first.
        bool opened = false;
        if (!TWalk(*this, Search).Run(WithSlash(given), &opened))
            return false;
        if (opened)
            continue;
        struct stat st;
        if (::stat(EncodeFileName(given).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // A folder that could not be read: the walk says why.
            if (!TWalk(*this, Search).Run(WithSlash(given)))
                return false;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        const qsizetype cut = given.lastIndexOf(QLatin1Char('/')) + 1;
        const QString folder = given.left(cut);
        if (fFolders.empty() || fFolders.back().Path != folder || fFolders.back().SubAt != int(folder.size()))
            fFolders.push_back({ folder, int(folder.size()) });
        fEntries.push_back(StoreName(QStringView(given).mid(cut), quint32(fFolders.size() - 1),
            { quint64(st.st_dev), quint64(st.st_ino) }));
        if (!Insert(quint32(fEntries.size() - 1)))
            fEntries.pop_back();
    }
    return true;
}

namespace
{

bool nonEmptyFile(const QString &Path)
{
    struct stat st;
    return ::stat(EncodeFileName(Path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// " (k)"
template <typename Units> void appendNumber(Units &Out, quint32 Number)
{
    char digits[16];
    const char *end = std::to_chars(digits, digits + sizeof digits, Number).ptr;
    Out.push_back(u' ');
    Out.push_back(u'(');
    for (const char *d = digits; d != end; ++d)
        Out.push_back(char16_t(*d));
    Out.push_back(u')');
}

// An output's file name written out in place: base name, " (k)" when numbered, extension.
class TNameBuffer
{
public:
    void Set(QStringView Base, quint32 Number, QStringView Ext)
    {
        fUnits.resize(0);
        fUnits.append(reinterpret_cast<const char16_t *>(Base.utf16()), Base.size());
        if (Number)
            appendNumber(fUnits, Number);
        fUnits.append(reinterpret_cast<const char16_t *>(Ext.utf16()), Ext.size());
    }
    QStringView View() const { return QStringView(fUnits.data(), fUnits.size()); }
    quint32 Hash() const { return quint32(qHash(View(), 0)); }

private:
    QVarLengthArray<char16_t, 128> fUnits;
};

// Items by the hash of their output; a hash may be there more than once.
class TNameTable
{
public:
    // Empty, with room for Items.
    void Reset(size_t Items)
    {
        size_t size = 64;
        // Half full at most: a name not there (each numbered name tried) ends its probe soon.
        while (size < Items * 2)
            size *= 2;
        if (size > fSlots.size()) {
            fSlots.clear();
            fSlots.shrink_to_fit();
            fSlots.assign(size, { 0, 0 });
        } else {
            // The room of the last use, cleared: its size is reused.
            std::fill_n(fSlots.begin(), fUsed, std::pair<quint32, quint32> { 0, 0 });
        }
        fUsed = size;
    }
    // True when Same(item) holds for an item of that hash.
    template <typename Same> bool Find(quint32 Hash, Same &&same) const
    {
        for (size_t s = Hash & (fUsed - 1); fSlots[s].second != 0; s = (s + 1) & (fUsed - 1))
            if (fSlots[s].first == Hash && same(fSlots[s].second - 1))
                return true;
        return false;
    }
    void Prefetch(quint32 Hash) const { __builtin_prefetch(&fSlots[Hash & (fUsed - 1)]); }
    // Large enough for its probes to wait on memory.
    bool Large() const { return fUsed > (size_t(1) << 15); }
    // At most the Items of the last Reset.
    void Insert(quint32 Hash, quint32 Item)
    {
        size_t s = Hash & (fUsed - 1);
        while (fSlots[s].second != 0)
            s = (s + 1) & (fUsed - 1);
        fSlots[s] = { Hash, Item + 1 };
    }

private:
    // hash, item + 1 (0: free); the first fUsed slots are the table
    std::vector<std::pair<quint32, quint32>, TLargeBlockAllocator<std::pair<quint32, quint32>>> fSlots;
    size_t fUsed = 0;
};

} // namespace

template <typename Part> void TConvertPlan::OutputParts(int Index, Part &&Take) const
{
    Take(QStringView(OutputFolders[OutFolderOf(Index)]));
    Take(OutputBaseView(fResources.Name(Index)));
    if (const quint32 k = fNumber[size_t(Index)]) {
        QVarLengthArray<char16_t, 16> number;
        appendNumber(number, k);
        Take(QStringView(number.data(), number.size()));
    }
    Take(QStringView(fExt));
}

QString TConvertPlan::Output(int Index) const
{
    QString path;
    OutputParts(Index, [&](QStringView Part) { path.append(Part); });
    return path;
}

namespace
{

void appendUnits(std::u16string &Out, QStringView Text)
{
    Out.append(reinterpret_cast<const char16_t *>(Text.utf16()), size_t(Text.size()));
}

} // namespace

void TConvertPlan::AppendInput(std::u16string &Out, int Index) const
{
    appendUnits(Out, fResources.Folder(Index));
    appendUnits(Out, fResources.Name(Index));
}

void TConvertPlan::AppendOutput(std::u16string &Out, int Index) const
{
    OutputParts(Index, [&](QStringView Part) { appendUnits(Out, Part); });
}

void TConvertPlan::AppendShownPair(std::u16string &Out, int Index) const
{
    // Part by part, with no copy of the whole paths: no part ends inside a pair of surrogates, so each part
    // is shown as it would be within the whole.
    AppendPrintableText(Out, fResources.Folder(Index));
    AppendPrintableText(Out, fResources.Name(Index));
    Out.append(u" -> ");
    OutputParts(Index, [&](QStringView Part) { AppendPrintableText(Out, Part); });
}

bool TConvertPlan::Build(const TPlanRequest &Request,
    const std::function<void(const QString &Folder, int Error)> &OnFolderError,
    const std::function<bool()> &StopAsked)
{
    fResources.Clear();
    fOutFolder.clear();
    fNumber.clear();
    fSkipped.clear();
    OutputFolders.clear();
    fExt = Request.Ext;
    const QString out = WithSlash(Request.OutFolder);
    OutputFolders << out;

    TResourceSearch search;
    search.Paths = Request.Paths;
    search.Recursive = Request.Recursive;
    search.OnFolderError = OnFolderError;
    search.StopAsked = StopAsked;
    if (!fResources.Add(search))
        return false;
    auto stopAsked = [&] { return StopAsked && StopAsked(); };

    // Each resource folder's output folder: the output folder with the mirrored part below it.
    QHash<QString, int> outFolders { { QString(), 0 } };
    fOutFolder.resize(size_t(fResources.FolderCount()));
    for (int f = 0; f < fResources.FolderCount(); ++f) {
        const QString sub = fResources.SubOfFolder(f).toString();
        auto it = outFolders.constFind(sub);
        if (it == outFolders.constEnd()) {
            it = outFolders.insert(sub, int(OutputFolders.size()));
            OutputFolders << out + sub;
        }
        fOutFolder[size_t(f)] = it.value();
    }

    // The names in the output folders that are inputs of the run, however the folders are spelled and
    // whatever link leads there: no output may take them.
    QSet<QString> inputsThere;
    // A first run into a folder not made yet: none of the folders below it is there either.
    const bool outThere = out.isEmpty() || IsFolder(out);
    for (int j = 0; outThere && j < OutputFolders.size(); ++j) {
        if (stopAsked())
            return false;
        TFolderReader reader;
        if (!reader.Open(OutputFolders[j]))
            continue;
        TFolderId self;
        reader.FolderIdentity(self);
        for (int i = 0; i < reader.Count(); ++i) {
            const QStringView name(reader.Name(i), reader.NameLength(i));
            if (!name.endsWith(fExt))
                continue;
            TFileId id { self.Device, reader.Inode(i) };
            const quint8 type = reader.Type(i);
            if (type == DT_LNK || type == DT_UNKNOWN) {
                struct stat st;
                if (!reader.StatEntry(i, true, st))
                    continue;
                id = { quint64(st.st_dev), quint64(st.st_ino) };
            }
            if (fResources.Contains(id))
                inputsThere.insert(OutputFolders[j] + name.toString());
        }
    }

    const int n = fResources.Count();
    fNumber.assign(size_t(n), 0);
    fSkipped.assign(size_t(n), false);
    // The outputs of one output folder are named together, in the order of the list: a folder's outputs
    // never meet another's, and the table of one folder stays small. Each resource folder's items lie side
    // by side in the list.
    const int folders = fResources.FolderCount();
    std::vector<quint32> itemsFrom(size_t(folders) + 1, quint32(n));
    for (int i = n - 1; i >= 0; --i)
        itemsFrom[size_t(fResources.FolderOf(i))] = quint32(i);
    for (int f = folders - 1; f >= 0; --f)
        itemsFrom[size_t(f)] = std::min(itemsFrom[size_t(f)], itemsFrom[size_t(f) + 1]);
    // The resource folders of each output folder, in order.
    std::vector<int> groupStart(size_t(OutputFolders.size()) + 1, 0);
    std::vector<int> groupFolders(static_cast<size_t>(folders));
    for (int f = 0; f < folders; ++f)
        ++groupStart[size_t(fOutFolder[size_t(f)]) + 1];
    for (size_t o = 1; o < groupStart.size(); ++o)
        groupStart[o] += groupStart[o - 1];
    {
        std::vector<int> at(groupStart.begin(), groupStart.end() - 1);
        for (int f = 0; f < folders; ++f)
            groupFolders[size_t(at[size_t(fOutFolder[size_t(f)])]++)] = f;
    }

    // The outputs taken so far in the folder, by a hash of their name; equal hashes are told apart by the
    // names themselves, written out only then.
    TNameTable taken;
    QHash<quint32, quint32> lastNumbered; // base name hash -> the last item numbered for it
    TNameBuffer name, other, ahead;
    int done = 0;
    for (int folder = 0; folder < OutputFolders.size(); ++folder) {
        const int first = groupStart[size_t(folder)], last = groupStart[size_t(folder) + 1];
        if (first == last)
            continue;
        size_t items = 0;
        for (int g = first; g < last; ++g)
            items += itemsFrom[size_t(groupFolders[size_t(g)]) + 1]
                - itemsFrom[size_t(groupFolders[size_t(g)])];
        taken.Reset(items);
        lastNumbered.clear();
        auto isTaken = [&](const TNameBuffer &candidate, quint32 hash) {
            if (taken.Find(hash, [&](quint32 item) {
                    other.Set(OutputBaseView(fResources.Name(int(item))), fNumber[item], fExt);
                    return other.View() == candidate.View();
                }))
                return true;
            return !inputsThere.isEmpty()
                && inputsThere.contains(QString(OutputFolders[folder]).append(candidate.View()));
        };
        // A large table is read at random: the slots a name a little ahead will look at (its own name, and
        // the next number when names like it are numbered already) are asked for early.
        constexpr int kAhead = 12;
        auto prefetchFor = [&](int j) {
            const QStringView b = OutputBaseView(fResources.Name(j));
            ahead.Set(b, 0, fExt);
            const quint32 h = ahead.Hash();
            taken.Prefetch(h);
            const auto lastOne = lastNumbered.constFind(h);
            if (lastOne != lastNumbered.constEnd()) {
                ahead.Set(b, fNumber[*lastOne] + 1, fExt);
                taken.Prefetch(ahead.Hash());
            }
        };
        for (int g = first; g < last; ++g) {
            const int f = groupFolders[size_t(g)];
            const auto end = int(itemsFrom[size_t(f) + 1]);
            for (auto i = int(itemsFrom[size_t(f)]); i < end; ++i) {
                if (++done % kStopCheckEvery == 0 && stopAsked())
                    return false;
                if (taken.Large() && i + kAhead < end)
                    prefetchFor(i + kAhead);
                const QStringView base = OutputBaseView(fResources.Name(i));
                name.Set(base, 0, fExt);
                quint32 hash = name.Hash();
                if (isTaken(name, hash)) {
                    // Many equal names: the search for a free number goes on where it last stopped.
                    const quint32 baseHash = hash;
                    quint32 k = 2;
                    auto lastOne = lastNumbered.find(baseHash);
                    if (lastOne != lastNumbered.end()
                        && OutputBaseView(fResources.Name(int(*lastOne))) == base)
                        k = fNumber[*lastOne] + 1;
                    for (;; ++k) {
                        name.Set(base, k, fExt);
                        hash = name.Hash();
                        if (!isTaken(name, hash))
                            break;
                    }
                    fNumber[size_t(i)] = k;
                    if (lastOne != lastNumbered.end())
                        *lastOne = quint32(i);
                    else
                        lastNumbered.insert(baseHash, quint32(i));
                }
                taken.Insert(hash, quint32(i));
                if (Request.SkipExisting)
                    fSkipped[size_t(i)] = nonEmptyFile(QString(OutputFolders[folder]).append(name.View()));
            }
        }
    }
    return true;
}
