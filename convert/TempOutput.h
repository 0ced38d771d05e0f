#pragma once
// An output written under a temporary name beside its real one, and moved into place only once it is
// complete: whoever looks at the real name (a resumed run, a player) never meets a cut-off file.
//
// Each run has an identity, RUN (six letters or digits), and holds a lock file ".palvex-run-RUN.lock" in
// every folder it writes to, locked for as long as it works there and removed when it is done. For
// FOLDER/NAME.EXT the temporary name is FOLDER/.NAME.part-RUN-XXXXXX.EXT: hidden, the same extension last
// (a decoder may go by it), six letters or digits that make it unique. Whether a run still uses a
// temporary file is read from its run's lock, never from the file itself: a decoder may replace the file
// it was given (write elsewhere and rename over it), and nothing of that run's may then look abandoned.
// A run killed outright leaves its files and its lock file, which is then free: a later run that uses the
// folder removes both, recognising them by that exact pattern; anything else stays.
#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/types.h>

// This process's run identity: six letters or digits, drawn once.
QByteArray RunIdentity();

// A hold on this run's lock file in one folder. Holds on the same folder share the file, which is made
// and locked with the first and removed with the last. Safe from any thread.
class TRunHold
{
public:
    TRunHold() = default;
    // Folder: a folder's path, with or without its trailing "/"; empty for the current folder.
    explicit TRunHold(const QByteArray &Folder);
    ~TRunHold();
    TRunHold(TRunHold &&Other) noexcept;
    TRunHold &operator=(TRunHold &&Other) noexcept;
    TRunHold(const TRunHold &) = delete;
    TRunHold &operator=(const TRunHold &) = delete;

    // False with errno set when the lock file could not be made or locked.
    bool Held() const { return fKey != 0; }
    void Release();

private:
    quintptr fKey = 0;
};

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

    // Whether a file name (no folder) has the temporary pattern; Run, when given, gets its run's identity.
    static bool IsTempName(const QByteArray &Name, QByteArray *Run = nullptr);
    // Whether a file name (no folder) is a run's lock file; Run, when given, gets its run's identity.
    static bool IsRunLockName(const QByteArray &Name, QByteArray *Run = nullptr);
    // Removes the regular files of the folder that have the temporary pattern and whose run's lock file is
    // there and free (its run has ended), then those lock files; save the files Keep names by device and
    // inode (the inputs of a run). Returns how many temporary files went.
    static int RemoveLeftovers(
        const QString &Folder, const std::function<bool(quint64 Dev, quint64 Ino)> &Keep = nullptr);

    // A new file beside Target under the pattern (Ext last, or Target's own extension), with Mode's
    // permissions; Hold keeps this run's lock in its folder until it is released, after the file has been
    // renamed or removed. -1 with errno when it cannot be made; Path then stays as it was.
    static int CreateBeside(const QByteArray &Target, mode_t Mode, QByteArray *Path, TRunHold *Hold,
        const QByteArray &Ext = QByteArray());

private:
    QString fFinal;
    QString fExt;
    QString fPath;
    bool fMade = false;
    TRunHold fHold;
};

// Writes all of Data, through short writes and interruptions: 0, or errno.
int WriteAll(int Fd, const void *Data, size_t Size);
