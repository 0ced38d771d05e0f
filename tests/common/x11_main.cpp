#include <QApplication>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include "UserData.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Exit status that CTest reads as "skipped".
constexpr int SkipExitCode = 77;

namespace
{

// A private X server for this run. It picks a free display itself and writes its number to a pipe once
// it accepts connections, so parallel runs never race for a display.
class TXvfb
{
public:
    ~TXvfb() { Stop(); }

    // The display name (":N"), or empty when no server could be started.
    QByteArray Start()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (exe.isEmpty())
            return {};
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        const QByteArray path = exe.toLocal8Bit();
        const QByteArray fd = QByteArray::number(fds[1]);
        fPid = ::fork();
        if (fPid == 0) {
            // The server goes with this run, however the run ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::fcntl(fds[1], F_SETFD, 0);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execl(path.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1024x768x24",
                "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        QByteArray number;
        pollfd p { fds[0], POLLIN, 0 };
        char c;
        while (fPid > 0 && ::poll(&p, 1, 15000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.isEmpty()) {
            Stop();
            return {};
        }
        return ':' + number;
    }

    void Stop()
    {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            ::waitpid(fPid, nullptr, 0);
        }
        fPid = -1;
    }

private:
    pid_t fPid = -1;
};

} // namespace

int main(int argc, char **argv)
{
    // A real X server, so that the windows publish what a window manager reads.
    ::testing::InitGoogleTest(&argc, argv);
    TXvfb server;
    const QByteArray display = server.Start();
    if (display.isEmpty()) {
        std::fprintf(stderr, "No X server could be started (Xvfb missing?): skipped.\n");
        return SkipExitCode;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    int rc;
    {
        QApplication app(argc, argv);
        UseOwnUserDataFolder();
        rc = RUN_ALL_TESTS();
    }
    server.Stop();
    return rc;
}
