/*
 * Makes hidden temporary files beside an output's final name and removes those that ended runs
 * left behind, with one lock file per folder marking which runs are still alive. TRunHold takes a
 * counted share of this process's lock file for a folder, kept in gLocks under gLocksMutex; the
 * last release unlinks the lock file. TTempOutput::Create and CreateBeside take a hold and make a
 * uniquely named file tagged with RunIdentity; Commit renames it over the final name, Discard
 * unlinks it, and both release the hold. RemoveLeftovers groups a folder's temporary names by run
 * and deletes a run's files only when it can lock that run's lock file itself.
 */
#include "TempOutput.h"

#include "FileNames.h"
#include "Process.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Names take the form "." stem ".part-" run "-" unique ext: for "song.mp3", run ABC123 and unique
// xY9z01, the file is ".song.part-ABC123-xY9z01.mp3". Lock files are ".palvex-run-" run ".lock".
constexpr char kPart[] = ".part-";
constexpr char kLockStart[] = ".palvex-run-";
constexpr char kLockEnd[] = ".lock";
constexpr int kUniqueLength = 6;
// sizeof counts the terminating NUL, so 62 characters are drawn from, never the NUL.
constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool alnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool allAlnum(const QByteArray &s, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (!alnum(s.at(i)))
            return false;
    // An empty range is false, so an empty extension or field fails the match.
    return from < to;
}

QByteArray randomUnique()
{
    QByteArray unique(kUniqueLength, Qt::Uninitialized);
    for (char &c : unique)
        c = kChars[QRandomGenerator::system()->bounded(int(sizeof kChars) - 1)];
    return unique;
}

QByteArray lockName(const QByteArray &run)
{
    return kLockStart + run + kLockEnd;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// This process's lock files, one per folder, each with the number of holds on it.
struct TLockFile {
    // A folder is keyed by device and inode, so two spellings of one folder share a single lock
    // file.
    dev_t Dev = 0;
    ino_t Ino = 0;
    QByteArray Path;
    int Fd = -1;
    int Holds = 0;
};
// std::list keeps each element's address fixed while others are added or erased, and TRunHold uses
// that address as its key.
std::mutex gLocksMutex;
std::list<TLockFile> gLocks;

// The lock file made and locked, and still under its name once locked: a sweep that found it free in
// between (made, not yet locked) may have removed it. -1 with errno.
int makeLockFile(const QByteArray &path)
{
    // Each attempt that meets a lock held elsewhere waits 1 ms, up to 200 attempts.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            // A sweep holds it for a moment before it removes it.
            if (error != EWOULDBLOCK) {
                errno = error;
                return -1;
            }
            ::usleep(1000);
            continue;
        }
        // If a sweep unlinked the name between open and flock, the locked file is orphaned; it is
        // closed and a new one is made.
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && sameFile(held, named)
            && S_ISREG(held.st_mode))
            return fd;
        ::close(fd);
    }
    errno = EWOULDBLOCK;
    return -1;
}

} // namespace

QByteArray RunIdentity()
{
    // Made once per process, so every folder's lock file and temporary name carry the same run.
    static const QByteArray identity = randomUnique();
    return identity;
}

TRunHold::TRunHold(const QByteArray &Folder)
{
    // An empty folder is the current one; the trailing slash lets the lock name be appended
    // directly.
    QByteArray folder = Folder.isEmpty() ? QByteArrayLiteral("./") : Folder;
    if (!folder.endsWith('/'))
        folder += '/';
    struct stat st;
    // On failure fKey stays 0, and Release later does nothing.
    if (::stat(folder.constData(), &st) != 0)
        return;
    const std::lock_guard<std::mutex> lock(gLocksMutex);
    // A folder already locked by this process only gains a hold; no second lock file is made.
    for (TLockFile &l : gLocks) {
        if (l.Dev == st.st_dev && l.Ino == st.st_ino) {
            ++l.Holds;
            fKey = reinterpret_cast<quintptr>(&l);
            return;
        }
    }
    const QByteArray path = folder + lockName(RunIdentity());
    const int fd = makeLockFile(path);
    if (fd < 0)
        return;
    gLocks.push_back({ st.st_dev, st.st_ino, path, fd, 1 });
    fKey = reinterpret_cast<quintptr>(&gLocks.back());
}

TRunHold::~TRunHold()
{
    Release();
}

// The moved-from object gets 0, so only one of the two releases the hold.
TRunHold::TRunHold(TRunHold &&Other) noexcept
    : fKey(Other.fKey)
{
    Other.fKey = 0;
}

