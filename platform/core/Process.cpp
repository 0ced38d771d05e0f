#include "Process.h"

#include "FileNames.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

constexpr qsizetype kTailLimit = 4096;
// After the SIGKILL, how long a group member may take to go before the stop is over anyway.
constexpr int kAfterKillMs = 1000;
// How often a stopped group is looked at: no descriptor tells when the last member has gone.
constexpr int kGroupPollMs = 10;

void processEventsUntil(const std::function<bool()> &done)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The state letter of a process from /proc/PID/stat, and its process group; false when it is gone.
bool readProcStat(const QByteArray &pid, char *state, long *pgrp)
{
    QFile f(QByteArrayLiteral("/proc/") + pid + QByteArrayLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = f.read(1024);
    // "pid (comm) S ppid pgrp ...": the command may hold anything, so read after its last ")".
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields[0].isEmpty())
        return false;
    *state = fields[0].at(0);
    *pgrp = fields[2].toLong();
    return true;
}

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// The open-file limit this program was started with, once it has raised its own.
struct rlimit gStartLimit {
};
bool gLimitRaised = false;

} // namespace

QString SystemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return QCoreApplication::translate("Process", "Le fichier spécifié est introuvable.");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("Process", "Accès refusé.");
    case ENOEXEC:
        return QCoreApplication::translate("Process", "Ce fichier n'est pas un programme exécutable valide.");
    case ENOTDIR:
        return QCoreApplication::translate("Process", "Le chemin d'accès spécifié est introuvable.");
    case ENAMETOOLONG:
        return QCoreApplication::translate("Process", "Le nom de fichier est trop long.");
    case ELOOP:
        return QCoreApplication::translate("Process", "Trop de liens symboliques dans le chemin d'accès.");
    case ETXTBSY:
        return QCoreApplication::translate("Process", "Le fichier est en cours d'utilisation.");
    case ENOMEM:
    case EAGAIN:
        return QCoreApplication::translate(
            "Process", "Ressources système insuffisantes pour lancer le programme.");
    case E2BIG:
        return QCoreApplication::translate("Process", "La liste d'arguments est trop longue.");
    case EEXIST:
        return QCoreApplication::translate("Process", "Le fichier existe déjà.");
    case EROFS:
        return QCoreApplication::translate("Process", "Le système de fichiers est en lecture seule.");
    case EMFILE:
        return QCoreApplication::translate("Process", "Trop de fichiers ouverts par le programme.");
    case ENFILE:
        return QCoreApplication::translate("Process", "Trop de fichiers ouverts sur le système.");
    case ENOSPC:
        return QCoreApplication::translate("Process", "Il n'y a plus assez d'espace sur le disque.");
    case EDQUOT:
        return QCoreApplication::translate("Process", "Le quota d'espace disque est dépassé.");
    case EFBIG:
        return QCoreApplication::translate("Process", "Le fichier est trop volumineux.");
    case EISDIR:
        return QCoreApplication::translate("Process", "Le chemin désigne un dossier.");
    case ENOTEMPTY:
        return QCoreApplication::translate("Process", "Le dossier n'est pas vide.");
    case EXDEV:
        return QCoreApplication::translate(
            "Process", "Impossible de déplacer le fichier vers un autre système de fichiers.");
    case EMLINK:
        return QCoreApplication::translate("Process", "Trop de liens vers ce fichier ou ce dossier.");
    case EBUSY:
        return QCoreApplication::translate("Process", "La ressource demandée est occupée.");
    case EIO:
        return QCoreApplication::translate("Process", "Erreur d'entrée/sortie sur le périphérique.");
    case ENXIO:
    case ENODEV:
        return QCoreApplication::translate("Process", "Le périphérique est introuvable.");
    case EINVAL:
        return QCoreApplication::translate("Process", "Paramètre incorrect.");
    case EOVERFLOW:
        return QCoreApplication::translate("Process", "Le fichier est trop grand pour être traité.");
    case EINTR:
        return QCoreApplication::translate("Process", "L'opération a été interrompue.");
    case EBADF:
        return QCoreApplication::translate("Process", "Descripteur de fichier non valide.");
    case ESTALE:
        return QCoreApplication::translate(
            "Process", "Le fichier n'est plus accessible sur le partage réseau.");
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return QCoreApplication::translate("Process", "La connexion au partage réseau a été perdue.");
    case EPIPE:
        return QCoreApplication::translate("Process", "Le canal de communication a été fermé.");
    case ENOSYS:
    case EOPNOTSUPP:
        return QCoreApplication::translate("Process", "Opération non prise en charge.");
    case ELIBBAD:
    case ELIBACC:
        return QCoreApplication::translate(
            "Process", "Une bibliothèque partagée nécessaire est absente ou endommagée.");
    case ENOLCK:
        return QCoreApplication::translate("Process", "Aucun verrou disponible.");
    default: {
        // No English text at the end of a French line: the number and the symbolic name say enough.
        const char *name = strerrorname_np(error);
        return name ? QCoreApplication::translate("Process", "Erreur système n° %1 (%2).")
                          .arg(error)
                          .arg(QLatin1String(name))
                    : QCoreApplication::translate("Process", "Erreur système n° %1.").arg(error);
    }
    }
}

