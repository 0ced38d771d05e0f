#include "FolderReader.h"

#include <cerrno>

#include "FileNames.h"
#include "FileTimes.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

quint32 AttributesFromMode(unsigned Mode, bool DotName, bool Link)
{
    quint32 attributes = 0;
    if (S_ISDIR(Mode))
        attributes = FILE_ATTRIBUTE_DIRECTORY;
    else if (S_ISREG(Mode))
        attributes = FILE_ATTRIBUTE_ARCHIVE;
    else if (S_ISCHR(Mode) || S_ISBLK(Mode))
        attributes = FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
    else if (S_ISFIFO(Mode) || S_ISSOCK(Mode))
        attributes = FILE_ATTRIBUTE_SYSTEM;
    if (DotName)
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (Mode != 0 && !(Mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (Link)
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

namespace
{

// Lower case of every UTF-16 unit, built once; read-only afterwards, so any thread may use it.
const std::array<char16_t, 65536> &LowerTable()
{
    static const std::array<char16_t, 65536> table = [] {
        std::array<char16_t, 65536> t {};
        for (unsigned u = 0; u < 65536; ++u)
            t[u] = QChar::isSurrogate(char32_t(u)) ? char16_t(u) : QChar::toLower(char16_t(u));
        return t;
    }();
    return table;
}

FILETIME ToFileTime(const struct statx_timestamp &t)
{
    return UnixTimeToFileTime(t.tv_sec, t.tv_nsec);
}

} // namespace

TEnumMask::TEnumMask(QStringView Mask)
{
    fAll = Mask == u"*.*" || Mask == u"*";
    if (fAll) {
        fTokens.push_back({ u'*', Star });
        return;
    }
    const auto &lower = LowerTable();
    const qsizetype n = Mask.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = Mask[i].unicode();
        const char16_t next = i + 1 < n ? Mask[i + 1].unicode() : 0;
        if (c == u'?')
            fTokens.push_back({ c, DosQm });
        else if (c == u'*')
            fTokens.push_back({ c, next == u'.' ? DosStar : Star });
        else if (c == u'.' && (i + 1 == n || next == u'?' || next == u'*'))
            fTokens.push_back({ c, DosDot });
        else
            fTokens.push_back({ lower[c], Literal });
    }
    // The usual "*.snr": a DOS_STAR cannot take the last ".", and the tail holds it, so a match is just a
    // name that ends with the tail.
    if (fTokens.size() > 1 && (fTokens[0].What == Star || fTokens[0].What == DosStar)) {
        fSuffixOnly = true;
        for (size_t k = 1; k < fTokens.size() && fSuffixOnly; ++k) {
            fSuffixOnly = fTokens[k].What == Literal;
            fSuffix.push_back(fTokens[k].Char);
        }
        if (!fSuffixOnly)
            fSuffix.clear();
    }
}

bool TEnumMask::Matches(const char16_t *Name, int Length) const
{
    if (fAll)
        return true;
    if (fSuffixOnly) {
        const size_t n = size_t(Length), k = fSuffix.size();
        if (n < k)
            return false;
        const auto &lower = LowerTable();
        const char16_t *tail = Name + (n - k);
        for (size_t i = 0; i < k; ++i)
            if (lower[tail[i]] != fSuffix[i])
                return false;
        return true;
    }
    return MatchesGeneral(Name, Length);
}

bool TEnumMask::MatchesGeneral(const char16_t *Name, int Length) const
{
    const auto &lower = LowerTable();
    const size_t m = fTokens.size();
    const int n = Length;
    int lastDot = -1;
    for (int i = n - 1; i >= 0; --i)
        if (Name[i] == u'.') {
            lastDot = i;
            break;
        }
    // The set of mask positions reached so far; one array for now, one for the next name position.
    std::array<quint8, 2 * 130> small;
    std::vector<quint8> large;
    quint8 *cur = small.data();
    if (m + 1 > 130) {
        large.resize(2 * (m + 1));
        cur = large.data();
    }
    quint8 *next = cur + (m + 1);
    std::fill(cur, cur + m + 1, 0);
    // Positions a token lets pass without taking a character (only ever forwards, so one pass).
    auto close = [&](quint8 *set, int i) {
        const bool end = i == n;
        const bool dot = !end && Name[i] == u'.';
        for (size_t j = 0; j < m; ++j) {
            if (!set[j])
                continue;
            switch (fTokens[j].What) {
            case Star:
            case DosStar:
                set[j + 1] = 1;
                break;
            case DosQm:
                if (end || dot)
                    set[j + 1] = 1;
                break;
            case DosDot:
                if (end)
                    set[j + 1] = 1;
                break;
            case Literal:
                break;
            }
        }
    };
    cur[0] = 1;
    close(cur, 0);
    for (int i = 0; i < n; ++i) {
        std::fill(next, next + m + 1, 0);
        const char16_t c = Name[i];
        bool any = false;
        for (size_t j = 0; j < m; ++j) {
            if (!cur[j])
                continue;
            const Token &t = fTokens[j];
            switch (t.What) {
            case Literal:
                if (lower[c] == t.Char)
                    next[j + 1] = 1, any = true;
                break;
            case Star:
                next[j] = 1, any = true;
                break;
            case DosStar:
                if (i != lastDot)
                    next[j] = 1, any = true;
                break;
            case DosQm:
                if (c != u'.')
                    next[j + 1] = 1, any = true;
                break;
            case DosDot:
                if (c == u'.')
                    next[j + 1] = 1, any = true;
                break;
            }
        }
        if (!any)
            return false;
        close(next, i + 1);
        std::swap(cur, next);
    }
    return cur[m] != 0;
}

TFolderReader::~TFolderReader()
{
    Close();
}

void TFolderReader::Release()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
}

void TFolderReader::Close()
{
    Release();
    fListing.reset();
    fWide.reset();
    fEntries.clear();
    fKnown = fListingInodesTrusted = false;
    fDotIno = 0;
    fMask = nullptr;
    fCursor = 0;
}

namespace
{
int openError(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP ? 0 : error;
}
} // namespace

bool TFolderReader::Open(const QString &Folder)
{
    Close();
    fFd = ::open(EncodeFileName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fLastError = fFd < 0 ? openError(errno) : 0;
    return fFd >= 0 && ReadListing();
}

bool TFolderReader::Open(const QString &Folder, const TFolderId &Expected)
{
    Close();
    fFd = ::open(EncodeFileName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    fLastError = fFd < 0 ? openError(errno) : 0;
    if (fFd < 0)
        return false;
    // A folder swapped (or an ancestor swapped for a link) since the parent was listed is not walked:
    // what it holds may lie outside the target.
    if (!CheckIdentity(Expected)) {
        Close();
        return false;
    }
    return ReadListing();
}

bool TFolderReader::CheckIdentity(const TFolderId &Expected)
{
    struct statx st;
    if (::statx(fFd, "", AT_EMPTY_PATH, STATX_INO, &st) != 0)
        return false;
    fDevice = makedev(st.stx_dev_major, st.stx_dev_minor);
    fInode = st.stx_ino;
    fKnown = true;
    if (TFolderId { fDevice, fInode } == Expected)
        return true;
    // The parent's listing names the folder below a mount; what is mounted there is taken when it is still
    // a child of the folder that was listed. Anything else is a swap.
    if (Expected.ParentInode == 0 || !(st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        || !(st.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return false;
    struct stat parent;
    return ::fstatat(fFd, "..", &parent, AT_SYMLINK_NOFOLLOW) == 0
        && quint64(parent.st_dev) == Expected.ParentDevice && quint64(parent.st_ino) == Expected.ParentInode;
}

bool TFolderReader::ReadListing()
{
    // Read the whole listing in large reads; the records stay as they are, so their names can be handed to
    // the system without a copy. Left uninitialised: the kernel fills what is read, and clearing the buffer
    // per folder costs a walk of thousands of folders more than the listing itself.
    size_t size = 65536;
    auto listing = std::make_unique_for_overwrite<char[]>(size);
    size_t used = 0;
    for (;;) {
        if (size - used < 32768) {
            auto larger = std::make_unique_for_overwrite<char[]>(size * 2);
            std::memcpy(larger.get(), listing.get(), used);
            listing = std::move(larger);
            size *= 2;
        }
        const ssize_t n = ::getdents64(fFd, listing.get() + used, size - used);
        if (n < 0) {
            fLastError = errno;
            Close();
            return false;
        }
        if (n == 0)
            break;
        used += size_t(n);
    }
    // Kept while the walk is below this folder: no more than the listing takes.
    if (size - used > 16384) {
        auto fitted = std::make_unique_for_overwrite<char[]>(std::max<size_t>(used, 1));
        std::memcpy(fitted.get(), listing.get(), used);
        listing = std::move(fitted);
    }
    fListing = std::move(listing);
    // A name never decodes to more units than it has bytes, and a record holds more than its name.
    fWide = std::make_unique_for_overwrite<char16_t[]>(std::max<size_t>(used, 1));
    fEntries.reserve(used / 32);
    size_t wide = 0;
    for (size_t off = 0; off < used;) {
        const auto *record = reinterpret_cast<const struct dirent64 *>(fListing.get() + off);
        const size_t nameAt = off + offsetof(struct dirent64, d_name);
        off += record->d_reclen;
        const size_t nameLength = std::strlen(record->d_name);
        Entry e;
        e.RawOffset = quint32(nameAt);
        e.WideOffset = quint32(wide);
        e.Type = record->d_type;
        e.Ino = record->d_ino;
        if (nameLength == 1 && record->d_name[0] == '.')
            fDotIno = record->d_ino;
        const qsizetype units = DecodeFileNameInto(record->d_name, qsizetype(nameLength), fWide.get() + wide);
        wide += size_t(units);
        e.WideLength = quint16(std::min<qsizetype>(units, 259));
        fEntries.push_back(e);
    }
    return true;
}

bool TFolderReader::IsDotOrDotDot(int Index) const
{
    const char *name = RawName(Index);
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool TFolderReader::IsFolder(int Index)
{
    const Entry &e = fEntries[size_t(Index)];
    if (e.Type != DT_UNKNOWN)
        return e.Type == DT_DIR;
    struct stat st;
    if (::fstatat(fFd, RawName(Index), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

bool TFolderReader::SubfolderId(int Index, TFolderId &Id)
{
    const Entry &e = fEntries[size_t(Index)];
    if ((e.Type != DT_UNKNOWN && e.Type != DT_DIR) || fFd < 0)
        return false;
    // Where the file system's listing gives the inode numbers a stat would, a subfolder is known by its
    // entry: the check when it is opened tells a swap.
    TFolderId self;
    if (e.Type == DT_DIR && FolderIdentity(self) && fListingInodesTrusted) {
        Id = { fDevice, e.Ino, fDevice, fInode };
        return true;
    }
    struct stat st;
    if (::fstatat(fFd, RawName(Index), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return false;
    Id = { quint64(st.st_dev), quint64(st.st_ino) };
    return true;
}

bool TFolderReader::FolderIdentity(TFolderId &Id)
{
    if (!fKnown) {
        struct stat st;
        if (fFd < 0 || ::fstat(fFd, &st) != 0)
            return false;
        fDevice = quint64(st.st_dev);
        fInode = quint64(st.st_ino);
        fKnown = true;
    }
    fListingInodesTrusted = fDotIno != 0 && fDotIno == fInode;
    Id = { fDevice, fInode };
    return true;
}

bool TFolderReader::StatEntry(int Index, bool Follow, struct stat &St) const
{
    return fFd >= 0 && ::fstatat(fFd, RawName(Index), &St, Follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

bool TFolderReader::Fill(int Index, WIN32_FIND_DATAW &Data)
{
    const Entry &e = fEntries[size_t(Index)];
    if (fFd < 0)
        return false;
    const char *name = RawName(Index);
    const unsigned wanted = STATX_BASIC_STATS | STATX_BTIME;
    struct statx st;
    if (::statx(fFd, name, AT_SYMLINK_NOFOLLOW, wanted, &st) != 0)
        return false;
    const bool link = S_ISLNK(st.stx_mode);
    if (link) {
        // A link shows its target's data when the target exists, with the link bit added.
        struct statx target;
        if (::statx(fFd, name, 0, wanted, &target) == 0)
            st = target;
        else
            st.stx_mode = 0;
    }
    Data.dwFileAttributes = AttributesFromMode(st.stx_mode, name[0] == '.', link);
    Data.ftLastWriteTime = ToFileTime(st.stx_mtime);
    Data.ftLastAccessTime = ToFileTime(st.stx_atime);
    Data.ftCreationTime = (st.stx_mask & STATX_BTIME) ? ToFileTime(st.stx_btime) : Data.ftLastWriteTime;
    // The platform gives folders no size (the file system's block count means nothing to a user).
    const quint64 size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
    Data.nFileSizeHigh = quint32(size >> 32);
    Data.nFileSizeLow = quint32(size & 0xFFFFFFFFu);
    std::memcpy(Data.cFileName, Name(Index), size_t(e.WideLength) * sizeof(char16_t));
    Data.cFileName[e.WideLength] = 0;
    return true;
}

bool TFolderReader::FindFirst(const TEnumMask &Mask, WIN32_FIND_DATAW &Data)
{
    fMask = &Mask;
    fCursor = 0;
    return FindNext(Data);
}

bool TFolderReader::FindNext(WIN32_FIND_DATAW &Data)
{
    if (!fMask)
        return false;
    while (fCursor < Count()) {
        const int index = fCursor++;
        if (fMask->Matches(Name(index), NameLength(index)) && Fill(index, Data))
            return true;
    }
    return false;
}