TRunHold &TRunHold::operator=(TRunHold &&Other) noexcept
{
    if (this != &Other) {
        Release();
        fKey = Other.fKey;
        Other.fKey = 0;
    }
    return *this;
}

void TRunHold::Release()
{
    if (fKey == 0)
        return;
    const std::lock_guard<std::mutex> lock(gLocksMutex);
    for (auto it = gLocks.begin(); it != gLocks.end(); ++it) {
        if (reinterpret_cast<quintptr>(&*it) != fKey)
            continue;
        // At the last hold the lock file is unlinked before its descriptor is closed, and only if
        // its name still refers to the file held.
        if (--it->Holds == 0) {
            // Removed while still locked: no sweep takes it for another run's meanwhile.
            struct stat held, named;
            if (::fstat(it->Fd, &held) == 0 && ::lstat(it->Path.constData(), &named) == 0
                && sameFile(held, named))
                ::unlink(it->Path.constData());
            ::close(it->Fd);
            gLocks.erase(it);
        }
        break;
    }
    // Cleared so that a later Release, as from the destructor after Commit, does nothing.
    fKey = 0;
}

TTempOutput::TTempOutput(const QString &Final, const QString &Ext)
    : fFinal(Final)
    , fExt(Ext)
{
}

TTempOutput::~TTempOutput()
{
    Discard();
}