qint64 RaiseDescriptorLimit()
{
    struct rlimit limit {
    };
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            if (!gLimitRaised)
                gStartLimit = limit;
            gLimitRaised = true;
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? qint64(1) << 30 : qint64(limit.rlim_cur);
}

bool ProcessGroupAlive(int pgid)
{
    if (pgid <= 0)
        return false;
    if (::kill(-pgid, 0) != 0 && errno == ESRCH)
        return false;
    // Something is there: alive unless every member is a zombie.
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return true;
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!entry.at(0).isDigit())
            continue;
        char state = 0;
        long pgrp = 0;
        if (readProcStat(entry.toLatin1(), &state, &pgrp) && pgrp == pgid && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}

struct TProcessLaunch::Impl {
    pid_t pid = -1;
    int pidFd = -1;
    int errFd = -1;
    bool finished = false;
    bool terminating = false; // a stop was asked for
    bool leftovers = false; // some of the group outlived the program itself and is being ended
    bool killed = false;      // the SIGKILL has gone to the group
    bool ended = false;
    int status = 0;
    int graceMs = 2000;
    std::function<void()> *onEnded = nullptr;
    std::unique_ptr<QSocketNotifier> exitNotifier;
    std::unique_ptr<QSocketNotifier> errNotifier;
    std::unique_ptr<QTimer> poll;     // only where the kernel has no process descriptors
    std::unique_ptr<QTimer> killTimer;
    std::unique_ptr<QTimer> groupTimer;
    QElapsedTimer killClock;
    QByteArray partial;  // the line being written
    QByteArray lastLine; // the last complete non-empty line

    ~Impl()
    {
        if (pid > 0 && !finished) {
            ::kill(-pid, SIGKILL);
            int st = 0;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
        } else if (pid > 0 && (terminating || leftovers) && !ended) {
            ::kill(-pid, SIGKILL);
        }
        closeFds();
    }

    void closeFds()
    {
        exitNotifier.reset();
        errNotifier.reset();
        poll.reset();
        killTimer.reset();
        groupTimer.reset();
        if (pidFd >= 0)
            ::close(pidFd);
        if (errFd >= 0)
            ::close(errFd);
        pidFd = errFd = -1;
    }

    static bool blank(const QByteArray &line)
    {
        return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    }

