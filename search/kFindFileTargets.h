#pragma once
// Target folders of a search: one TTargetPath per distinct folder, with its masks, recursion and levels.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Removes leading and trailing characters whose code is 32 or below.
QString TrimControls(const QString &Text);

// Cuts Text at every Separator; pieces trimmed, empty ones and repeats (case ignored) dropped, first order
// kept.
QStringList SplitList(const QString &Text, QChar Separator);

// Reads the ">", "N>", "M-N>" and "<" prefixes of a folder text; Recursive, MinLevel and MaxLevel come in
// holding the defaults. Gives the folder made absolute against the current folder, ending with "/".
QString ParseFolderInfo(const QString &FolderInfo, bool &Recursive, int &MinLevel, int &MaxLevel);

// A folder taken as it is, whatever characters it holds (no prefixes, no trimming): made absolute against
// the current folder, "." and ".." folded, ending with "/".
QString LiteralFolder(const QString &Folder);

class TTargetPath
{
public:
    const QString &Folder() const { return fFolder; }
    void SetFolder(const QString &Value) { fFolder = Value; }
    const QStringList &FileMasks() const { return fFileMasks; }
    // Appends a mask unless the list already holds it (case ignored).
    void AddMask(const QString &Mask);
    bool Recursive() const { return fRecursive; }
    void SetRecursive(bool Value) { fRecursive = Value; }
    quint16 MinLevel() const { return fMinLevel; }
    void SetMinLevel(quint16 Value) { fMinLevel = Value; }
    quint16 MaxLevel() const { return fMaxLevel; }
    void SetMaxLevel(quint16 Value) { fMaxLevel = Value; }

private:
    QString fFolder;
    QStringList fFileMasks;
    bool fRecursive = false;
    quint16 fMinLevel = 0;
    quint16 fMaxLevel = 0;
};

// Owns its items.
class TTargetPaths
{
public:
    // The first item whose folder equals Folder with the letters A-Z compared without case, or null.
    TTargetPath *Find(const QString &Folder) const;
    // A folder text and one mask ("folder/mask"; a text ending with "/" means every file of the folder).
    TTargetPath *AddPath(const QString &PathInfo, bool Recursive, int MinLevel, int MaxLevel);
    // A folder text and its masks ("*.*" when none are given).
    TTargetPath *AddFolderAndMasks(
        const QString &FolderInfo, const QStringList *FileMasks, bool Recursive, int MinLevel, int MaxLevel);
    // One folder taken literally (LiteralFolder), with its masks ("*.*" when none are given); the levels
    // and recursion are the caller's.
    TTargetPath *AddFolder(
        const QString &Folder, const QStringList *FileMasks, bool Recursive, int MinLevel, int MaxLevel);
    TTargetPath *Items(int Index) const { return fItems[size_t(Index)].get(); }
    int Count() const { return int(fItems.size()); }
    void Clear() { fItems.clear(); }

private:
    TTargetPath *Update(const QString &FolderInfo, bool Recursive, int MinLevel, int MaxLevel);
    TTargetPath *Store(const QString &Folder, bool Recursive, int MinLevel, int MaxLevel);
    std::vector<std::unique_ptr<TTargetPath>> fItems;
};
