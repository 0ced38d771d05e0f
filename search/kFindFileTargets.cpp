#include "kFindFileTargets.h"

#include <QDir>

QString TrimControls(const QString &Text)
{
    qsizetype from = 0, to = Text.size();
    while (from < to && Text[from].unicode() <= 32)
        ++from;
    while (to > from && Text[to - 1].unicode() <= 32)
        --to;
    return Text.mid(from, to - from);
}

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

QString AbsoluteFolder(const QString &Folder)
{
    if (Folder.isEmpty())
        return QStringLiteral("/");
    // Lexical, like the platform's full-path expansion: "." and ".." folded, links left alone.
    QString absolute
        = QDir::cleanPath(QDir::isAbsolutePath(Folder) ? Folder : QDir::currentPath() + u'/' + Folder);
    if (!absolute.endsWith(u'/'))
        absolute += u'/';
    return absolute;
}

bool SameFolder(const QString &a, const QString &b)
{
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

TTargetPath *TTargetPaths::Update(const QString &FolderInfo, bool Recursive, int MinLevel, int MaxLevel)
{
    const QString folder = ParseFolderInfo(FolderInfo, Recursive, MinLevel, MaxLevel);
    TTargetPath *item = Find(folder);
    if (!item) {
        fItems.push_back(std::make_unique<TTargetPath>());
        item = fItems.back().get();
    }
    item->SetFolder(folder);
    item->SetRecursive(Recursive);
    item->SetMinLevel(quint16(MinLevel));
    item->SetMaxLevel(quint16(MaxLevel));
    return item;
}

TTargetPath *TTargetPaths::AddFolderAndMasks(
    const QString &FolderInfo, const QStringList *FileMasks, bool Recursive, int MinLevel, int MaxLevel)
{
    TTargetPath *item = Update(FolderInfo, Recursive, MinLevel, MaxLevel);
    if (FileMasks && !FileMasks->isEmpty()) {
        for (const QString &mask : *FileMasks)
            item->AddMask(mask);
    } else {
        item->AddMask(QStringLiteral("*.*"));
    }
    return item;
}

TTargetPath *TTargetPaths::AddPath(const QString &PathInfo, bool Recursive, int MinLevel, int MaxLevel)
{
    const qsizetype cut = PathInfo.lastIndexOf(u'/');
    const QString mask = PathInfo.mid(cut + 1);
    const QString folderInfo = cut >= 0 ? PathInfo.left(cut + 1) : QString();
    TTargetPath *item = Update(folderInfo, Recursive, MinLevel, MaxLevel);
    item->AddMask(mask.isEmpty() ? QStringLiteral("*.*") : mask);
    return item;
}
