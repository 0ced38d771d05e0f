#include "WineRoute.h"

#include "FileNames.h"
#include "WorkFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

quint32 le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

// What of a PE file the kind needs: the signature, the 20-byte file header and the optional header's magic.
constexpr int kPeHeadBytes = 4 + 20 + 2;
constexpr qint64 kMaxLfanew = 1 << 24;

QByteArray readAt(int fd, qint64 offset, qsizetype n)
{
    QByteArray buf(n, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, buf.data() + got, size_t(n - got), off_t(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += r;
    }
    buf.truncate(got);
    return buf;
}

bool isElf(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray head = readAt(fd, 0, 4);
    ::close(fd);
    return head
        == QByteArray("\x7f"
                      "ELF",
            4);
}

bool executable(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0;
}

QList<QByteArray> searchFolders()
{
    QByteArray list = qgetenv("PALVEX_WINE_PATH");
    if (!qEnvironmentVariableIsSet("PALVEX_WINE_PATH"))
        list = QByteArrayLiteral("/usr/lib/wine:") + qgetenv("PATH");
    QList<QByteArray> folders;
    for (const QByteArray &f : list.split(':'))
        if (f.startsWith('/'))
            folders << f;
    return folders;
}

// The first program of these names in the search folders. Debian's /usr/bin/wine and wineserver are scripts
// that pick a loader and add options of their own: only the programs themselves are taken.
QByteArray findProgram(std::initializer_list<const char *> names)
{
    const QList<QByteArray> folders = searchFolders();
    for (const char *name : names)
        for (const QByteArray &folder : folders) {
            const QByteArray path = folder + '/' + name;
            if (executable(path) && isElf(path))
                return path;
        }
    return QByteArray();
}

QByteArray findInPath(const char *name)
{
    for (const QByteArray &folder : qgetenv("PATH").split(':')) {
        const QByteArray path = folder + '/' + name;
        if (folder.startsWith('/') && executable(path))
            return path;
    }
    for (const char *folder : { "/usr/bin/", "/bin/" }) {
        const QByteArray path = QByteArray(folder) + name;
        if (executable(path))
            return path;
    }
    return QByteArray();
}

struct TWineTools {
    QByteArray Loader64, Loader32, Server;
    QByteArray loaderFor(TPeKind kind) const { return kind == TPeKind::Pe32 ? Loader32 : Loader64; }
};

TWineTools findTools()
{
    TWineTools t;
    t.Loader64 = findProgram({ "wine64" });
    t.Loader32 = findProgram({ "wine" });
    t.Server = findProgram({ "wineserver64", "wineserver32", "wineserver" });
    return t;
}

// The environment Wine runs in: the prefix, no debug output, no Mono or Gecko installer prompt, no menu
// entries or file associations written into the user's desktop for the private prefix (nor the process
// that writes them), no display (a console decoder needs none, and without one no dialog can wait for a
// click nobody gives), and a UTF-8 character set, without which Wine garbles every accented name.
QList<QByteArray> wineVariables(const QByteArray &prefix)
{
    QList<QByteArray> vars { "WINEPREFIX=" + prefix, "WINEDEBUG=-all",
        "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d" };
    QByteArray ctype = qgetenv("LC_ALL");
    if (ctype.isEmpty())
        ctype = qgetenv("LC_CTYPE");
    if (ctype.isEmpty())
        ctype = qgetenv("LANG");
    const QByteArray lower = ctype.toLower();
    if (!lower.contains("utf-8") && !lower.contains("utf8"))
        vars << "LC_ALL=C.UTF-8";
    return vars;
}

const QList<QByteArray> kDropped { "DISPLAY", "WAYLAND_DISPLAY", "WINEPREFIX", "WINEDEBUG",
    "WINEDLLOVERRIDES", "WINESERVER", "WINELOADER", "WINEARCH" };

std::vector<QByteArray> wineEnvironment(const QByteArray &prefix)
{
    const QList<QByteArray> vars = wineVariables(prefix);
    const bool dropLcAll
        = std::any_of(vars.begin(), vars.end(), [](const QByteArray &v) { return v.startsWith("LC_ALL="); });
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('='));
        if (kDropped.contains(name) || (dropLcAll && name == "LC_ALL"))
            continue;
        env.push_back(entry);
    }
    for (const QByteArray &v : vars)
        env.push_back(v);
    return env;
}