    void takeStderr(const char *data, qsizetype n)
    {
        const char *p = data;
        const char *const end = data + n;
        while (p < end) {
            const auto *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            partial.append(p, (nl ? nl : end) - p);
            // Only the end of an endless line is kept.
            if (partial.size() >= 2 * kTailLimit)
                partial.remove(0, partial.size() - kTailLimit);
            if (!nl)
                return;
            if (!blank(partial))
                lastLine = partial.right(kTailLimit);
            partial.clear();
            p = nl + 1;
        }
    }

    void drainStderr()
    {
        if (errFd < 0)
            return;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(errFd, buf, sizeof buf);
            if (n > 0) {
                takeStderr(buf, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 && errNotifier) // every writer has gone
                errNotifier->setEnabled(false);
            return;
        }
    }

    void reap()
    {
        if (finished || pid <= 0)
            return;
        int st = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &st, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r != pid)
            return;
        status = st;
        finished = true;
        drainStderr();
        // A grandchild may still hold stderr open; nothing more is read from it. The notifiers are only
        // stilled here, since this runs inside one of their signals; they go with the launch object.
        if (exitNotifier)
            exitNotifier->setEnabled(false);
        if (errNotifier)
            errNotifier->setEnabled(false);
        if (poll)
            poll->stop();
        // Whatever the program started and left running is ended before its end counts, as a service
        // manager does with what a unit leaves behind: it may still be writing the output.
        if (!terminating && ProcessGroupAlive(pid)) {
            leftovers = true;
            endGroup(graceMs);
        }
        checkGroup();
    }

    // SIGTERM to the group now, SIGKILL after the grace if any of it is still there.
    void endGroup(int grace)
    {
        if (killTimer)
            return;
        ::kill(-pid, SIGTERM);
        killTimer = std::make_unique<QTimer>();
        killTimer->setSingleShot(true);
        // A coarse timer may fire up to 5 % early: the grace is a promise to the program being stopped.
        killTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(killTimer.get(), &QTimer::timeout, [this] {
            sendKill();
            checkGroup();
        });
        killTimer->start(grace);
    }

    void sendKill()
    {
        if (killed)
            return;
        killed = true;
        ::kill(-pid, SIGKILL);
        killClock.start();
    }

    // Once the program is reaped: the end, unless some of its group is being ended and lives on.
    void checkGroup()
    {
        if (ended || !finished)
            return;
        if ((terminating || leftovers) && ProcessGroupAlive(pid)
            && !(killed && killClock.elapsed() >= kAfterKillMs)) {
            if (!groupTimer) {
                groupTimer = std::make_unique<QTimer>();
                QObject::connect(groupTimer.get(), &QTimer::timeout, [this] { checkGroup(); });
                groupTimer->start(kGroupPollMs);
            }
            return;
        }
        ended = true;
        if (groupTimer)
            groupTimer->stop();
        if (killTimer)
            killTimer->stop();
        if (onEnded && *onEnded)
            (*onEnded)();
    }
};

