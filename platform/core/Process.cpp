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
#include <spawn.h>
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

} // namespace

QString SystemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("Le fichier spécifié est introuvable.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Accès refusé.");
    case ENOEXEC:
        return QStringLiteral("Ce fichier n'est pas un programme exécutable valide.");
    case ENOTDIR:
        return QStringLiteral("Le chemin d'accès spécifié est introuvable.");
    case ENAMETOOLONG:
        return QStringLiteral("Le nom de fichier est trop long.");
    case ELOOP:
        return QStringLiteral("Trop de liens symboliques dans le chemin d'accès.");
    case ETXTBSY:
        return QStringLiteral("Le fichier est en cours d'utilisation.");
    case ENOMEM:
    case EAGAIN:
        return QStringLiteral("Ressources système insuffisantes pour lancer le programme.");
    case E2BIG:
        return QStringLiteral("La liste d'arguments est trop longue.");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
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
    bool terminating = false;
    bool killed = false;      // the SIGKILL has gone to the group
    bool ended = false;
    int status = 0;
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
        } else if (pid > 0 && terminating && !ended) {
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
        checkGroup();
    }

    void sendKill()
    {
        if (killed)
            return;
        killed = true;
        ::kill(-pid, SIGKILL);
        killClock.start();
    }

    // Once the program is reaped: the end, unless a stop is under way and some of its group lives on.
    void checkGroup()
    {
        if (ended || !finished)
            return;
        if (terminating && ProcessGroupAlive(pid) && !(killed && killClock.elapsed() >= kAfterKillMs)) {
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

TProcessLaunch::TProcessLaunch() = default;
TProcessLaunch::~TProcessLaunch() = default;

bool TProcessLaunch::Start(const QString &program, const QStringList &arguments, QString *errorText)
{
    auto fail = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (d && !d->ended)
        return fail(QStringLiteral("Un programme lancé précédemment est toujours en cours."));
    d = std::make_unique<Impl>();
    d->onEnded = &OnEnded;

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

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        const int err = errno;
        d->finished = d->ended = true;
        return fail(SystemErrorText(err));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling, whatever this process set up.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // A group of its own, led by the program: a stop can reach everything it starts.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        d->finished = d->ended = true;
        return fail(SystemErrorText(rc));
    }
    d->pid = pid;
    d->errFd = pipeFds[0];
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
    ::kill(-d->pid, SIGTERM);
    Impl *impl = d.get();
    d->killTimer = std::make_unique<QTimer>();
    d->killTimer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the grace is a promise to the program being stopped.
    d->killTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(d->killTimer.get(), &QTimer::timeout, [impl] {
        impl->sendKill();
        impl->checkGroup();
    });
    d->killTimer->start(graceMs);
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