bool TTempOutput::Create(QString *ErrorText)
{
    // With no slash, slash + 1 is 0: the folder is empty and the name is the whole path.
    const qsizetype slash = fFinal.lastIndexOf(QLatin1Char('/'));
    const QString folder = fFinal.left(slash + 1);
    const QString name = fFinal.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    // An extension passed in wins over the name's own; a leading dot gives none.
    const QString ext = !fExt.isEmpty() ? fExt : dot > 0 ? name.mid(dot) : QString();
    int error = EEXIST;
    TRunHold hold(EncodeFileName(folder));
    // Without a hold the loop below never runs and this errno is reported, EIO when errno gives
    // nothing better.
    if (!hold.Held())
        error = errno != 0 && errno != EEXIST ? errno : EIO;
    const QString start = folder + QLatin1Char('.') + stem + QLatin1String(kPart)
        + QLatin1String(RunIdentity()) + QLatin1Char('-');
    // Only a name clash (EEXIST) leads to another random name, up to 100 tries.
    for (int attempt = 0; hold.Held() && attempt < 100 && error == EEXIST; ++attempt) {
        const QString path = start + QLatin1String(randomUnique()) + ext;
        // The mode a decoder's own new file would get: 0666 less the umask.
        const int fd
            = ::open(EncodeFileName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only the path is kept: the empty file reserves the name.
        if (fd >= 0) {
            ::close(fd);
            // The hold moves into the object, keeping the folder's lock file until Commit or
            // Discard.
            fHold = std::move(hold);
            fPath = path;
            fMade = true;
            return true;
        }
        error = errno;
    }
    if (ErrorText)
        *ErrorText = QCoreApplication::translate("Convert", "fichier temporaire impossible à créer (%1)")
                         .arg(SystemErrorText(error));
    errno = error;
    return false;
}

bool TTempOutput::Commit(QString *ErrorText)
{
    if (!fMade)
        return false;
    // On failure the temporary file is removed, so none outlives a failed commit.
    if (::rename(EncodeFileName(fPath).constData(), EncodeFileName(fFinal).constData()) != 0) {
        if (ErrorText)
            *ErrorText = QCoreApplication::translate("Convert", "sortie impossible à mettre en place (%1)")
                             .arg(SystemErrorText(errno));
        Discard();
        return false;
    }
    fMade = false;
    fHold.Release();
    return true;
}

void TTempOutput::Discard()
{
    if (fMade)
        ::unlink(EncodeFileName(fPath).constData());
    fMade = false;
    fHold.Release();
}

int TTempOutput::CreateBeside(
    const QByteArray &Target, mode_t Mode, QByteArray *Path, TRunHold *Hold, const QByteArray &Ext)
{
    const qsizetype slash = Target.lastIndexOf('/');
    const QByteArray base = Target.mid(slash + 1);
    const qsizetype dot = base.lastIndexOf('.');
    // The stem is base minus this extension; with no dot past the first character, the extension
    // is empty and the whole base is the stem.
    const QByteArray own = dot > 0 ? base.mid(dot) : QByteArray();
    const QByteArray ext = Ext.isEmpty() ? own : Ext;
    TRunHold hold(Target.left(slash + 1));
    if (!hold.Held())
        return -1;
    // mkostemps replaces the six X's; its suffix length tells it to keep the extension's bytes
    // after them.
    QByteArray name = Target.left(slash + 1) + '.' + base.left(base.size() - own.size()) + kPart
        + RunIdentity() + '-' + QByteArray(kUniqueLength, 'X') + ext;
    const int fd = ::mkostemps(name.data(), int(ext.size()), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // mkostemps makes the file private.
    if (::fchmod(fd, Mode & 07777) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.constData());
        errno = error;
        return -1;
    }
    *Path = name;
    *Hold = std::move(hold);
    return fd;
}

bool TTempOutput::IsTempName(const QByteArray &Name, QByteArray *Run)
{
    // "." NAME ".part-" RUN "-" XXXXXX "." EXT: NAME not empty, RUN and XXXXXX six letters or digits, EXT
    // letters or digits. A user's own hidden file that merely looks alike is left alone.
    const qsizetype dot = Name.lastIndexOf('.');
    // More than 8 bytes after the last dot, or any that is not a letter or digit, rules the name
    // out.
    if (dot < 0 || Name.size() - dot > 9 || !allAlnum(Name, dot + 1, Name.size()) || !Name.startsWith('.'))
        return false;
    // Positions count back from the dot: in ".song.part-ABC123-xY9z01.mp3" dot is 24, unique 18,
    // run 11 and part 5; part at least 2 needs a stem of one byte or more.
    const qsizetype unique = dot - kUniqueLength;
    const qsizetype run = unique - 1 - kUniqueLength;
    const qsizetype part = run - (qsizetype(sizeof kPart) - 1);
    if (part < 2 || Name.mid(part, run - part) != kPart || Name.at(unique - 1) != '-'
        || !allAlnum(Name, run, unique - 1) || !allAlnum(Name, unique, dot))
        return false;
    if (Run)
        *Run = Name.mid(run, kUniqueLength);
    return true;
}

bool TTempOutput::IsRunLockName(const QByteArray &Name, QByteArray *Run)
{
    const qsizetype start = qsizetype(sizeof kLockStart) - 1;
    // The length must be exactly 12 + 6 + 5 = 23 bytes.
    if (Name.size() != start + kUniqueLength + qsizetype(sizeof kLockEnd) - 1 || !Name.startsWith(kLockStart)
        || !Name.endsWith(kLockEnd) || !allAlnum(Name, start, start + kUniqueLength))
        return false;
    if (Run)
        *Run = Name.mid(start, kUniqueLength);
    return true;
}

int TTempOutput::RemoveLeftovers(const QString &Folder, const std::function<bool(quint64, quint64)> &Keep)
{
    const QByteArray folder = EncodeFileName(Folder);
    DIR *dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    QHash<QByteArray, QList<QByteArray>> temps;
    QList<QByteArray> runs;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        QByteArray run;
        if (IsTempName(name, &run))
            temps[run] << name;
        else if (IsRunLockName(name, &run))
            runs << run;
    }
    // Keep lets the caller spare files by device and inode; with none given, nothing is spared.
    const auto kept = [&Keep](const struct stat &st) { return Keep && Keep(st.st_dev, st.st_ino); };
    int removed = 0;
    // Only the runs whose lock file is there can be known to have ended: a temporary name without one is
    // nothing of this program's.
    for (const QByteArray &run : std::as_const(runs)) {
        // This process's own run is never swept.
        if (run == RunIdentity())
            continue;
        const QByteArray lock = lockName(run);
        struct stat seen, st;
        if (::fstatat(dirFd, lock.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)
            || kept(seen))
            continue;
        const int fd
            = ::openat(dirFd, lock.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Locked: the run still works here.
        if (::fstat(fd, &st) != 0 || !sameFile(st, seen) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // Temporary names of runs with no lock file in this folder are never touched.
        for (const QByteArray &name : temps.value(run)) {
            // Only a regular file, never what a link points to.
            if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                && !kept(st) && ::unlinkat(dirFd, name.constData(), 0) == 0)
                ++removed;
        }
        // Removed while this sweep holds it, and only if it is still the file it locked.
        if (::fstatat(dirFd, lock.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, seen))
            ::unlinkat(dirFd, lock.constData(), 0);
        ::close(fd);
    }
    ::closedir(dir);
    // Counts the temporary files removed; lock files are not counted.
    return removed;
}

int WriteAll(int Fd, const void *Data, size_t Size)
{
    const char *data = static_cast<const char *>(Data);
    // Partial writes continue from where they stopped and EINTR retries; the result is 0 or the
    // errno of the failed write.
    while (Size > 0) {
        const ssize_t w = ::write(Fd, data, Size);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return errno;
        data += w;
        Size -= size_t(w);
    }
    return 0;
}
