/*
 * Starts a program with posix_spawn, its standard input and output on /dev/null and its standard
 * error on a pipe, and follows it through the event loop rather than a blocking wait. Impl holds
 * the child's pid, a process descriptor whose readiness runs reap (or a 5 ms polling timer when
 * pidfd_open fails), and the pipe's read end, whose notifier feeds stderr into the last non-empty
 * line. Start comes first; the waits, Terminate and the result queries act on the launch it made,
 * and a new Start is refused while the last child still runs. Destroying the launch object kills
 * and reaps a child that has not finished.
 */
#include "Process.h"

#include "FileNames.h"
#include "Wait.h"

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

// Passed to posix_spawn, so the child inherits this process's environment.
extern char **environ;

namespace
{

// Bytes of stderr's last line that are kept; an unfinished line is cut back to this once it
// reaches twice as much.
constexpr qsizetype kTailLimit = 4096;

// A descriptor that turns readable when the process exits, or -1 with errno set (ENOSYS when the
// headers lack the call); Start polls instead on -1.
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

// Used with spawn's error number as well as errno; codes without their own French text fall back
// to the system's text in the local encoding.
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

struct TProcessLaunch::Impl {
    pid_t pid = -1;
    int pidFd = -1;
    int errFd = -1;
    // Also set when Start fails, with pid left at -1, so Finished reports true while ExitCode and
    // TermSignal report nothing.
    bool finished = false;
    // The raw waitpid status, read through the W macros.
    int status = 0;
    std::unique_ptr<QSocketNotifier> exitNotifier;
    std::unique_ptr<QSocketNotifier> errNotifier;
    std::unique_ptr<QTimer> poll;     // only where the kernel has no process descriptors
    std::unique_ptr<QTimer> killTimer;
    QByteArray partial;  // the line being written
    QByteArray lastLine; // the last complete non-empty line

    // The blocking waitpid after SIGKILL leaves no zombie behind; it is retried when a signal
    // interrupts it.
    ~Impl()
    {
        if (pid > 0 && !finished) {
            ::kill(pid, SIGKILL);
            int st = 0;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
        }
        closeFds();
    }

    // The notifiers go before the descriptors they watch are closed.
    void closeFds()
    {
        exitNotifier.reset();
        errNotifier.reset();
        poll.reset();
        killTimer.reset();
        if (pidFd >= 0)
            ::close(pidFd);
        if (errFd >= 0)
            ::close(errFd);
        pidFd = errFd = -1;
    }

    // Space, tab, newline, vertical tab, form feed and carriage return count as blank, and so does
    // an empty line.
    static bool blank(const QByteArray &line)
    {
        return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    }

    // Splits a chunk at each newline: with partial empty, "a\nb" makes lastLine "a" and leaves "b"
    // in partial for the next chunk.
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
            // A blank line leaves the previous last line in place.
            if (!blank(partial))
                lastLine = partial.right(kTailLimit);
            partial.clear();
            p = nl + 1;
        }
    }

    // Reads until the pipe is empty (EAGAIN, thanks to O_NONBLOCK) or closed; at end of file the
    // notifier is disabled, since a closed pipe stays readable.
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

    // Non-blocking: waitpid returns 0 while the child runs, and any result other than the pid
    // leaves it unfinished for the next check.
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
        // Output written just before exit may still sit in the pipe; it is read now, before the
        // notifiers are stilled.
        drainStderr();
        // A grandchild may still hold stderr open; nothing more is read from it. The notifiers are only
        // stilled here, since this runs inside one of their signals; they go with the launch object.
        if (exitNotifier)
            exitNotifier->setEnabled(false);
        if (errNotifier)
            errNotifier->setEnabled(false);
        if (poll)
            poll->stop();
        if (killTimer)
            killTimer->stop();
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
    if (d && !d->finished)
        return fail(QStringLiteral("Un programme lancé précédemment est toujours en cours."));
    // A fresh Impl drops the previous finished launch's status and stderr lines.
    d = std::make_unique<Impl>();

    const QByteArray path = EncodeFileName(program);
    std::vector<QByteArray> args;
    args.reserve(size_t(arguments.size()) + 1);
    args.push_back(path);
    for (const QString &a : arguments)
        args.push_back(EncodeFileName(a));
    // argv points into the buffers of args, which must stay alive until posix_spawn returns;
    // argv[0] is the program path.
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Both ends are close-on-exec, so other children never inherit them; the dup2 copy on
    // descriptor 2 is not, and it is the child's stderr.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        const int err = errno;
        d->finished = true;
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    // The path is used as given, with no PATH search; rc is an error number, since posix_spawn
    // does not set errno.
    const int rc = posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        d->finished = true;
        return fail(SystemErrorText(rc));
    }
    d->pid = pid;
    d->errFd = pipeFds[0];
    ::fcntl(d->errFd, F_SETFL, ::fcntl(d->errFd, F_GETFL) | O_NONBLOCK);
    // The lambdas capture the raw Impl pointer; the notifiers and timers that hold them belong to
    // that Impl, so they die with it.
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

// Returns once reap has marked the child finished; nothing happens when nothing was started or it
// already ended.
void TProcessLaunch::WaitForEnd()
{
    if (!d || d->finished)
        return;
    Impl *impl = d.get();
    ProcessMessagesUntil([impl] { return impl->finished; });
}

// True when the child ended by itself; false when stop() came first, in which case the child is
// terminated and still waited for.
bool TProcessLaunch::WaitForEnd(const std::function<bool()> &stop, int graceMs)
{
    if (!d || d->finished)
        return true;
    Impl *impl = d.get();
    ProcessMessagesUntil([impl, &stop] { return impl->finished || stop(); });
    if (impl->finished)
        return true;
    Terminate(graceMs);
    ProcessMessagesUntil([impl] { return impl->finished; });
    return false;
}

// SIGTERM now, then SIGKILL after graceMs unless reap has seen the end first; a second call
// replaces the earlier kill timer.
void TProcessLaunch::Terminate(int graceMs)
{
    if (!d || d->finished || d->pid <= 0)
        return;
    ::kill(d->pid, SIGTERM);
    Impl *impl = d.get();
    d->killTimer = std::make_unique<QTimer>();
    d->killTimer->setSingleShot(true);
    QObject::connect(d->killTimer.get(), &QTimer::timeout, [impl] {
        if (!impl->finished)
            ::kill(impl->pid, SIGKILL);
    });
    d->killTimer->start(graceMs);
}

bool TProcessLaunch::Finished() const
{
    return !d || d->finished;
}

// -1 when nothing was started, the child still runs, or it did not exit normally.
int TProcessLaunch::ExitCode() const
{
    if (!d || !d->finished || d->pid <= 0 || !WIFEXITED(d->status))
        return -1;
    return WEXITSTATUS(d->status);
}

// 0 unless the child was ended by a signal.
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
    // An unfinished non-blank line wins over the last complete one: for stderr "error: x\ncut" the
    // result is "cut".
    const QByteArray line = Impl::blank(d->partial) ? d->lastLine : d->partial.right(kTailLimit);
    return QString::fromUtf8(line.trimmed());
}
