/*
 * Records stop and resize signals in sig_atomic_t flags and wakes a poller by writing one byte to
 * a non-blocking self-pipe. install() saves the previous dispositions, hooks onSignal, ignores
 * SIGPIPE and SIGXFSZ, unblocks the four signals and remembers which of them were blocked. It runs
 * once, from PrepareProcessSignals or from the first TStopSignals, and gInstalled keeps later
 * objects from running it again. Only the object that ran install() restores the saved state when
 * it is destroyed.
 */
#include "StopSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr int kSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGWINCH };
constexpr int kCount = int(sizeof kSignals / sizeof kSignals[0]);

int gPipe[2] = { -1, -1 };
// Holds the number of the last stop signal, zero meaning none; volatile sig_atomic_t so the
// handler's store is seen by the interrupted code.
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gResized = 0;
bool gInstalled = false;
struct sigaction gOld[kCount] {
};
struct sigaction gOldPipe {
};
struct sigaction gOldFileSize {
};
// Filled in install() from the mask in force before unblocking; the destructor blocks these again.
sigset_t gReblock; // ours that were blocked

void onSignal(int sig)
{
    // write() inside a handler may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    if (sig == SIGWINCH)
        gResized = 1;
    else
        gStop = sig;
    if (gPipe[1] >= 0) {
        const char c = 1;
        // The pipe is non-blocking, so a full pipe fails with EAGAIN instead of hanging the
        // handler; a byte already waiting wakes the reader anyway.
        [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &c, 1);
    }
    errno = saved;
}

void ignore(int sig, struct sigaction *old)
{
    struct sigaction sa {
    };
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, old);
}

void install()
{
    gStop = 0;
    gResized = 0;
    // Without a pipe both ends stay -1: onSignal skips the write, ReadFd returns -1 and only the
    // flags report signals. O_CLOEXEC keeps the ends out of child processes.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        gPipe[0] = gPipe[1] = -1;
    sigset_t mine;
    sigemptyset(&mine);
    for (int i = 0; i < kCount; ++i) {
        ::sigaction(kSignals[i], nullptr, &gOld[i]);
        // Added even when left ignored below, so the unblocking covers all four signals.
        sigaddset(&mine, kSignals[i]);
        // Ignored by whoever started the program: not meant for it.
        if (kSignals[i] != SIGWINCH && gOld[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {
        };
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        // A stop interrupts a blocked write, so that a stalled reader cannot hold the program; a new size
        // interrupts nothing.
        sa.sa_flags = kSignals[i] == SIGWINCH ? SA_RESTART : 0;
        ::sigaction(kSignals[i], &sa, nullptr);
    }
    ignore(SIGPIPE, &gOldPipe);
    ignore(SIGXFSZ, &gOldFileSize);
    // The handlers are in place before the unblock, so a signal already pending when it lifts runs
    // onSignal and counts.
    sigset_t old;
    ::pthread_sigmask(SIG_UNBLOCK, &mine, &old);
    sigemptyset(&gReblock);
    for (const int sig : kSignals)
        if (sigismember(&old, sig) == 1)
            sigaddset(&gReblock, sig);
    gInstalled = true;
}

} // namespace

void HoldStopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int sig : kSignals)
        if (sig != SIGWINCH)
            sigaddset(&stops, sig);
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

void PrepareProcessSignals(bool CommandLine)
{
    if (CommandLine) {
        if (!gInstalled)
            install();
    } else {
        // Set without saving the old disposition, so nothing restores it later.
        ignore(SIGXFSZ, nullptr);
    }
}

bool StopSignalSeen()
{
    return gStop != 0;
}

TStopSignals::TStopSignals()
{
    if (gInstalled)
        return;
    install();
    // Only the object that ran install() owns the setup; one built after PrepareProcessSignals
    // leaves it in place when destroyed.
    fOwner = true;
}

TStopSignals::~TStopSignals()
{
    if (!fOwner)
        return;
    ::pthread_sigmask(SIG_BLOCK, &gReblock, nullptr);
    // The handlers are put back before the pipe is closed, so onSignal does not run once the
    // descriptors are gone.
    for (int i = 0; i < kCount; ++i)
        ::sigaction(kSignals[i], &gOld[i], nullptr);
    ::sigaction(SIGPIPE, &gOldPipe, nullptr);
    ::sigaction(SIGXFSZ, &gOldFileSize, nullptr);
    for (int &fd : gPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Cleared so that a later install() and StopSignalSeen start from no stop.
    gStop = 0;
    gInstalled = false;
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
    // Reads until read() returns 0 or -1; on the non-blocking pipe an empty pipe gives EAGAIN, so
    // the loop ends instead of waiting.
    while (gPipe[0] >= 0 && ::read(gPipe[0], buf, sizeof buf) > 0) { }
}

bool TStopSignals::TakeResized() const
{
    // Clearing the flag reports each change of size once.
    const bool resized = gResized != 0;
    gResized = 0;
    return resized;
}
