#include "ConvertPlan.h"

#include "ConvertNames.h"
#include "FileNames.h"
#include "FolderReader.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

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

QStringList TResourceList::MissingPaths(const QStringList &Paths)
{
    QStringList missing;
    for (const QString &p : Paths) {
        struct stat st;
        if (p.isEmpty() || ::stat(EncodeFileName(p).constData(), &st) != 0)
            missing << p;
    }
    return missing;
}

QStringList TResourceList::SpecialPaths(const QStringList &Paths)
{
    QStringList special;
    for (const QString &p : Paths) {
        struct stat st;
        if (!p.isEmpty() && ::stat(EncodeFileName(p).constData(), &st) == 0 && !S_ISDIR(st.st_mode)
            && !S_ISREG(st.st_mode))
            special << p;
    }
    return special;
}

namespace
{

// Units per name buffer; a name has at most 255 bytes, hence at most 255 units.
constexpr quint32 kChunkUnits = 1u << 16;

// The walk asks whether to stop once per folder and once per this many entries.
constexpr int kStopCheckEvery = 4096;

} // namespace

TResourceList::TResourceList() = default;
TResourceList::~TResourceList() = default;

void TResourceList::Clear()
{
    fFolders.clear();
    fEntries.clear();
    fChunks.clear();
    fChunkUsed = 0;
    fSeen.clear();
}

QStringView TResourceList::Name(int Index) const
{
    const TEntry &e = fEntries[size_t(Index)];
    return QStringView(fChunks[e.Chunk].get() + e.At, e.Length);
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
    if (fChunks.empty() || fChunkUsed + length > kChunkUnits) {
        fChunks.push_back(std::make_unique_for_overwrite<char16_t[]>(std::max(kChunkUnits, length)));
        fChunkUsed = 0;
    }
    char16_t *at = fChunks.back().get() + fChunkUsed;
    std::copy_n(reinterpret_cast<const char16_t *>(Name.utf16()), length, at);
    TEntry e { Id, Folder, quint32(fChunks.size() - 1), quint16(fChunkUsed), quint16(length) };
    fChunkUsed += length;
    return e;
}

void TResourceList::Keep(const TEntry &Entry)
{
    const qsizetype before = fSeen.size();
    fSeen.insert(Entry.Id);
    if (fSeen.size() != before)
        fEntries.push_back(Entry);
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

    // False when stopped.
    bool Run(const QString &Top)
    {
        fFirstEntry = fList.fEntries.size();
        fSubAt = int(Top.size());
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
        if (!(Expected ? reader.Open(Path, *Expected) : reader.Open(Path))) {
            if (reader.LastError() != 0 && fSearch.OnFolderError)
                fSearch.OnFolderError(Path, reader.LastError());
            return true;
        }
        TFolderId self;
        reader.FolderIdentity(self);
        qint64 folder = -1;
        const size_t blockStart = fList.fEntries.size();
        std::vector<std::pair<QString, TFolderId>> subfolders;
        for (int i = 0; i < reader.Count(); ++i) {
            if (i % kStopCheckEvery == kStopCheckEvery - 1 && stopAsked())
                return false;
            const char16_t *name = reader.Name(i);
            const int length = reader.NameLength(i);
            // Hidden, and "." and "..".
            if (length == 0 || name[0] == u'.')
                continue;
            const quint8 type = reader.Type(i);
            if (fSearch.Recursive && (type == DT_DIR || type == DT_UNKNOWN)) {
                TFolderId id;
                if (reader.SubfolderId(i, id)) {
                    subfolders.emplace_back(
                        QString(reinterpret_cast<const QChar *>(name), length) + QLatin1Char('/'), id);
                    continue;
                }
            }
            if (type == DT_DIR || !(fSnr.Matches(name, length) || fSns.Matches(name, length)))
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
            fList.fEntries.push_back(fList.StoreName(QStringView(name, length), quint32(folder), id));
        }
        // The descent holds no descriptor of this folder.
        reader.Close();
        // By name here, and the sub-folders by name with their "/", depth first: the walk then gives the
        // folders in the order of their paths without a sort of the whole tree.
        auto &entries = fList.fEntries;
        std::sort(entries.begin() + qsizetype(blockStart), entries.end(),
            [&](const TEntry &a, const TEntry &b) { return name(a) < name(b); });
        std::sort(subfolders.begin(), subfolders.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[name, id] : subfolders) {
            QString sub;
            sub.reserve(Path.size() + name.size());
            sub.append(Path).append(name);
            if (!Folder(sub, &id))
                return false;
        }
        return true;
    }

    // Thinned where they lie, at the end of the list: no second copy of a large folder.
    void keep()
    {
        auto &entries = fList.fEntries;
        const auto first = entries.begin() + qsizetype(fFirstEntry);
        auto kept = first;
        for (auto it = first; it != entries.end(); ++it) {
            const qsizetype before = fList.fSeen.size();
            fList.fSeen.insert(it->Id);
            if (fList.fSeen.size() != before)
                *kept++ = *it;
        }
        entries.erase(kept, entries.end());
    }

    QStringView name(const TEntry &e) const
    {
        return QStringView(fList.fChunks[e.Chunk].get() + e.At, e.Length);
    }

    TResourceList &fList;
    const TResourceSearch &fSearch;
    const TEnumMask fSnr { u"*.snr" };
    const TEnumMask fSns { u"*.sns" };
    size_t fFirstEntry = 0;
    int fSubAt = 0;
};