namespace
{

// What the child needs, all prepared before the vfork: between vfork and exec only async-signal-safe calls
// that write nothing this process reads afterwards, save the error sent through the pipe.
struct TChildSetup {
    const char *path;
    char *const *argv;
    char *const *envp;
    int errWrite; // becomes stderr
    int outFd; // becomes stdout, or -1 for the null device
    int execWrite; // close-on-exec: an exec that fails writes its errno here
    pid_t parent;
    const struct rlimit *startLimit; // the open-file limit to give back, or null
};


[[noreturn]] void childFailed(int execFd, int error)
{
    while (::write(execFd, &error, sizeof error) < 0 && errno == EINTR) { }
    ::_exit(127);
}

[[noreturn]] void runChild(const TChildSetup &s)
{
    // Default handling of every signal: this program's handlers mean nothing in the child, and what it
    // ignores the child must not ignore. Signals are still blocked here, so none of ours can run.
    struct sigaction dfl {
    };
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &dfl, nullptr);
    // A group of its own, led by the program: a stop can reach everything it starts.
    ::setpgid(0, 0);
    // It dies with this program, even one killed outright. The parent may have gone before the
    // request took effect: then nobody would ever send the signal.
    if (::prctl(PR_SET_PDEATHSIG, static_cast<unsigned long>(SIGKILL)) != 0)
        childFailed(s.execWrite, errno);
    if (::getppid() != s.parent)
        ::_exit(127);
    // Above the standard descriptors before they are replaced (one of them may be closed in this process).
    const int execFd = ::fcntl(s.execWrite, F_DUPFD_CLOEXEC, 3);
    const int errFd = ::fcntl(s.errWrite, F_DUPFD_CLOEXEC, 3);
    const int outFd = s.outFd >= 0 ? ::fcntl(s.outFd, F_DUPFD_CLOEXEC, 3) : -2;
    if (execFd < 0 || errFd < 0 || outFd == -1)
        childFailed(execFd < 0 ? s.execWrite : execFd, errno);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(outFd >= 0 ? outFd : null, 1) < 0 || ::dup2(errFd, 2) < 0)
        childFailed(execFd, errno);
    if (null > 2)
        ::close(null);
    if (s.startLimit)
        ::setrlimit(RLIMIT_NOFILE, s.startLimit);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(s.path, s.argv, s.envp);
    childFailed(execFd, errno);
}

// The launch failed with ENOENT though the program is there: what is missing is what it needs to run.
QString missingPartText(const QByteArray &path)
{
    QFile f(DecodeFileName(path));
    if (!f.open(QIODevice::ReadOnly))
        return SystemErrorText(ENOENT);
    const QByteArray head = f.read(256);
    if (head.startsWith("#!")) {
        QByteArray line = head.mid(2, head.indexOf('\n') < 0 ? -1 : head.indexOf('\n') - 2).trimmed();
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            line.truncate(space);
        return QCoreApplication::translate("Process", "L'interpréteur du script est introuvable : %1")
            .arg(DecodeFileName(line));
    }
    return QCoreApplication::translate("Process",
        "Le programme ne peut pas être chargé : son chargeur ou une bibliothèque est "
        "introuvable.");
}

} // namespace

TProcessLaunch::TProcessLaunch() = default;
TProcessLaunch::~TProcessLaunch() = default;

