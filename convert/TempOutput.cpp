#include "TempOutput.h"

#include "FileNames.h"
#include "OutputFormat.h"
#include "Process.h"

#include <QCoreApplication>
#include <QList>
#include <QRandomGenerator>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr char kPart[] = ".part-";
constexpr int kUniqueLength = 6;
// The extensions outputs are written with.
bool outputExt(const QByteArray &ext)
{
    for (const TOutputFormat &f : OutputFormats())
        if (ext == f.Ext)
            return true;
    return false;
}

bool alnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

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
    const qsizetype slash = fFinal.lastIndexOf(QLatin1Char('/'));
    const QString folder = fFinal.left(slash + 1);
    const QString name = fFinal.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = !fExt.isEmpty() ? fExt : dot > 0 ? name.mid(dot) : QString();
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        QString unique(kUniqueLength, Qt::Uninitialized);
        for (QChar &c : unique)
            c = QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)]);
        const QString path = folder + QLatin1Char('.') + stem + QLatin1String(kPart) + unique + ext;
        // The mode a decoder's own new file would get: 0666 less the umask.
        const int fd
            = ::open(EncodeFileName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held locked while the file lives: another run's leftover sweep of the same folder sees it
            // is in use.
            ::flock(fd, LOCK_EX | LOCK_NB);
            fLockFd = fd;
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
    if (::rename(EncodeFileName(fPath).constData(), EncodeFileName(fFinal).constData()) != 0) {
        if (ErrorText)
            *ErrorText = QCoreApplication::translate("Convert", "sortie impossible à mettre en place (%1)")
                             .arg(SystemErrorText(errno));
        Discard();
        return false;
    }
    fMade = false;
    closeLock();
    return true;
}

void TTempOutput::Discard()
{
    if (fMade)
        ::unlink(EncodeFileName(fPath).constData());
    fMade = false;
    closeLock();
}

void TTempOutput::closeLock()
{
    if (fLockFd >= 0)
        ::close(fLockFd);
    fLockFd = -1;
}

int TTempOutput::CreateBeside(const QByteArray &Target, mode_t Mode, QByteArray *Path, const QByteArray &Ext)
{
    const qsizetype slash = Target.lastIndexOf('/');
    const QByteArray base = Target.mid(slash + 1);
    const qsizetype dot = base.lastIndexOf('.');
    const QByteArray own = dot > 0 ? base.mid(dot) : QByteArray();
    const QByteArray ext = Ext.isEmpty() ? own : Ext;
    QByteArray name = Target.left(slash + 1) + '.' + base.left(base.size() - own.size()) + kPart
        + QByteArray(kUniqueLength, 'X') + ext;
    const int fd = ::mkostemps(name.data(), int(ext.size()), O_CLOEXEC);
    if (fd < 0)
        return -1;
    ::flock(fd, LOCK_EX | LOCK_NB);
    // mkostemps makes the file private.
    if (::fchmod(fd, Mode & 07777) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.constData());
        errno = error;
        return -1;
    }
    *Path = name;
    return fd;
}

bool TTempOutput::IsTempName(const QByteArray &Name)
{
    // "." NAME ".part-" XXXXXX EXT, NAME not empty, EXT one of the outputs' extensions: a user's own
    // hidden file that merely looks alike is left alone.
    const qsizetype dot = Name.lastIndexOf('.');
    if (dot < 0 || !outputExt(Name.mid(dot)) || Name.at(0) != '.')
        return false;
    const qsizetype unique = dot - kUniqueLength;
    const qsizetype part = unique - (qsizetype(sizeof kPart) - 1);
    if (part < 2 || Name.mid(part, unique - part) != kPart)
        return false;
    for (qsizetype i = unique; i < dot; ++i)
        if (!alnum(Name.at(i)))
            return false;
    return true;
}

int TTempOutput::RemoveLeftovers(const QString &Folder, const std::function<bool(quint64, quint64)> &Keep)
{
    const QByteArray folder = EncodeFileName(Folder);
    DIR *dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (!IsTempName(name))
            continue;
        // Only a regular file is opened (opening a device may act on it), and only the one looked at.
        struct stat seen, st;
        if (::fstatat(dirFd, e->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode))
            continue;
        // One that cannot be opened to see whether it is in use is left alone.
        const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Locked by its maker: a run still writing into this folder.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == seen.st_ino
            && st.st_dev == seen.st_dev && !(Keep && Keep(st.st_dev, st.st_ino))
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dirFd, e->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}
