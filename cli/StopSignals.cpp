#include "StopSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{

int gPipe[2] = { -1, -1 };
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gResized = 0;

void onSignal(int sig)
{
    const int saved = errno;
    if (sig == SIGWINCH)
        gResized = 1;
    else
        gStop = sig;
    if (gPipe[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &c, 1);
    }
    errno = saved;
}

} // namespace

bool StopSignalSeen()
{
    return gStop != 0;
}

TStopSignals::TStopSignals()
{
    gStop = 0;
    gResized = 0;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        gPipe[0] = gPipe[1] = -1;
    for (int i = 0; i < 4; ++i) {
        struct sigaction sa {
        };
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        // A stop interrupts a blocked write, so that a stalled reader cannot hold the program; a new size
        // interrupts nothing.
        sa.sa_flags = kSignals[i] == SIGWINCH ? SA_RESTART : 0;
        ::sigaction(kSignals[i], &sa, &fOld[i]);
    }
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &fOldPipe);
}

TStopSignals::~TStopSignals()
{
    for (int i = 0; i < 4; ++i)
        ::sigaction(kSignals[i], &fOld[i], nullptr);
    ::sigaction(SIGPIPE, &fOldPipe, nullptr);
    for (int &fd : gPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    gStop = 0;
}

bool TStopSignals::Asked() const
{
    return gStop != 0;
}

int TStopSignals::ReadFd() const
{
    return gPipe[0];
}

void TStopSignals::Drain() const
{
    char buf[16];
    while (gPipe[0] >= 0 && ::read(gPipe[0], buf, sizeof buf) > 0) { }
}

bool TStopSignals::TakeResized() const
{
    const bool resized = gResized != 0;
    gResized = 0;
    return resized;
}
