#pragma once
// Starting an external program: an argument list handed over as bytes, no shell and no command-line
// quoting, so each argument reaches the program exactly, whatever characters it holds. The current
// folder and the environment are inherited; no window is shown; stdin and stdout are the null device.
// Only the last line the program writes on stderr is kept, so a chatty program cannot fill memory.
// The program leads a process group of its own: a stop reaches whatever it started too (a wrapper
// script's real worker), and a stop is over only once that whole group has gone. When the program ends
// by itself, whatever of its group is left is ended the same way before the end counts. The program
// dies with the thread that started it (a parent-death signal), and its whole group with this process, even
// when this process is killed outright (see GuardProcessGroup).
// Needs an event loop (QCoreApplication is enough): the end is seen through the process descriptor.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TProcessLaunch
{
public:
    TProcessLaunch();
    ~TProcessLaunch();
    TProcessLaunch(const TProcessLaunch &) = delete;
    TProcessLaunch &operator=(const TProcessLaunch &) = delete;

    // Starts the program and returns once it runs. On failure returns false and puts the system's
    // text for the error in errorText (StartError() gives its number). Names go to the system through
    // the file-name codec.
    bool Start(const QString &program, const QStringList &arguments, QString *errorText);
    int StartError() const { return fStartError; }
    // How long what the program leaves running when it ends has, after the SIGTERM, before the SIGKILL.
    // Read at Start.
    int GraceMs = 2000;
    // Processes events (blocking between them, never spinning) until the program has ended.
    void WaitForEnd();
    // The same, but when stop() turns true first, stops the program's group (see Terminate) and waits
    // until Ended(). Returns false when the program had to be stopped.
    bool WaitForEnd(const std::function<bool()> &stop, int graceMs = 2000);
    // SIGTERM to the program's group now, SIGKILL to the group after graceMs if any of it is still
    // there; returns at once.
    void Terminate(int graceMs = 2000);

    // The program itself has ended (and was reaped).
    bool Finished() const;
    // Finished, and the rest of its group gone (at most a second after the SIGKILL: a member that
    // cannot die is not waited for forever).
    bool Ended() const;
    bool Terminating() const;
    // Some of the program's group was still running when the program itself ended, and was ended.
    bool LeftProcesses() const;
    // Called from the event loop once Ended() turns true; it must not destroy this object.
    std::function<void()> OnEnded;
    // The process group, which is the program's process id; -1 before a start.
    int ProcessGroup() const;
    // The exit status of a normal end, -1 otherwise (still running, or ended by a signal).
    int ExitCode() const;
    // The signal that ended the program, 0 for a normal end.
    int TermSignal() const;
    // The last non-empty line written on stderr (at most a few kilobytes of it), decoded as UTF-8.
    QString LastErrorLine() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int fStartError = 0;
};

// Whether some process of the group is still alive. Zombies do not count: nobody may be there to reap
// the orphans of a group, and a zombie neither runs nor writes. One look at the process table serves every
// group asked about within a few milliseconds, so that many groups cost no more than one.
bool ProcessGroupAlive(int pgid);

// A process group this program started and that must not outlive it, however it ends (even killed
// outright, when nothing of it runs any more): a guard process, made with the first call and holding
// nothing of this program's but its end of a socket, kills (SIGKILL) every group it was given and not
// told to forget once that socket closes. The parent-death signal reaches only the program's own child,
// not what that child started. False when the guard cannot be made or reached.
bool GuardProcessGroup(int pgid);
// The group has ended: its number may be given to another process now.
void ForgetProcessGroup(int pgid);

// French text for a system error number, as shown to the user.
QString SystemErrorText(int error);

// Raises this program's soft limit on open files to the hard one and returns the limit now in force.
// The programs it starts get back the limit it was started with: some expect the usual soft limit
// (select() cannot watch descriptors above 1024).
qint64 RaiseDescriptorLimit();
