#include "FolderReader.h"

#include "FileTimes.h"

#include <QFile>
#include <array>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// UTF-8 to UTF-16; a byte that does not start a valid sequence becomes U+FFFD.
void AppendUtf8AsUtf16(const unsigned char *s, size_t n, std::vector<char16_t> &out)
{
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : -1;
        if (b > 0xF4)
            extra = -1;
        char32_t code = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra > 0 && i + size_t(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char c = s[i + size_t(k)];
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                code = (code << 6) | (c & 0x3F);
        }
        if (ok
            && ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code < 0xE000)))
                || (extra == 3 && (code < 0x10000 || code > 0x10FFFF))))
            ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
        i += size_t(extra) + 1;
    }
}

FILETIME ToFileTime(const struct statx_timestamp &t)
{
    return UnixTimeToFileTime(t.tv_sec, t.tv_nsec);
}

} // namespace

TEnumMask::TEnumMask(QStringView Mask)
{
    const auto &lower = LowerTable();
    for (QChar c : Mask)
        fMask.push_back(lower[c.unicode()]);
    fAll = Mask == u"*.*" || Mask == u"*";
}

bool TEnumMask::Matches(const char16_t *Name, int Length) const
{
    if (fAll)
        return true;
    const auto &lower = LowerTable();
    const char16_t *m = fMask.data();
    const size_t mn = fMask.size();
    size_t i = 0, j = 0;
    size_t starJ = SIZE_MAX, starI = 0;
    const size_t n = size_t(Length);
    // Greedy with a return to the last "*": linear in practice, never exponential.
    while (i < n) {
        if (j < mn && m[j] == u'*') {
            starJ = ++j;
            starI = i;
        } else if (j < mn && (m[j] == u'?' || m[j] == lower[Name[i]])) {
            ++i, ++j;
        } else if (starJ != SIZE_MAX) {
            j = starJ;
            i = ++starI;
        } else {
            return false;
        }
    }
    while (j < mn && m[j] == u'*')
        ++j;
    return j == mn;
}

TFolderReader::~TFolderReader()
{
    Close();
}

void TFolderReader::Close()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    fRaw.clear();
    fWide.clear();
    fEntries.clear();
    fMask = nullptr;
    fCursor = 0;
}

bool TFolderReader::Open(const QString &Folder)
{
    Close();
    const QByteArray path = QFile::encodeName(Folder);
    fFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fFd < 0)
        return false;
    // Read the whole listing; the records stay in fRaw so their names can be handed to statx as they are.
    std::vector<char> listing(32768);
    size_t used = 0;
    for (;;) {
        if (listing.size() - used < 16384)
            listing.resize(listing.size() * 2);
        const ssize_t n = ::getdents64(fFd, listing.data() + used, listing.size() - used);
        if (n < 0) {
            Close();
            return false;
        }
        if (n == 0)
            break;
        used += size_t(n);
    }
    fRaw.reserve(used);
    for (size_t off = 0; off < used;) {
        const auto *record = reinterpret_cast<const struct dirent64 *>(listing.data() + off);
        off += record->d_reclen;
        const size_t nameLength = std::strlen(record->d_name);
        Entry e;
        e.RawOffset = quint32(fRaw.size());
        e.WideOffset = quint32(fWide.size());
        e.Type = record->d_type;
        fRaw.insert(fRaw.end(), record->d_name, record->d_name + nameLength + 1);
        AppendUtf8AsUtf16(reinterpret_cast<const unsigned char *>(record->d_name), nameLength, fWide);
        e.WideLength = quint16(std::min<size_t>(fWide.size() - e.WideOffset, 259));
        fEntries.push_back(e);
    }
    return true;
}

bool TFolderReader::IsDotOrDotDot(int Index) const
{
    const Entry &e = fEntries[size_t(Index)];
    const char *name = fRaw.data() + e.RawOffset;
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool TFolderReader::IsFolder(int Index)
{
    const Entry &e = fEntries[size_t(Index)];
    if (e.Type != DT_UNKNOWN)
        return e.Type == DT_DIR;
    struct stat st;
    if (::fstatat(fFd, fRaw.data() + e.RawOffset, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

bool TFolderReader::Fill(int Index, WIN32_FIND_DATAW &Data)
{
    const Entry &e = fEntries[size_t(Index)];
    const char *name = fRaw.data() + e.RawOffset;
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
    Data.nFileSizeHigh = quint32(st.stx_size >> 32);
    Data.nFileSizeLow = quint32(st.stx_size & 0xFFFFFFFFu);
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
