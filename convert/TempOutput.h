#pragma once
// An output written under a temporary name beside its real one, and moved into place only once it is
// complete: whoever looks at the real name (a resumed run, a player) never meets a cut-off file. For
// FOLDER/NAME.EXT the temporary name is FOLDER/.NAME.part-XXXXXX.EXT: hidden, the same extension last (a
// decoder may go by it), six letters or digits that make it unique. A run killed outright leaves such a
// file; a later run that uses the folder removes it, recognising it by that exact pattern.
#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/types.h>

class TTempOutput
{
public:
    // Ext, when given, ends the temporary name instead of Final's extension.
    explicit TTempOutput(const QString &Final, const QString &Ext = QString());
    // Removes the temporary file unless it was moved into place.
    ~TTempOutput();
    TTempOutput(const TTempOutput &) = delete;
    TTempOutput &operator=(const TTempOutput &) = delete;

    // Makes the temporary file, empty and new (never an existing file or a link), with the mode a new
    // file gets. False with the system's text when the folder does not take it, errno telling why.
    bool Create(QString *ErrorText);
    // Moves the temporary file to the real name, replacing what was there. False with the reason.
    bool Commit(QString *ErrorText);
    // Removes the temporary file (once made, until committed).
    void Discard();

    const QString &Path() const { return fPath; }
    const QString &Final() const { return fFinal; }

    // Whether a file name (no folder) has the temporary pattern, with an output's extension.
    static bool IsTempName(const QByteArray &Name);
    // Removes the regular files of the folder whose names have the pattern, save those Keep names by
    // device and inode (the inputs of a run) and those still in use (their maker holds them locked, see
    // CreateBeside); returns how many went.
    static int RemoveLeftovers(
        const QString &Folder, const std::function<bool(quint64 Dev, quint64 Ino)> &Keep = nullptr);

    // A new file beside Target under the pattern (Ext last, or Target's own extension), held locked as in
    // use for as long as the descriptor it returns stays open, with Mode's permissions. -1 with errno when
    // it cannot be made; Path then stays as it was.
    static int CreateBeside(
        const QByteArray &Target, mode_t Mode, QByteArray *Path, const QByteArray &Ext = QByteArray());

private:
    void closeLock();

    QString fFinal;
    QString fExt;
    QString fPath;
    bool fMade = false;
    int fLockFd = -1;
};
