#pragma once
// Ctrl+C, SIGTERM and SIGHUP ask for a stop; a terminal's change of size asks for a redraw. The handlers
// only note what came and wake the event loop through a pipe; a closed output pipe must not kill the
// program while decoders run. Everything is put back as it was when the object goes.
#include <csignal>

class TStopSignals
{
public:
    TStopSignals();
    ~TStopSignals();
    TStopSignals(const TStopSignals &) = delete;
    TStopSignals &operator=(const TStopSignals &) = delete;

    bool Asked() const;
    // Readable when a signal came; drain it with Drain().
    int ReadFd() const;
    void Drain() const;
    // The terminal's size changed since the last call.
    bool TakeResized() const;

private:
    static constexpr int kSignals[4] = { SIGINT, SIGTERM, SIGHUP, SIGWINCH };
    struct sigaction fOld[4] {};
    struct sigaction fOldPipe {
    };
};

// A stop signal has come while a TStopSignals is in place: long work anywhere (a blocked write, a walk)
// may give up at once.
bool StopSignalSeen();
