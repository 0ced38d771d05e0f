/*
 * Turns folder and mask text into a list of target folders, each with recursion, a level range and
 * file masks. Folder text may start with a prefix ending in '>' (recursive, with levels) or '<'
 * (not recursive); ParseFolderInfo strips it and AbsoluteFolder makes the rest an absolute path
 * ending in '/'. TTargetPaths finds entries by folder, comparing with ASCII case folding, so
 * adding a folder again overwrites its settings and merges in new masks, skipping case-insensitive
 * duplicates.
 */
#include "kFindFileTargets.h"

#include "FileNames.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

// Strips every character with code 32 or below from both ends, control characters as well as
// spaces; inner ones stay, so "\t a b\n" gives "a b".
QString TrimControls(const QString &Text)
{
    qsizetype from = 0, to = Text.size();
    while (from < to && Text[from].unicode() <= 32)
        ++from;
    while (to > from && Text[to - 1].unicode() <= 32)
        --to;
    return Text.mid(from, to - from);
}

// With ';' as Separator, " a; A ;;b" gives ["a","b"]: pieces are trimmed, empty ones dropped, and
// a case-insensitive repeat keeps the first spelling.
QStringList SplitList(const QString &Text, QChar Separator)
{
    QStringList result;
    for (const QString &raw : Text.split(Separator)) {
        const QString piece = TrimControls(raw);
        if (!piece.isEmpty() && !result.contains(piece, Qt::CaseInsensitive))
            result.append(piece);
    }
    return result;
}

namespace
{

// Decimal with an optional sign; anything else leaves Value as it was.
void ReadInteger(const QString &Text, int &Value)
{
    bool ok = false;
    const int v = Text.toInt(&ok, 10);
    if (ok)
        Value = v;
}

QString CurrentFolder()
{
    std::vector<char> buffer(4096);
    // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles and the call
    // is retried; any other error gives an empty string.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return QString();
        buffer.resize(buffer.size() * 2);
    }
    return DecodeFileName(buffer.data(), qsizetype(std::strlen(buffer.data())));
}

