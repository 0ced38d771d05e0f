#pragma once
// What a batch conversion will do: the resources found under the given paths and the output each one gets.
// A file given by name is taken whatever its extension; a folder gives its "*.snr" and "*.sns" files (the
// window's masks and case rules), and with Recursive those of its sub-folders too, whose structure is then
// mirrored below the output folder. Paths go to the system by their bytes.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TPlanRequest {
    QStringList Paths; // files and folders, as given
    bool Recursive = false;
    QString OutFolder; // as given; may be relative
    QString Ext; // ".mp3" or ".wav"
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
    static QStringList MissingPaths(const QStringList &Paths);
    // Walks the paths; a folder that cannot be read is handed to OnFolderError and the rest goes on.
    void Build(const TPlanRequest &Request,
        const std::function<void(const QString &Folder, int Error)> &OnFolderError);

    QList<TPlanItem> Items;
    // The distinct folders the outputs go to, the output folder first.
    QStringList OutputFolders;
};

// Path with a trailing "/" (an empty path stays empty).
QString WithSlash(const QString &Path);
// Creates the folder with its missing parents, by its bytes; true when it is there afterwards, else errno
// tells why.
bool MakeFolder(const QString &Path);
// Links followed.
bool IsFolder(const QString &Path);
