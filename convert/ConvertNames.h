#pragma once
// Output names: a resource's output is named after the first 37 UTF-16 units of its name, followed by the
// output extension; within one job a name already given out gets " (2)", " (3)", ... before the extension.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

// The first 37 UTF-16 units of a resource name, the base of its output's name; a cut that would split a
// surrogate pair is made before the pair.
QString OutputBaseName(const QString &Name);
// The same, as a view of the name.
QStringView OutputBaseView(QStringView Name);
// The extension of a name, from its last "." on, in lower case; empty without a dot.
QString LowerExt(const QString &Name);

// The output paths of one job.
class TOutputNames
{
public:
    // Folder + base name + Ext, or with the first free " (k)" before Ext; nothing is taken.
    QString Next(const QString &Folder, const QString &Name, const QString &Ext) const;
    // The same, and the path is taken.
    QString Take(const QString &Folder, const QString &Name, const QString &Ext);
    // A path no output may take (an output written, an input of the job).
    void Reserve(const QString &Path) { fTaken.insert(Path); }
    bool Taken(const QString &Path) const { return fTaken.contains(Path); }

private:
    QSet<QString> fTaken;
    // Where the search for a free " (k)" of a name goes on, so that many equal names stay cheap.
    QHash<QString, int> fNextSuffix;
};
