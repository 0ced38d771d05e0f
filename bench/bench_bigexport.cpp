// A big export in the window: the program over 200 000 resources (names of 30 to 40 characters) against the
// same over 1 000.
// 1. As a user meets it: the staged program started as a whole process under an X server of its own (Xvfb),
//    the resources given as a folder (and, apart, in PalvexRES); the splash's Start clicked as soon as the
//    splash is there; timed from launch until the main window is mapped and answers a _NET_WM_PING round
//    trip through its event loop. CPU time of the process until then and its peak memory. Rotated rounds,
//    medians with their spread. Goals at 200 000: within 2 s, at most 120 MB.
// 2. Inside one process (offscreen): the window made (folder searched, list filled), per item; Ctrl+A on
//    the list (goal 0.3 s); a job's time per converted item, as with 1 000 (ratio 1).
#include "Application.h"
#include "BenchCommon.h"
#include "FileNames.h"
#include "ListBox.h"
#include "Splash.h"
#include "StatusBar.h"
#include "kAudio.h"
#include "kLibAud.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

// The environment this benchmark was started with, which userEnvironment filters for each launched
// program.
extern char **environ;

namespace
{

// Items converted in the job of part 2. It must be at least two, since the spread over the list
// divides by one less than this.
constexpr int kJobItems = 8;

// Peak resident memory of this process in KiB, read from the VmHWM line of its status file. For
// example, "VmHWM:   48212 kB" gives 48212. Returns -1 when the file cannot be read or has no such
// line.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A program folder with a decoder that writes a tiny output, and count resources in PalvexRES (or in a
// folder of its own, given as an argument).
void makeFolder(const QString &root, int count)
{
    QDir().mkpath(root + "/Lib");
    QDir().mkpath(root + "/PalvexRES");
    // The library file is left empty. The decoder is a shell script that ignores its input and
    // writes one byte to its fourth argument, so each conversion finishes quickly.
    QFile dll(root + "/Lib/libmpg123.dll");
    dll.open(QIODevice::WriteOnly);
    QFile decoder(root + "/Lib/ealayer3.exe");
    decoder.open(QIODevice::WriteOnly);
    decoder.write("#!/bin/sh\nprintf x > \"$4\"\n");
    // Owner-only rights, including execute; without execute the script could not be run as a
    // decoder.
    decoder.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A fixed seed, so both folders get the same names on every run and the timings stay
    // comparable.
    quint32 seed = 12345;
    const QByteArray folder = EncodeFileName(root + "/PalvexRES/");
    for (int i = 0; i < count; ++i) {
        QByteArray name;
        seed = seed * 1103515245u + 12345u;
        const int length = 22 + int((seed >> 16) % 11); // 30 to 40 with the number and the extension
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            // There are 37 choices: 0 to 25 give a letter (upper case at positions 0, 5, 10…), 26
            // to 35 a digit, and 36 an underscore.
            const int c = int((seed >> 16) % 37);
            name += c < 26 ? char((k % 5 ? 'a' : 'A') + c) : c < 36 ? char('0' + c - 26) : '_';
        }
        // The index in base 36, padded to four digits, keeps every name distinct; four digits
        // reach 1 679 615, above 200 000. Every third file (i = 0, 3, 6…) gets .sns and the others
        // get .snr.
        name += QByteArray::number(i, 36).rightJustified(4, '0') + (i % 3 ? ".snr" : ".sns");
        // A raw open on the encoded name creates the file empty and closes it at once. A file that
        // cannot be made is skipped, so the folder may hold fewer than count files.
        const int fd = ::open((folder + name).constData(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

// The child: one window, its figures on stdout as "name value" lines.
int runChild(const QString &root, bool asArgument, int argc, char **argv)
{
    bench::headless();
    // main passes argc as 1, so QApplication sees only the program name and not the --child
    // arguments.
    QApplication app(argc, argv);
    bench::printMessages();
    SetExeFolder(root + "/");
    Application().Initialize();
    // Must run before ResPath is read just below.
    SetupFolders();

    QElapsedTimer clock;
    clock.start();
    // With an argument, the window gets the resource folder as a path, as from the command line.
    // Without one, it gets an empty list.
    const QStringList paths = asArgument ? QStringList { ResPath } : QStringList {};
    TfrmA w(paths);
    const double created = double(clock.nsecsElapsed()) / 1e6;
    w.show();
    // repaint paints at once and processEvents handles what showing queued, so usable measures up
    // to a first painted window.
    w.repaint();
    QCoreApplication::processEvents();
    const double usable = double(clock.nsecsElapsed()) / 1e6;
    std::printf("items %d\n", w.LsbV->count());
    // The shown count may be grouped with spaces. They are removed so the line keeps exactly two
    // words for runOnce's parser; for example, "200 000" becomes 200000.
    std::printf("count-shown %s\n", qPrintable(w.StatBar->PanelText(1).remove(QLatin1Char(' '))));
    std::printf("created-ms %.1f\nusable-ms %.1f\n", created, usable);

    // Ctrl+A as the user types it, up to the count of the selection in the status bar.
    w.LsbV->setFocus();
    clock.restart();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    // sendEvent delivers synchronously, so the selection is complete when it returns and the clock
    // covers it.
    QApplication::sendEvent(w.LsbV, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(w.LsbV, &release);
    w.repaint();
    std::printf("select-all-ms %.2f\nselected %u\n", double(clock.nsecsElapsed()) / 1e6, SelCount);

    // A job over a few items spread over the list.
    w.LsbV->clearSelection();
    const int n = w.LsbV->count();
    for (int k = 0; k < kJobItems; ++k)
        w.LsbV->SetSelected(int(qint64(n - 1) * k / (kJobItems - 1)), true);
    w.LsbV->setCurrentRow(0);
    w.LsbVClick();
    // Cleared before the job, as the flag keeps the state of the last job.
    JobFailed = false;
    clock.restart();
    w.ConvertSelected();
    // Wall time of the whole job divided over kJobItems, in ms per item.
    std::printf("job-ms-per-item %.2f\n", double(clock.nsecsElapsed()) / 1e6 / kJobItems);
    std::printf("peak-mib %.1f\n", double(peakKiB()) / 1024.0);
    std::fflush(stdout);
    // _Exit ends the process at once without destructors, so none of the window's teardown runs.
    // It need not flush stdio, which is why fflush comes before it.
    std::_Exit(0);
}

// Runs this executable again as a child (--child ROOT arg|folder), with its standard error sent
// straight to the terminal, and waits at most 600 000 ms. Each "name value" line goes into the
// map; any other non-empty line is echoed, indented.
std::map<QByteArray, double> runOnce(const char *self, const QString &root, bool asArgument)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self),
        { QStringLiteral("--child"), root, asArgument ? QStringLiteral("arg") : QStringLiteral("folder") });
    child.waitForFinished(600000);
    std::map<QByteArray, double> figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures[parts[0]] = parts[1].toDouble();
        else if (!line.isEmpty())
            std::printf("  %s\n", line.constData());
    }
    return figures;
}

double median3(double a, double b, double c)
{
    // Median of three values. For 5, 1, 3: min(5,1) = 1, max(5,1) = 5, min(5,3) = 3, and max(1,3)
    // = 3.
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// ---- The whole program under X ----------------------------------------------------------------------------

struct TSpread {
    // A value of -1 marks a spread taken over no runs.
    double Median = -1, Low = -1, High = -1;
};
// Takes v by value so it sorts a copy. An even count averages the two middle values; for example,
// 4, 1, 3, 2 give median 2.5, low 1 and high 4.
TSpread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return { n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back() };
}

// A private X server: it picks a free display and says which once it accepts connections.
class TXvfb
{
public:
    // Stops the server when the object leaves scope and reaps it so no zombie stays. Nothing is
    // done if Start never forked.
    ~TXvfb()
    {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            ::waitpid(fPid, nullptr, 0);
        }
    }
    // Returns the display as ":N". Returns empty when Xvfb is not on the PATH, the pipe cannot be
    // made, or no number arrives.
    QByteArray Start()
    {
        const QByteArray exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toLocal8Bit();
        int fds[2];
        if (exe.isEmpty() || ::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        // Xvfb writes the display number it chose, followed by a newline, to this descriptor
        // (-displayfd).
        const QByteArray fd = QByteArray::number(fds[1]);
        fPid = ::fork();
        // In the child, the server gets SIGTERM if the benchmark dies. The write end loses
        // close-on-exec so that Xvfb inherits it, the standard streams go to /dev/null, and the
        // child exits with 127 if exec fails.
        if (fPid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::fcntl(fds[1], F_SETFD, 0);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(exe.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
                "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent's write end is closed above, so a server that exits gives end of file and
        // stops the read. Each character is waited for at most 15 s.
        QByteArray number;
        pollfd p { fds[0], POLLIN, 0 };
        char c;
        while (::poll(&p, 1, 15000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        return number.isEmpty() ? QByteArray() : ":" + number;
    }

private:
    pid_t fPid = -1;
};

// Times are in ms from the spawn. Ok is set only once the main window has answered the ping, and
// only then are CpuS and PeakMiB filled.
struct TLaunch {
    bool Ok = false;
    double MappedMs = 0, AnswersMs = 0, CpuS = 0, PeakMiB = 0;
};

// argv and envp point into the QByteArrays, which outlive the synchronous spawn. posix_spawnp
// searches PATH, which the xdotool launch relies on. All three standard streams go to /dev/null.
// Returns the pid, or -1 when spawning fails.
pid_t spawnWith(const std::vector<QByteArray> &args, const std::vector<QByteArray> &env)
{
    std::vector<char *> argv, envp;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    for (const QByteArray &e : env)
        envp.push_back(const_cast<char *>(e.constData()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// CPU seconds and peak memory of a live process.
void processCost(pid_t pid, TLaunch *l)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The name can hold spaces and parentheses, so splitting starts after the last ')', with
        // +2 skipping it and the following space. The tick counts divided by _SC_CLK_TCK give
        // seconds; for example, 250 ticks at 100 per second are 2.5 s.
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Fields 14 and 15 of the line, counted after the name (field 2) and the state (field 3).
        l->CpuS
            = double(f.value(11).toLongLong() + f.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }
    // VmHWM is given in kB and is divided by 1024 for MiB. A field stays 0 when its file cannot be
    // opened.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                l->PeakMiB = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
}

// A second X client on the display that watches map events at the root and talks to the launched
// program's windows. Everything goes through the one connection fC.
class TXWatch
{
public:
    explicit TXWatch(const QByteArray &display)
    {
        // On a failed connection the constructor stops here, and Ok then returns false.
        fC = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(fC))
            return;
        fRoot = xcb_setup_roots_iterator(xcb_get_setup(fC)).data->root;
        // Windows mapped, and the answers to pings, which a client sends to the root for StructureNotify.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(fC, fRoot, XCB_CW_EVENT_MASK, &mask);
        // Interned with only_if_exists set to 0, so the server creates any atom it lacks.
        fPid = atom("_NET_WM_PID");
        fPing = atom("_NET_WM_PING");
        fProtocols = atom("WM_PROTOCOLS");
        xcb_flush(fC);
    }
    ~TXWatch() { xcb_disconnect(fC); }
    bool Ok() const { return !xcb_connection_has_error(fC); }

    // Starts the program and follows its windows: the first one mapped (the splash) gets its Start clicked
    // as a user would, the main window gets pinged once mapped.
    TLaunch Launch(const std::vector<QByteArray> &args, const std::vector<QByteArray> &env)
    {
        // l stays not Ok on every path except the answered ping.
        TLaunch l;
        QElapsedTimer clock;
        clock.start();
        const pid_t pid = spawnWith(args, env);
        if (pid < 0)
            return l;
        xcb_window_t splash = 0, main = 0;
        std::vector<pid_t> helpers;
        // Gives up after 180 000 ms, after which the program is killed below.
        while (clock.elapsed() < 180000) {
            pollfd p { xcb_get_file_descriptor(fC), POLLIN, 0 };
            ::poll(&p, 1, 20);
            bool done = false;
            while (xcb_generic_event_t *ev = xcb_poll_for_event(fC)) {
                // The high bit marks an event sent with SendEvent, as the ping answer is. Masking
                // it keeps such events in the type tests.
                const uint8_t type = ev->response_type & 0x7f;
                if (type == XCB_MAP_NOTIFY) {
                    const auto *m = reinterpret_cast<xcb_map_notify_event_t *>(ev);
                    if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
                        std::fprintf(stderr, "%.0f ms: map %x override %d pid %d\n", double(clock.nsecsElapsed()) / 1e6,
                            m->window, m->override_redirect, windowPid(m->window));
                    // Only windows that belong to the spawned process and are not
                    // override-redirect count. Menus, tooltips and windows of other processes are
                    // left out.
                    if (!m->override_redirect && windowPid(m->window) == pid) {
                        if (!splash) {
                            splash = m->window;
                            // xdotool runs as its own process, moving the pointer to 210, 365
                            // within the splash and clicking button 1. Its pid is kept so it can
                            // be reaped later.
                            helpers.push_back(
                                spawnWith({ "xdotool", "mousemove", "--window", QByteArray::number(splash),
                                              "210", "365", "click", "1" },
                                    env));
                        } else if (!main && m->window != splash) {
                            // The next distinct window of the process is taken as the main window,
                            // and the ping is sent as soon as it is mapped.
                            main = m->window;
                            l.MappedMs = double(clock.nsecsElapsed()) / 1e6;
                            ping(main);
                        }
                    }
                } else if (type == XCB_CLIENT_MESSAGE) {
                    const auto *cm = reinterpret_cast<xcb_client_message_event_t *>(ev);
                    if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
                        std::fprintf(stderr, "%.0f ms: message %u %u %u\n", double(clock.nsecsElapsed()) / 1e6, cm->type,
                            cm->data.data32[0], cm->data.data32[2]);
                    // The answer comes back to the root as WM_PROTOCOLS, carrying the ping atom
                    // and the pinged window in its third word.
                    if (main && cm->type == fProtocols && cm->data.data32[0] == fPing
                        && cm->data.data32[2] == main) {
                        l.AnswersMs = double(clock.nsecsElapsed()) / 1e6;
                        done = true;
                    }
                }
                // xcb hands over each event in malloc'ed memory, so it is freed here.
                std::free(ev);
            }
            if (done) {
                // Read here, before the kill below, while the process is still alive.
                processCost(pid, &l);
                l.Ok = true;
                // Leaving the loop leads on to the SIGKILL below, so every measured program is
                // stopped once it has answered.
                break;
            }
            // A program that ends before answering is reaped by this call. The helpers are then
            // waited for, blocking, before returning.
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                std::printf("  the program ended before its main window answered\n");
                for (pid_t h : helpers)
                    ::waitpid(h, nullptr, 0);
                return l;
            }
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        for (pid_t h : helpers)
            ::waitpid(h, nullptr, 0);
        return l;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r
            = xcb_intern_atom_reply(fC, xcb_intern_atom(fC, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    pid_t windowPid(xcb_window_t w)
    {
        // Reads one 32-bit CARDINAL of _NET_WM_PID. Four bytes of value mean the property is
        // there; otherwise the result is -1, which no spawned pid equals.
        xcb_get_property_reply_t *r
            = xcb_get_property_reply(fC, xcb_get_property(fC, 0, w, fPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (r && xcb_get_property_value_length(r) == 4)
            pid = pid_t(*static_cast<uint32_t *>(xcb_get_property_value(r)));
        std::free(r);
        return pid;
    }
    // The window manager's question "are you still there?", answered by the program's event loop.
    void ping(xcb_window_t w)
    {
        // With an empty event mask, the X server delivers the event to the client that created w,
        // that is, the launched program.
        xcb_client_message_event_t e {};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = fProtocols;
        e.data.data32[0] = fPing;
        e.data.data32[1] = XCB_CURRENT_TIME;
        e.data.data32[2] = w;
        xcb_send_event(fC, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&e));
        xcb_flush(fC);
    }

    xcb_connection_t *fC = nullptr;
    xcb_window_t fRoot = 0;
    // Interned once in the constructor.
    xcb_atom_t fPid = 0, fPing = 0, fProtocols = 0;
};

// The environment of a user's session on that display, in a home of its own.
std::vector<QByteArray> userEnvironment(const QByteArray &display, const QString &home)
{
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        const QByteArray v(*e);
        const QByteArray name = v.left(v.indexOf('='));
        // Drops the display, locale, home and XDG variables, so only the values set below apply.
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "HOME"
            && !name.startsWith("XDG_") && !name.startsWith("LC_") && name != "LANG" && name != "LANGUAGE")
            env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    // The program's home, configuration folder and runtime folder all lie under home.
    env.push_back("HOME=" + QFile::encodeName(home));
    env.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(home) + "/.config");
    env.push_back("XDG_RUNTIME_DIR=" + QFile::encodeName(home) + "/run");
    env.push_back("LANG=C.UTF-8");
    QDir().mkpath(home + "/run");
    // Owner-only rights on the runtime folder, as the runtime-folder convention asks.
    QFile::setPermissions(
        home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

// The staged program and its window module, copied into a program folder.
void addProgram(const QString &root)
{
    for (const char *name : { "Palvex_Audio_Tools", "libpalvex-window.so" }) {
        // Removed first, because QFile::copy does not overwrite an existing file. Both files come
        // from the stage folder that PALVEX_STAGE_DIR names.
        QFile::remove(root + "/" + name);
        QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/") + name, root + "/" + name);
    }
    QFile::setPermissions(root + "/Palvex_Audio_Tools",
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void wholeProgram(const QString &small, const QString &big, const QString &home)
{
    // One X server and one watch serve every launch of part 1. Without either, the part is skipped
    // with a line saying why.
    TXvfb xvfb;
    const QByteArray display = xvfb.Start();
    if (display.isEmpty()) {
        std::printf("1. no X server could be started (Xvfb): skipped\n");
        return;
    }
    TXWatch watch(display);
    if (!watch.Ok()) {
        std::printf("1. cannot connect to %s: skipped\n", display.constData());
        return;
    }
    addProgram(small);
    addProgram(big);
    const std::vector<QByteArray> env = userEnvironment(display, home);
    for (const bool asArgument : { true, false }) {
        // Five rounds with the folder given as an argument, three with it in the resource folder.
        const int rounds = asArgument ? 5 : 3;
        std::printf(
            "1. launch to a main window that answers, under X (Xvfb %s, no window manager), resources %s; "
            "%d rotated rounds, median (lowest .. highest)\n",
            display.constData(), asArgument ? "given as a folder" : "in PalvexRES", rounds);
        std::map<int, std::vector<TLaunch>> runs;
        // A first run of each size, not counted: the file system's caches warm.
        for (int r = -1; r < rounds; ++r)
            for (int k = 0; k < 2; ++k) {
                // The order rotates by round: r = -1 runs big then small, r = 0 small then big,
                // and r = 1 big then small. This way neither size always goes first.
                const bool isBig = (k + r) % 2 != 0;
                const QString root = isBig ? big : small;
                std::vector<QByteArray> args { QFile::encodeName(root + "/Palvex_Audio_Tools") };
                if (asArgument)
                    args.push_back(QFile::encodeName(root + "/PalvexRES"));
                const TLaunch l = watch.Launch(args, env);
                // Failed runs are reported and left out, and the warm-up round r = -1 is never
                // counted.
                if (!l.Ok)
                    std::printf(
                        "  a run over %s did not end in an answering window\n", isBig ? "200 000" : "1 000");
                else if (r >= 0)
                    runs[isBig].push_back(l);
            }
        // runs is keyed by 0 and 1, the bool isBig converted. A size with no good run prints -1
        // for every figure.
        for (const int isBig : { 0, 1 }) {
            std::vector<double> mapped, answers, cpu, peak;
            for (const TLaunch &l : runs[isBig]) {
                mapped.push_back(l.MappedMs);
                answers.push_back(l.AnswersMs);
                cpu.push_back(l.CpuS);
                peak.push_back(l.PeakMiB);
            }
            const TSpread a = spread(answers), m = spread(mapped), c = spread(cpu), p = spread(peak);
            std::printf("  %-7s answers %6.0f ms (%.0f .. %.0f), mapped %6.0f ms, CPU %.2f s (%.2f .. %.2f), "
                        "peak %.1f MiB (%.1f .. %.1f)\n",
                isBig ? "200 000" : "1 000", a.Median, a.Low, a.High, m.Median, c.Median, c.Low, c.High,
                p.Median, p.Low, p.High);
            if (isBig) {
                // MiB are converted to MB; for example, 100 MiB are 104.9 MB. This is compared
                // with the 120 MB goal, and the median answer time with 2000 ms.
                const double mb = p.Median * 1048576.0 / 1e6;
                std::printf("  200 000: %.3f of the 2 s goal %s; %.1f MB, %.3f of the 120 MB goal %s\n",
                    a.Median / 2000.0, a.Median <= 2000 ? "met" : "NOT MET", mb, mb / 120.0,
                    mb <= 120 ? "met" : "NOT MET");
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // For a look at one size alone: --make DIR COUNT, then --child DIR folder|arg.
    if (argc > 3 && QByteArray(argv[1]) == "--make") {
        makeFolder(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
        return 0;
    }
    if (argc > 3 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "arg", 1, argv);
    // --launch DIR folder|arg: one whole run under X (BENCH_DEBUG=1 shows what the watch sees).
    if (argc > 3 && QByteArray(argv[1]) == "--launch") {
        TXvfb xvfb;
        const QByteArray display = xvfb.Start();
        TXWatch watch(display);
        const QString root = QString::fromLocal8Bit(argv[2]);
        addProgram(root);
        std::vector<QByteArray> args { QFile::encodeName(root + "/Palvex_Audio_Tools") };
        if (QByteArray(argv[3]) == "arg")
            args.push_back(QFile::encodeName(root + "/PalvexRES"));
        // A home kept from run to run, as a user's: the sound system's caches stay warm.
        const TLaunch l = watch.Launch(args, userEnvironment(display, root + "/home"));
        std::printf("ok %d mapped %.0f ms answers %.0f ms CPU %.2f s peak %.1f MiB\n", l.Ok, l.MappedMs, l.AnswersMs,
            l.CpuS, l.PeakMiB);
        return 0;
    }
    // Parts to run by number; all without.
    std::vector<QByteArray> only(argv + 1, argv + argc);
    auto part
        = [&](const char *n) { return only.empty() || std::find(only.begin(), only.end(), n) != only.end(); };

    // Both program folders live in a temporary folder, which is removed when tmp goes out of
    // scope.
    QTemporaryDir tmp;
    const QString small = tmp.path() + "/small", big = tmp.path() + "/big";
    QElapsedTimer clock;
    clock.start();
    makeFolder(small, 1000);
    makeFolder(big, 200000);
    std::printf("made 1 000 and 200 000 resources in %.1f s\n", double(clock.elapsed()) / 1000.0);

    if (part("1"))
        wholeProgram(small, big, tmp.path() + "/home");
    if (!part("2"))
        return 0;
    for (const bool asArgument : { false, true }) {
        std::printf("2. inside one process, offscreen, resources %s\n",
            asArgument ? "in a folder given as an argument" : "in PalvexRES");
        // Three interleaved rounds; medians.
        std::map<QByteArray, std::vector<double>> s, b;
        // Small and big alternate within each round, three times over, giving three values of each
        // figure per size.
        for (int round = 0; round < 3; ++round) {
            for (const auto &[k, v] : runOnce(argv[0], small, asArgument))
                s[k].push_back(v);
            for (const auto &[k, v] : runOnce(argv[0], big, asArgument))
                b[k].push_back(v);
        }
        auto med = [](std::vector<double> v) {
            // Gives the median when all three rounds reported the figure, the first value when
            // fewer did, and -1 when none did.
            return v.size() == 3 ? median3(v[0], v[1], v[2]) : v.empty() ? -1 : v[0];
        };
        const double sItems = med(s["items"]), bItems = med(b["items"]);
        std::printf("listed: %.0f and %.0f (count shown: %.0f and %.0f)\n", sItems, bItems,
            med(s["count-shown"]), med(b["count-shown"]));
        const double sMade = med(s["created-ms"]), bMade = med(b["created-ms"]);
        // The window is made (folder searched, list filled) while the splash is up.
        std::printf(
            "window made (during the splash): %.0f ms for 1 000, %.0f ms for 200 000\n", sMade, bMade);
        // Per-item time in microseconds is ms * 1000 / items; for example, 200 ms over 200 000
        // items gives 1.00 us. A ratio of 1 means the cost per item does not grow with the list.
        std::printf("  per item: %.2f us and %.2f us (ratio 200 000 / 1 000: %.2f)\n", sMade * 1000 / sItems,
            bMade * 1000 / bItems, (bMade / bItems) / (sMade / sItems));
        std::printf("shown and painted after it was made: %.0f ms for 1 000, %.0f ms for 200 000\n",
            med(s["usable-ms"]) - sMade, med(b["usable-ms"]) - bMade);
        const double bSel = med(b["select-all-ms"]);
        // The ratio to the 300 ms goal meets it when at most 1.
        std::printf(
            "Ctrl+A: %.2f ms for 1 000, %.2f ms for 200 000 (goal 300 ms, ratio %.3f); selected %.0f\n",
            med(s["select-all-ms"]), bSel, bSel / 300.0, med(b["selected"]));
        std::printf("peak memory in this form: %.1f MiB for 1 000, %.1f MiB for 200 000\n",
            med(s["peak-mib"]), med(b["peak-mib"]));
        const double sJob = med(s["job-ms-per-item"]), bJob = med(b["job-ms-per-item"]);
        // The ratio compares the time per converted item with 200 000 items listed against 1 000.
        std::printf("job per item (%d items, 125 ms pause included): %.1f ms and %.1f ms (ratio %.3f)\n",
            kJobItems, sJob, bJob, bJob / sJob);
    }
    return 0;
}