// Starts a program in a session of its own (out of every process group of this program's, and of the
// terminal's Ctrl+C), its standard streams on the null device. The process id, or -1 with errno.
pid_t spawnDetached(const QByteArray &program, const QList<QByteArray> &args, const QByteArray &prefix)
{
    std::vector<QByteArray> argBytes { program };
    for (const QByteArray &a : args)
        argBytes.push_back(a);
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes = wineEnvironment(prefix);
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // Wine's server outlives the job: no descriptor of this program's (a run's lock) may live on in it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return pid;
}

int waitExit(pid_t pid)
{
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Serves events until done() or stop(); false when stopped. A short timer makes the checks come round
// while nothing else happens.
bool serveUntil(const std::function<bool()> &done, const std::function<bool()> &stop)
{
    QTimer tick;
    tick.start(50);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (!done()) {
        if (stop && stop())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Whether the kernel runs this 32-bit loader: some 64-bit kernels refuse every i386 program
// ("Exec format error"). Asked once per loader.
bool loaderRuns(const QByteArray &loader)
{
    static QHash<QByteArray, bool> known;
    const auto it = known.constFind(loader);
    if (it != known.constEnd())
        return *it;
    const pid_t pid = spawnDetached(loader, { "--version" }, QByteArray());
    const bool runs = pid > 0 ? waitExit(pid) == 0 : errno != ENOEXEC;
    known.insert(loader, runs);
    return runs;
}

bool validUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The state shared by this program's sessions: one server for the prefix, one guard, however many jobs.
// The start advances from a timer, so that a job begun inside another one's wait (the window's nested
// jobs) waits for the same start without needing the outer wait to return first.
enum class TPhase { Idle, Locking, Booting, Ready, Failed };
struct TWineState {
    int users = 0;
    TPhase phase = TPhase::Idle;
    QString failure;
    TPeKind kind = TPeKind::Pe32Plus;
    std::function<void(const QString &, bool)> message;
    int usersFd = -1; // shared lock on the prefix's lock file while any session is on
    int setupFd = -1; // exclusive while this program makes the prefix or starts its server
    pid_t guard = -1; // waits for an exclusive lock on it: it gets one only when every user has gone
    pid_t boot = -1; // wineboot, while it makes the prefix or starts the services
    QByteArray prefix; // without the trailing "/"
    QByteArray server;
    QByteArray loader;
    std::unique_ptr<QTimer> timer;
};
TWineState gWine;

QByteArray dataFolder()
{
    QString userLib = WorkFolders().UserLib; // .../palvex-audio-tools/Lib/
    userLib.chop(4);
    return EncodeFileName(userLib);
}

QString failedText(const QString &what)
{
    return QCoreApplication::translate("Wine", "Wine n'a pas pu démarrer : %1").arg(what);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void closeSetup()
{
    if (gWine.setupFd >= 0)
        ::close(gWine.setupFd);
    gWine.setupFd = -1;
    // Only stopped: this may run inside the timer's own signal.
    if (gWine.timer)
        gWine.timer->stop();
}

void fail(const QString &text)
{
    if (gWine.boot > 0) {
        ::kill(-gWine.boot, SIGKILL);
        waitExit(gWine.boot);
        gWine.boot = -1;
    }
    closeSetup();
    gWine.failure = text;
    gWine.phase = TPhase::Failed;
}

// One step of the start, as far as it can go without waiting.
void advance()
{
    if (gWine.phase == TPhase::Locking) {
        // One program at a time makes the prefix or starts its server.
        if (::flock(gWine.setupFd, LOCK_EX | LOCK_NB) != 0)
            return;
        struct stat st;
        const bool firstUse = ::stat((gWine.prefix + "/system.reg").constData(), &st) != 0;
        // A prefix Wine has finished making needs no wineboot of its own: the first decoder starts the
        // services, in sessions of their own, as any wine command does. Running one here would only boot
        // them twice over before the first file.
        const bool boot = firstUse || ::stat((gWine.prefix + "/.update-timestamp").constData(), &st) != 0;
        if (gWine.message)
            gWine.message(firstUse
                    ? QCoreApplication::translate("Wine",
                        "Préparation de Wine pour le décodeur Windows : création de son "
                        "dossier (une quinzaine de secondes, la première fois seulement)...")
                    : QCoreApplication::translate("Wine", "Démarrage de Wine pour le décodeur Windows..."),
                firstUse);
        ::mkdir(gWine.prefix.constData(), 0700);
        // Kept running until it is told to end: the services stay up between the decoders. Another
        // program's server for the prefix, already there, is kept and this one gives up.
        const pid_t server = spawnDetached(gWine.server, { "-p" }, gWine.prefix);
        if (server < 0)
            return fail(failedText(errnoText(errno)));
        waitExit(server); // it goes to the background once it listens
        if (!boot) {
            closeSetup();
            gWine.phase = TPhase::Ready;
            return;
        }
        gWine.boot = spawnDetached(gWine.loader, { "wineboot" }, gWine.prefix);
        if (gWine.boot < 0)
            return fail(failedText(errnoText(errno)));
        gWine.phase = TPhase::Booting;
    }
    if (gWine.phase == TPhase::Booting) {
        int st = 0;
        if (::waitpid(gWine.boot, &st, WNOHANG) != gWine.boot)
            return;
        gWine.boot = -1;
        const int status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (status != 0)
            return fail(
                failedText(QCoreApplication::translate("Wine", "wineboot a échoué (code %1)").arg(status)));
        closeSetup();
        gWine.phase = TPhase::Ready;
    }
}

// The session's locks and guard, then the start's first step.
void startWine()
{
    const TWineTools tools = findTools();
    const QByteArray data = dataFolder();
    QDir().mkpath(DecodeFileName(data));
    gWine.prefix = data + "wine";
    gWine.server = tools.Server;
    gWine.loader = tools.loaderFor(gWine.kind);
    gWine.failure.clear();
    // Taken shared for the session's life: a guard that ends the server waits for every user to go, and a
    // session that starts while a guard ends the server waits for it to finish.
    gWine.usersFd = ::open((data + "wine.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (gWine.usersFd < 0 || ::flock(gWine.usersFd, LOCK_SH) != 0)
        return fail(failedText(errnoText(errno)));
    const QByteArray flock = findInPath("flock");
    if (!flock.isEmpty())
        gWine.guard = spawnDetached(flock, { "-x", data + "wine.lock", tools.Server, "-k" }, gWine.prefix);
    gWine.setupFd = ::open((data + "wine.setup.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (gWine.setupFd < 0)
        return fail(failedText(errnoText(errno)));
    gWine.phase = TPhase::Locking;
    gWine.timer = std::make_unique<QTimer>();
    QObject::connect(gWine.timer.get(), &QTimer::timeout, [] { advance(); });
    gWine.timer->start(50);
    advance();
}

void killGuard()
{
    if (gWine.guard > 0) {
        ::kill(gWine.guard, SIGKILL);
        waitExit(gWine.guard);
    }
    gWine.guard = -1;
}

// Whether a process runs one of Wine's programs (its loader, preloader or server), by the file it runs.
bool wineProgram(int pid)
{
    char path[64], target[4096];
    std::snprintf(path, sizeof path, "/proc/%d/exe", pid);
    const ssize_t n = ::readlink(path, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    const char *slash = std::strrchr(target, '/');
    return std::strncmp(slash ? slash + 1 : target, "wine", 4) == 0;
}

// Ends Wine for the prefix when no program uses it any more, and waits until its processes have gone.
void shutDown()
{
    if (gWine.phase == TPhase::Locking || gWine.phase == TPhase::Booting)
        fail(QCoreApplication::translate("Wine", "interrompu"));
    gWine.phase = TPhase::Idle;
    gWine.message = nullptr;
    gWine.timer.reset();
    killGuard();
    if (gWine.usersFd < 0)
        return;
    const QByteArray lockPath = dataFolder() + "wine.lock";
    const int probe = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
    ::close(gWine.usersFd);
    gWine.usersFd = -1;
    // Another program's session, or its guard ending the server, holds the lock: nothing to do here.
    if (probe < 0 || ::flock(probe, LOCK_EX | LOCK_NB) != 0) {
        if (probe >= 0)
            ::close(probe);
        return;
    }
    // The server ends its processes, saves the registry and goes; the next session must not meet the last
    // of them. wineserver -k only looks now and then whether the server has gone, at ever longer intervals:
    // the end is watched here instead, and the -k is not waited for once what was seen running has gone.
    // Nothing seen at all (a server this program cannot recognise): the -k's own wait is the only sign.
    const pid_t killer = gWine.server.isEmpty() ? -1 : spawnDetached(gWine.server, { "-k" }, gWine.prefix);
    bool killerDone = killer <= 0;
    bool seen = false;
    const QString prefix = DecodeFileName(gWine.prefix);
    for (int i = 0; i < 500; ++i) {
        int st = 0;
        if (!killerDone && ::waitpid(killer, &st, WNOHANG) == killer)
            killerDone = true;
        // Only Wine's own count, the -k aside: a shell or helper that inherited a WINEPREFIX the user set to
        // this very prefix runs with it too, and never ends here.
        QList<int> left = WineProcesses(prefix);
        left.removeIf([&](int pid) { return pid == killer || !wineProgram(pid); });
        const bool none = left.isEmpty();
        seen = seen || !none;
        if ((none && (seen || killerDone)) || (killerDone && i >= 150))
            break;
        ::usleep(20000);
    }
    if (!killerDone) {
        ::kill(killer, SIGKILL);
        waitExit(killer);
    }
    ::close(probe);
}

} // namespace

TPeKind PeKindOf(const QByteArray &Bytes)
{
    if (Bytes.size() < 0x40 || !Bytes.startsWith("MZ"))
        return TPeKind::None;
    const qint64 lfanew = le32(Bytes.constData() + 0x3c);
    if (lfanew < 0x40 || lfanew + kPeHeadBytes > Bytes.size())
        return TPeKind::None;
    const char *pe = Bytes.constData() + lfanew;
    if (std::memcmp(pe, "PE\0\0", 4) != 0)
        return TPeKind::None;
    const auto *magic = reinterpret_cast<const unsigned char *>(pe + 24);
    const int m = magic[0] | magic[1] << 8;
    return m == 0x10b ? TPeKind::Pe32 : m == 0x20b ? TPeKind::Pe32Plus : TPeKind::None;
}

TPeKind PeKind(const QString &Path)
{
    const int fd = ::open(EncodeFileName(Path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return TPeKind::None;
    QByteArray head = readAt(fd, 0, 0x40);
    TPeKind kind = TPeKind::None;
    if (head.size() == 0x40 && head.startsWith("MZ")) {
        const qint64 lfanew = le32(head.constData() + 0x3c);
        if (lfanew >= 0x40 && lfanew < kMaxLfanew) {
            // Only what the kind needs is read, wherever the header lies.
            head.resize(lfanew, '\0');
            head += readAt(fd, lfanew, kPeHeadBytes);
            kind = PeKindOf(head);
        }
    }
    ::close(fd);
    return kind;
}

QString WineProblem(const QString &Decoder)
{
    const TPeKind kind = PeKind(Decoder);
    if (kind == TPeKind::None)
        return QString();
    const TWineTools tools = findTools();
    if (kind == TPeKind::Pe32Plus) {
        if (tools.Loader64.isEmpty() || tools.Server.isEmpty())
            return QCoreApplication::translate("Wine",
                "Le décodeur %1 est un programme Windows (64 bits) : il faut Wine pour le lancer, et Wine "
                "est introuvable. Installez le paquet wine64 (en root : apt install wine64).")
                .arg(Decoder);
        return QString();
    }
    if (tools.Loader32.isEmpty() || tools.Server.isEmpty())
        return QCoreApplication::translate("Wine",
            "Le décodeur %1 est un programme Windows 32 bits : il faut Wine 32 bits pour le lancer, et il "
            "est introuvable. Installez le paquet wine32 (en root : dpkg --add-architecture i386, "
            "apt update, puis apt install wine32:i386).")
            .arg(Decoder);
    if (!loaderRuns(tools.Loader32))
        return QCoreApplication::translate("Wine",
            "Le décodeur %1 est un programme Windows 32 bits, mais cette machine ne peut pas exécuter de "
            "code 32 bits (le noyau refuse les programmes i386 : « Exec format error ») : Wine 32 bits ne "
            "peut pas démarrer. Prenez la version 64 bits du décodeur, ou une machine qui exécute le "
            "code 32 bits.")
            .arg(Decoder);
    return QString();
}

QString WinePrefix()
{
    return DecodeFileName(dataFolder() + "wine/");
}

QList<int> WineProcesses(const QString &Prefix)
{
    QByteArray wanted = EncodeFileName(Prefix);
    if (wanted.endsWith('/'))
        wanted.chop(1);
    // The variable as a whole entry: NUL-separated, so a longer prefix never passes for this one.
    wanted = "WINEPREFIX=" + wanted + '\0';
    QList<int> pids;
    // Looked at repeatedly while Wine ends, on machines with many processes: plain system calls, one read
    // of each environment into one buffer.
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return pids;
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    std::vector<char> buf(64 * 1024);
    char path[64];
    while (const dirent *e = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end || pid == self)
            continue;
        std::snprintf(path, sizeof path, "/proc/%ld/environ", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        size_t got = 0;
        if (::fstat(fd, &st) == 0 && st.st_uid == me) {
            ssize_t n;
            while (got < buf.size() - 1 && (n = ::read(fd, buf.data() + got, buf.size() - 1 - got)) > 0)
                got += size_t(n);
        }
        ::close(fd);
        // Every entry ends with a NUL, the last one too.
        for (const char *from = buf.data(), *at;
             (at = static_cast<const char *>(::memmem(
                  from, size_t(buf.data() + got - from), wanted.constData(), size_t(wanted.size()))));
             from = at + 1)
            if (at == buf.data() || at[-1] == '\0') {
                pids << int(pid);
                break;
            }
    }
    ::closedir(proc);
    return pids;
}

bool TWineSession::Begin(const QString &Decoder,
    const std::function<void(const QString &Text, bool FirstUse)> &Message, const std::function<bool()> &Stop,
    QString *Error)
{
    const TPeKind kind = PeKind(Decoder);
    if (kind == TPeKind::None || fActive)
        return true;
    const QString problem = WineProblem(Decoder);
    if (!problem.isEmpty()) {
        if (Error)
            *Error = problem;
        return false;
    }
    ++gWine.users;
    fActive = true;
    if (gWine.phase == TPhase::Idle) {
        gWine.kind = kind;
        gWine.message = Message;
        startWine();
    }
    const bool done
        = serveUntil([] { return gWine.phase == TPhase::Ready || gWine.phase == TPhase::Failed; }, Stop);
    if (!done)
        fail(QCoreApplication::translate("Wine", "interrompu"));
    if (gWine.phase == TPhase::Failed) {
        if (Error)
            *Error = gWine.failure;
        End();
        return false;
    }
    return true;
}

void TWineSession::End()
{
    if (!fActive)
        return;
    fActive = false;
    if (--gWine.users == 0)
        shutDown();
}

std::unique_ptr<TWineLaunch> TWineLaunch::For(
    const QString &Decoder, const QStringList &Arguments, bool Session)
{
    const TPeKind kind = PeKind(Decoder);
    if (kind == TPeKind::None)
        return nullptr;
    // Run outside any job (a test, a tool): Wine stays up until the program ends, when the guard ends it.
    if (Session && gWine.users == 0) {
        static TWineSession *lasting = new TWineSession;
        if (!lasting->Active())
            lasting->Begin(Decoder, nullptr, nullptr, nullptr);
    }
    std::unique_ptr<TWineLaunch> launch(new TWineLaunch);
    const TWineTools tools = findTools();
    const QByteArray env = findInPath("env");
    QByteArray loader = tools.loaderFor(kind);
    if (loader.isEmpty())
        loader = kind == TPeKind::Pe32 ? "wine" : "wine64"; // fails to start, and says so
    launch->Program = DecodeFileName(env);
    QByteArray prefix = EncodeFileName(WinePrefix());
    prefix.chop(1);
    for (const QByteArray &name : kDropped)
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY")
            launch->Arguments << QStringLiteral("-u") << DecodeFileName(name);
    for (const QByteArray &v : wineVariables(prefix))
        launch->Arguments << DecodeFileName(v);
    launch->Arguments << DecodeFileName(loader) << launch->mapped(Decoder);
    for (const QString &a : Arguments)
        launch->Arguments << launch->mapped(a);
    return launch;
}

QString TWineLaunch::mapped(const QString &Argument)
{
    QByteArray bytes = EncodeFileName(Argument);
    if (validUtf8(bytes))
        return Argument;
    // Wine hands a program its arguments as UTF-16: bytes that are not UTF-8 would arrive as another name.
    // A link with a plain name, in a private folder of its own, leads to the same file.
    if (fLinkDir.isEmpty()) {
        QByteArray base = qgetenv("XDG_RUNTIME_DIR");
        if (!base.startsWith('/') || !validUtf8(base) || ::access(base.constData(), W_OK) != 0)
            base = "/tmp";
        QByteArray pattern = base + "/palvex-wine-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return Argument;
        fLinkDir = pattern;
    }
    if (!bytes.startsWith('/')) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            bytes = QByteArray(cwd) + '/' + bytes;
    }
    // The extension stays: a decoder may go by it.
    const QByteArray name = bytes.mid(bytes.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    QByteArray ext = dot > 0 ? name.mid(dot) : QByteArray();
    if (ext.size() > 9
        || !std::all_of(ext.begin(), ext.end(), [](char c) { return c == '.' || std::isalnum(uchar(c)); }))
        ext.clear();
    const QByteArray link = fLinkDir + '/' + QByteArray::number(fLinks.size() + 1) + ext;
    if (::symlink(bytes.constData(), link.constData()) != 0)
        return Argument;
    fLinks << link;
    return DecodeFileName(link);
}

TWineLaunch::~TWineLaunch()
{
    for (const QByteArray &link : std::as_const(fLinks))
        ::unlink(link.constData());
    if (!fLinkDir.isEmpty())
        ::rmdir(fLinkDir.constData());
}
