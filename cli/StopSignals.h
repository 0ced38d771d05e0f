#pragma once
// Ctrl+C, SIGTERM and SIGHUP ask for a stop; a terminal's change of size asks for a redraw. The handlers
// only note what came and wake the event loop through a pipe; a closed output pipe must not kill the
// program while decoders run, nor a file-size limit (the write fails with EFBIG instead, and that file
// fails). A stop signal the program was started with ignored (a script's "cmd &", nohup) stays ignored;
// one it was started with blocked is unblocked, and one already pending then counts.
#include <csignal>

// The command line's signals set up for the rest of the process, first thing at its start: a stop that
// comes before the command has begun still ends it properly. Sets SIGXFSZ ignored in any face.
void PrepareProcessSignals(bool CommandLine);
// Holds the stop signals back until PrepareProcessSignals takes them: a stop that comes while the command
// line's code is still loading then counts as one that came at its start.
void HoldStopSignals();

class TStopSignals
{
public:
    // Takes over what PrepareProcessSignals set up, or sets it up for its own life (in-process callers,
    // tests), everything being put back as it was when the object goes.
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
    bool fOwner = false;
};

// A stop signal has come while a TStopSignals is in place: long work anywhere (a blocked write, a walk)
// may give up at once.
bool StopSignalSeen();