bool TResourceList::Add(const TResourceSearch &Search)
{
    for (const QString &given : Search.Paths) {
        if (Search.StopAsked && Search.StopAsked())
            return false;
        struct stat st;
        if (given.isEmpty() || ::stat(EncodeFileName(given).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            TWalk walk(*this, Search);
            if (!walk.Run(WithSlash(given)))
                return false;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        const qsizetype cut = given.lastIndexOf(QLatin1Char('/')) + 1;
        const QString folder = given.left(cut);
        if (fFolders.empty() || fFolders.back().Path != folder || fFolders.back().SubAt != int(folder.size()))
            fFolders.push_back({ folder, int(folder.size()) });
        Keep(StoreName(QStringView(given).mid(cut), quint32(fFolders.size() - 1),
            { quint64(st.st_dev), quint64(st.st_ino) }));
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

// Output names are looked up by a hash of the folder and the name, then compared in full: a collision costs
// a comparison, never a wrong verdict.
size_t outputKey(int Folder, QStringView Name)
{
    return qHash(Name, 0) ^ (size_t(Folder) * 0x9E3779B97F4A7C15ull);
}

// Base name, " (k)" when numbered, extension.
QString outputName(QStringView Base, quint32 Number, const QString &Ext)
{
    QString name;
    name.reserve(Base.size() + Ext.size() + 12);
    name.append(Base);
    if (Number)
        name.append(u" (").append(QString::number(Number)).append(u')');
    return name.append(Ext);
}

} // namespace

QString TConvertPlan::OutputName(int Index) const
{
    return outputName(OutputBaseView(fResources.Name(Index)), fNumber[size_t(Index)], fExt);
}

QString TConvertPlan::Output(int Index) const
{
    const QString &folder = OutputFolders[OutFolderOf(Index)];
    const QStringView base = OutputBaseView(fResources.Name(Index));
    QString path;
    path.reserve(folder.size() + base.size() + fExt.size() + 12);
    path.append(folder).append(base);
    if (const quint32 k = fNumber[size_t(Index)])
        path.append(u" (").append(QString::number(k)).append(u')');
    return path.append(fExt);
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
    for (int j = 0; j < OutputFolders.size(); ++j) {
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
    // Output name key -> the item that has it; two outputs share a key only when their hashes collide,
    // and then the second goes to the overflow.
    QHash<size_t, quint32> taken;
    QMultiHash<size_t, quint32> collided;
    QHash<size_t, quint32> lastNumbered; // base name key -> the last item numbered for it
    taken.reserve(n);
    auto has = [&](quint32 item, int folder, const QString &name) {
        return OutFolderOf(int(item)) == folder && OutputName(int(item)) == name;
    };
    auto isTaken = [&](int folder, const QString &name) {
        const size_t key = outputKey(folder, name);
        const auto first = taken.constFind(key);
        if (first != taken.constEnd()) {
            if (has(*first, folder, name))
                return true;
            for (auto [it, end] = collided.equal_range(key); it != end; ++it)
                if (has(*it, folder, name))
                    return true;
        }
        return !inputsThere.isEmpty() && inputsThere.contains(OutputFolders[folder] + name);
    };
    auto take = [&](int folder, const QString &name, quint32 item) {
        const size_t key = outputKey(folder, name);
        if (taken.contains(key))
            collided.insert(key, item);
        else
            taken.insert(key, item);
    };
    for (int i = 0; i < n; ++i) {
        if (i % kStopCheckEvery == kStopCheckEvery - 1 && stopAsked())
            return false;
        const int folder = OutFolderOf(i);
        const QStringView base = OutputBaseView(fResources.Name(i));
        QString name = outputName(base, 0, fExt);
        if (isTaken(folder, name)) {
            // Many equal names: the search for a free number goes on where it last stopped.
            const size_t baseKey = outputKey(folder, name);
            quint32 k = 2;
            const auto last = lastNumbered.constFind(baseKey);
            if (last != lastNumbered.constEnd() && OutFolderOf(int(*last)) == folder
                && OutputBaseView(fResources.Name(int(*last))) == base)
                k = fNumber[*last] + 1;
            for (;; ++k) {
                name = outputName(base, k, fExt);
                if (!isTaken(folder, name))
                    break;
            }
            fNumber[size_t(i)] = k;
            lastNumbered.insert(baseKey, quint32(i));
        }
        take(folder, name, quint32(i));
        if (Request.SkipExisting)
            fSkipped[size_t(i)] = nonEmptyFile(OutputFolders[folder] + name);
    }
    return true;
}