// Lexical, like the platform's full-path expansion: "." and ".." folded, links left alone. Plain file-system
// text throughout: no resource forms (":", "qrc:"), whatever the folder starts with.
QString AbsoluteFolder(const QString &Folder)
{
    // An empty folder is the root.
    if (Folder.isEmpty())
        return QStringLiteral("/");
    // If CurrentFolder is empty, "x" becomes "/x", so a relative folder resolves under the root.
    const QString full = Folder.startsWith(u'/') ? Folder : CurrentFolder() + u'/' + Folder;
    QList<QStringView> parts;
    // SkipEmptyParts folds repeated slashes, and ".." at the root is dropped: "/a//./b/../c" gives
    // "/a/c/".
    for (QStringView part : QStringView(full).split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    QString absolute;
    absolute.reserve(full.size() + 1);
    absolute += u'/';
    for (QStringView part : parts)
        absolute.append(part).append(u'/');
    return absolute;
}

bool SameFolder(const QString &a, const QString &b)
{
    // Only ASCII a–z fold to upper case; other letters must match exactly, and a trailing '/'
    // counts, so "/a/" differs from "/a".
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x -= 32;
        if (y >= u'a' && y <= u'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// "2-5>/src" sets Recursive, MinLevel 2 and MaxLevel 5 and returns "/src/"; "3>x" sets MaxLevel 3
// and MinLevel 0; ">x" keeps the given levels; "<x" clears Recursive. '>' is searched first, so a
// '<' after it belongs to the folder.
QString ParseFolderInfo(const QString &FolderInfo, bool &Recursive, int &MinLevel, int &MaxLevel)
{
    QString folder = FolderInfo;
    const qsizetype a = FolderInfo.indexOf(u'>');
    if (a >= 0) {
        folder = FolderInfo.mid(a + 1);
        Recursive = true;
        if (a > 0) {
            const QString spec = TrimControls(FolderInfo.left(a));
            const qsizetype b = spec.indexOf(u'-');
            if (b >= 0) {
                ReadInteger(TrimControls(spec.left(b)), MinLevel);
                ReadInteger(TrimControls(spec.mid(b + 1)), MaxLevel);
            } else {
                ReadInteger(spec, MaxLevel);
                MinLevel = 0;
            }
        }
    } else {
        const qsizetype b = FolderInfo.indexOf(u'<');
        if (b >= 0) {
            folder = FolderInfo.mid(b + 1);
            Recursive = false;
        }
    }
    return AbsoluteFolder(TrimControls(folder));
}

void TTargetPath::AddMask(const QString &Mask)
{
    if (!fFileMasks.contains(Mask, Qt::CaseInsensitive))
        fFileMasks.append(Mask);
}

TTargetPath *TTargetPaths::Find(const QString &Folder) const
{
    for (const auto &item : fItems)
        if (SameFolder(item->Folder(), Folder))
            return item.get();
    return nullptr;
}

QString LiteralFolder(const QString &Folder)
{
    return AbsoluteFolder(Folder);
}

TTargetPath *TTargetPaths::Update(const QString &FolderInfo, bool Recursive, int MinLevel, int MaxLevel)
{
    // Settings found in the prefix override the arguments, which serve as defaults.
    const QString folder = ParseFolderInfo(FolderInfo, Recursive, MinLevel, MaxLevel);
    return Store(folder, Recursive, MinLevel, MaxLevel);
}

TTargetPath *TTargetPaths::Store(const QString &Folder, bool Recursive, int MinLevel, int MaxLevel)
{
    // An existing entry keeps its masks but has its folder spelling, recursion and levels
    // replaced.
    TTargetPath *item = Find(Folder);
    if (!item) {
        fItems.push_back(std::make_unique<TTargetPath>());
        item = fItems.back().get();
    }
    item->SetFolder(Folder);
    item->SetRecursive(Recursive);
    item->SetMinLevel(quint16(MinLevel));
    item->SetMaxLevel(quint16(MaxLevel));
    return item;
}

namespace
{
// The given masks, or every entry when there are none.
TTargetPath *addMasks(TTargetPath *item, const QStringList *FileMasks)
{
    if (FileMasks && !FileMasks->isEmpty()) {
        for (const QString &mask : *FileMasks)
            item->AddMask(mask);
    } else {
        item->AddMask(QStringLiteral("*.*"));
    }
    return item;
}
} // namespace

TTargetPath *TTargetPaths::AddFolderAndMasks(
    const QString &FolderInfo, const QStringList *FileMasks, bool Recursive, int MinLevel, int MaxLevel)
{
    return addMasks(Update(FolderInfo, Recursive, MinLevel, MaxLevel), FileMasks);
}

TTargetPath *TTargetPaths::AddFolder(
    const QString &Folder, const QStringList *FileMasks, bool Recursive, int MinLevel, int MaxLevel)
{
    // No prefix parsing here: "3>x" names a folder called "3>x" below the current folder.
    return addMasks(Store(LiteralFolder(Folder), Recursive, MinLevel, MaxLevel), FileMasks);
}

TTargetPath *TTargetPaths::AddPath(const QString &PathInfo, bool Recursive, int MinLevel, int MaxLevel)
{
    const qsizetype cut = PathInfo.lastIndexOf(u'/');
    const QString mask = PathInfo.mid(cut + 1);
    const QString folderInfo = cut >= 0 ? PathInfo.left(cut + 1) : QString();
    TTargetPath *item = Update(folderInfo, Recursive, MinLevel, MaxLevel);
    // A path ending in '/' adds the "*.*" mask.
    item->AddMask(mask.isEmpty() ? QStringLiteral("*.*") : mask);
    return item;
}