bool TProcessLaunch::Start(const QString &program, const QStringList &arguments, QString *errorText)
{
    fStartError = 0;
    auto fail = [this, errorText](int error, const QString &text) {
        fStartError = error;
        if (errorText)
            *errorText = text;
        return false;
    };
    if (d && !d->ended)
        return fail(EBUSY,
            QCoreApplication::translate("Process", "Un programme lancé précédemment est toujours en cours."));
    d = std::make_unique<Impl>();
    d->onEnded = &OnEnded;
    d->graceMs = GraceMs;

    const QByteArray path = EncodeFileName(program);
    std::vector<QByteArray> args;
    args.reserve(size_t(arguments.size()) + 1);
    args.push_back(path);
    for (const QString &a : arguments)
        args.push_back(EncodeFileName(a));
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int errPipe[2], execPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        const int err = errno;
        d->finished = d->ended = true;
        return fail(err, SystemErrorText(err));
    }
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        d->finished = d->ended = true;
        return fail(err, SystemErrorText(err));
    }
    const TChildSetup setup { path.constData(), argv.data(), environ, errPipe[1], StdoutFd, execPipe[1], ::getpid(),
        gLimitRaised ? &gStartLimit : nullptr };

    // No handler of this program may run in the child before its signals are back to their defaults:
    // the child shares this process's memory until its exec (vfork: no copy of a large program's pages,
    // as posix_spawn does it), so one would corrupt this program's state.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::vfork();
    if (pid == 0)
        runChild(setup);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(errPipe[1]);
    ::close(execPipe[1]);
    if (pid < 0) {
        ::close(errPipe[0]);
        ::close(execPipe[0]);
        d->finished = d->ended = true;
        return fail(forkError, SystemErrorText(forkError));
    }
    // Set here too, so that a stop right after the start reaches the group whoever runs first.
    ::setpgid(pid, pid);

    // Nothing comes through this pipe when the exec succeeds: it closes with the exec.
    int execError = 0;
    ssize_t got;
    do {
        got = ::read(execPipe[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    ::close(execPipe[0]);
    if (got == ssize_t(sizeof execError)) {
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) { }
        ::close(errPipe[0]);
        d->finished = d->ended = true;
        struct stat info;
        if (execError == ENOENT && ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
            return fail(execError, missingPartText(path));
        return fail(execError, SystemErrorText(execError));
    }
    d->pid = pid;
    d->errFd = errPipe[0];
    ::fcntl(d->errFd, F_SETFL, ::fcntl(d->errFd, F_GETFL) | O_NONBLOCK);
    Impl *impl = d.get();
    d->errNotifier = std::make_unique<QSocketNotifier>(d->errFd, QSocketNotifier::Read);
    QObject::connect(d->errNotifier.get(), &QSocketNotifier::activated, [impl] { impl->drainStderr(); });

    d->pidFd = openPidFd(pid);
    if (d->pidFd >= 0) {
        d->exitNotifier = std::make_unique<QSocketNotifier>(d->pidFd, QSocketNotifier::Read);
        QObject::connect(d->exitNotifier.get(), &QSocketNotifier::activated, [impl] { impl->reap(); });
    } else {
        // Old kernels: look now and then. Not taken on any kernel this program is built for.
        d->poll = std::make_unique<QTimer>();
        QObject::connect(d->poll.get(), &QTimer::timeout, [impl] { impl->reap(); });
        d->poll->start(5);
    }
    if (errorText)
        errorText->clear();
    return true;
}

void TProcessLaunch::WaitForEnd()
{
    if (!d || d->ended)
        return;
    Impl *impl = d.get();
    processEventsUntil([impl] { return impl->ended; });
}

bool TProcessLaunch::WaitForEnd(const std::function<bool()> &stop, int graceMs)
{
    if (!d || d->ended)
        return !d || !d->terminating;
    Impl *impl = d.get();
    processEventsUntil([impl, &stop] { return impl->ended || stop(); });
    if (!impl->ended)
        Terminate(graceMs);
    processEventsUntil([impl] { return impl->ended; });
    return !impl->terminating;
}

void TProcessLaunch::Terminate(int graceMs)
{
    if (!d || d->ended || d->pid <= 0 || d->terminating)
        return;
    d->terminating = true;
    // Leftovers already being ended: their SIGTERM has gone and the SIGKILL is on its way.
    d->endGroup(graceMs);
}

bool TProcessLaunch::Finished() const
{
    return !d || d->finished;
}

bool TProcessLaunch::Ended() const
{
    return !d || d->ended;
}

bool TProcessLaunch::Terminating() const
{
    return d && d->terminating;
}

bool TProcessLaunch::LeftProcesses() const
{
    return d && d->leftovers;
}

int TProcessLaunch::ProcessGroup() const
{
    return d && d->pid > 0 ? int(d->pid) : -1;
}

int TProcessLaunch::ExitCode() const
{
    if (!d || !d->finished || d->pid <= 0 || !WIFEXITED(d->status))
        return -1;
    return WEXITSTATUS(d->status);
}

int TProcessLaunch::TermSignal() const
{
    if (!d || !d->finished || d->pid <= 0 || !WIFSIGNALED(d->status))
        return 0;
    return WTERMSIG(d->status);
}

QString TProcessLaunch::LastErrorLine() const
{
    if (!d)
        return QString();
    const QByteArray line = Impl::blank(d->partial) ? d->lastLine : d->partial.right(kTailLimit);
    return QString::fromUtf8(line.trimmed());
}
