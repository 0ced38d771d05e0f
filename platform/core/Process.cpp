#include "Process.h"

#include "FileNames.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

extern char **environ;

namespace
{

constexpr qsizetype kTailLimit = 4096;
// After the SIGKILL, how long a group member may take to go before the stop is over anyway.
constexpr int kAfterKillMs = 1000;
// How often a stopped group is looked at: no descriptor tells when the last member has gone.
constexpr int kGroupPollMs = 25;

void processEventsUntil(const std::function<bool()> &done)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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

namespace
{

qint64 monotonicNs()
{
    struct timespec ts {
    };
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The process groups that have a member other than a zombie, from one look at /proc.
struct TGroupTable {
    std::mutex Mutex;
    qint64 TakenNs = -1; // when the look began
    qint64 DoneNs = -1; // when it was over
    qint64 NextNs = -1; // the earliest moment for another look meant for groups being waited for
    std::unordered_set<long> Live;
    bool Known = false; // /proc could be read
};
TGroupTable gGroups;
// How long after a look it still answers "alive": about the time between two looks at a group being stopped,
// so that however many groups are being stopped, and however long a look takes on a loaded machine, there
// is about one look per round of them.
constexpr qint64 kTableFreshNs = 25 * 1000 * 1000;
// Between two looks for groups being waited for, at least this many times the processor time the last one
// took (at most kLookGapMaxNs): the looks never take more than a fifth of a core, however many groups end at
// about the same moment (they then share the next look instead of taking one each).
constexpr qint64 kLookSpacing = 4;
constexpr qint64 kLookGapMaxNs = 50 * 1000 * 1000;

qint64 threadCpuNs()
{
    struct timespec ts {
    };
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void takeGroupTable(TGroupTable &t)
{
    const qint64 cpu = threadCpuNs();
    t.TakenNs = monotonicNs();
    t.Live.clear();
    DIR *proc = ::opendir("/proc");
    t.Known = proc != nullptr;
    if (!proc) {
        t.DoneNs = t.NextNs = t.TakenNs;
        return;
    }
    const int procFd = ::dirfd(proc);
    char path[sizeof "/stat" + sizeof(dirent::d_name)];
    char line[1024];
    while (const dirent *e = ::readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "%s/stat", e->d_name);
        const int fd = ::openat(procFd, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t n = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        line[n] = '\0';
        // "pid (comm) S ppid pgrp ...": the command may hold anything, so read after its last ")".
        const char *close = std::strrchr(line, ')');
        if (!close || close[1] != ' ' || !close[2])
            continue;
        const char state = close[2];
        long ppid = 0, pgrp = 0;
        if (state == 'Z' || state == 'X' || std::sscanf(close + 3, " %ld %ld", &ppid, &pgrp) != 2)
            continue;
        t.Live.insert(pgrp);
    }
    ::closedir(proc);
    t.DoneNs = monotonicNs();
    t.NextNs = t.DoneNs + std::min(kLookSpacing * (threadCpuNs() - cpu), kLookGapMaxNs);
}

enum class TGroupState { Gone, Alive, Unknown };

// Whether some process of the group other than a zombie is still there. NotBeforeNs: only a look begun
// after it tells (the group's leader was reaped then: none can appear once none is left, and an older look
// still counted the leader); without it, a look that saw the group live answers for a while, and only a new
// look tells that it is gone. MayWait: when a new look is needed but the last one is too recent, Unknown
// instead, to ask again at msUntilNextLook().
TGroupState groupState(int pgid, qint64 notBeforeNs, bool mayWait)
{
    if (pgid <= 0)
        return TGroupState::Gone;
    if (::kill(-pgid, 0) != 0 && errno == ESRCH)
        return TGroupState::Gone;
    // Something is there: alive unless every member is a zombie.
    const std::lock_guard<std::mutex> lock(gGroups.Mutex);
    const qint64 now = monotonicNs();
    if (gGroups.TakenNs >= 0 && gGroups.Known && gGroups.TakenNs >= notBeforeNs) {
        const bool live = gGroups.Live.count(pgid) > 0;
        if (live && now - gGroups.DoneNs < kTableFreshNs)
            return TGroupState::Alive;
        if (!live && notBeforeNs >= 0)
            return TGroupState::Gone;
    }
    if (mayWait && now < gGroups.NextNs)
        return TGroupState::Unknown;
    takeGroupTable(gGroups);
    return !gGroups.Known || gGroups.Live.count(pgid) > 0 ? TGroupState::Alive : TGroupState::Gone;
}

// How long until groupState may take a new look for a group being waited for.
int msUntilNextLook()
{
    const std::lock_guard<std::mutex> lock(gGroups.Mutex);
    const qint64 left = gGroups.NextNs - monotonicNs();
    return left <= 0 ? 0 : int(left / 1000000) + 1;
}

// The guard: this program's end of its socket, and the guard's process.
std::mutex gGuardMutex;
int gGuardFd = -1;
pid_t gGuardOwner = -1; // the process that made it: a forked child has none of its own
bool gGuardFailed = false;
constexpr int kGuardGroups = 8192;

// Only system calls from here on: the guard is a fork of a program that may have other threads, one of
// which may have held a lock (the allocator's) at the fork.
[[noreturn]] void runGuard(int fd)
{
    // Nothing of this program's stays open in the guard (a lock file, a pipe someone reads to its end),
    // and no signal meant for this program (a Ctrl+C to its terminal's group) reaches it: it ends only
    // when the program has.
    ::setpgid(0, 0);
    if (fd != 3) {
        ::dup2(fd, 3);
        fd = 3;
    }
    const int null = ::open("/dev/null", O_RDWR);
    for (int std = 0; std < 3; ++std)
        if (null >= 0)
            ::dup2(null, std);
    ::syscall(SYS_close_range, 4u, ~0u, 0u);
    if (::chdir("/") != 0) { }
    int groups[kGuardGroups];
    int count = 0;
    int record = 0;
    size_t have = 0;
    for (;;) {
        const ssize_t n = ::read(fd, reinterpret_cast<char *>(&record) + have, sizeof record - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += size_t(n);
        if (have < sizeof record)
            continue;
        have = 0;
        if (record > 0 && count < kGuardGroups) {
            groups[count++] = record;
        } else if (record < 0) {
            for (int i = 0; i < count; ++i)
                if (groups[i] == -record) {
                    groups[i] = groups[--count];
                    break;
                }
        }
    }
    // The program has gone.
    for (int i = 0; i < count; ++i)
        ::kill(-groups[i], SIGKILL);
    ::_exit(0);
}

// Under gGuardMutex.
bool startGuard()
{
    if (gGuardFd >= 0 && gGuardOwner == ::getpid())
        return true;
    if (gGuardFailed && gGuardOwner == ::getpid())
        return false;
    gGuardOwner = ::getpid();
    gGuardFd = -1;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        gGuardFailed = true;
        return false;
    }
    // Every signal stays blocked in the guard: no handler of this program may run there.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(sv[0]);
        runGuard(sv[1]);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(sv[1]);
    if (pid < 0) {
        ::close(sv[0]);
        gGuardFailed = true;
        return false;
    }
    gGuardFd = sv[0];
    return true;
}

bool tellGuard(int record)
{
    const std::lock_guard<std::mutex> lock(gGuardMutex);
    if (!startGuard())
        return false;
    const char *p = reinterpret_cast<const char *>(&record);
    size_t left = sizeof record;
    while (left > 0) {
        const ssize_t n = ::send(gGuardFd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

} // namespace

bool ProcessGroupAlive(int pgid)
{
    return groupState(pgid, -1, false) == TGroupState::Alive;
}

bool GuardProcessGroup(int pgid)
{
    return pgid > 0 && tellGuard(pgid);
}

void ForgetProcessGroup(int pgid)
{
    if (pgid > 0)
        tellGuard(-pgid);
}

struct TProcessLaunch::Impl {
    pid_t pid = -1;
    int pidFd = -1;
    int errFd = -1;
    bool finished = false;
    bool terminating = false; // a stop was asked for
    bool leftovers = false; // some of the group outlived the program itself and is being ended
    bool killed = false; // the SIGKILL has gone to the group
    bool ended = false;
    bool guarded = false; // the guard knows the group
    qint64 reapedNs = -1;
    int status = 0;
    int graceMs = 2000;
    std::function<void()> *onEnded = nullptr;
    std::unique_ptr<QSocketNotifier> exitNotifier;
    std::unique_ptr<QSocketNotifier> errNotifier;
    std::unique_ptr<QTimer> poll; // only where the kernel has no process descriptors
    std::unique_ptr<QTimer> killTimer;
    std::unique_ptr<QTimer> groupTimer;
    QElapsedTimer killClock;
    QByteArray partial; // the line being written
    QByteArray lastLine; // the last complete non-empty line

    ~Impl()
    {
        if (pid > 0 && !finished) {
            ::kill(-pid, SIGKILL);
            int st = 0;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) { }
        } else if (pid > 0 && !ended) {
            // Some of the group was still there after the program's end.
            ::kill(-pid, SIGKILL);
        }
        forget();
        closeFds();
    }

    void forget()
    {
        if (guarded)
            ForgetProcessGroup(pid);
        guarded = false;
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
        return std::all_of(
            line.begin(), line.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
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
        reapedNs = monotonicNs();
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

    // Once the program is reaped: the end, unless some of its group lives on. Whatever the program started
    // and left running is ended before its end counts, as a service manager does with what a unit leaves
    // behind: it may still be writing the output.
    void checkGroup()
    {
        if (ended || !finished)
            return;
        const TGroupState state = killed && killClock.elapsed() >= kAfterKillMs
            ? TGroupState::Gone
            : groupState(pid, reapedNs, true);
        if (state != TGroupState::Gone) {
            if (state == TGroupState::Alive && !terminating && !leftovers) {
                leftovers = true;
                endGroup(graceMs);
            }
            // Not known yet: the look that tells is shared with the other groups ending meanwhile.
            if (!groupTimer) {
                groupTimer = std::make_unique<QTimer>();
                groupTimer->setSingleShot(true);
                groupTimer->setTimerType(Qt::PreciseTimer);
                QObject::connect(groupTimer.get(), &QTimer::timeout, [this] { checkGroup(); });
            }
            groupTimer->start(state == TGroupState::Alive ? kGroupPollMs : msUntilNextLook());
            return;
        }
        ended = true;
        forget();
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

// The vfork in a frame of its own, which the child never returns from: none of the caller's locals live in
// the frame the two share until the exec.
[[gnu::noinline]] pid_t forkChild(const TChildSetup &Setup)
{
    const pid_t pid = ::vfork();
    if (pid == 0)
        runChild(Setup);
    return pid;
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
    const TChildSetup setup { path.constData(), argv.data(), environ, errPipe[1], StdoutFd, execPipe[1],
        ::getpid(), gLimitRaised ? &gStartLimit : nullptr };

    // No handler of this program may run in the child before its signals are back to their defaults:
    // the child shares this process's memory until its exec (vfork: no copy of a large program's pages,
    // as posix_spawn does it), so one would corrupt this program's state.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = forkChild(setup);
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
    // What the program starts dies with this process too, even one killed outright.
    d->guarded = GuardProcessGroup(pid);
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
