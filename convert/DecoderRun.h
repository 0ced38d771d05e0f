#pragma once
// One decoder run: the decoder gets exactly four arguments (INPUT, "-m" or "-w", "-o", OUTPUT) through the
// byte-exact launch, and its end is judged. It counts as converted only when it ended normally with status
// 0 and left a non-empty regular output that this run wrote; anything a failed or interrupted run left
// at the output goes, while an earlier output the run never touched stays.
#include "Process.h"

#include <QString>
#include <QStringList>
#include <sys/types.h>

// What became of one decoder run.
struct TDecoderResult {
    bool Converted = false; // ended normally with status 0 and left a non-empty output file
    bool Interrupted = false; // ended by the program because the user stopped or quit
    bool LaunchFailed = false; // never ran: the launch failed or the run was refused
    QString Reason; // why not, for the user: the decoder's last error line, its status or signal
    QString Warning; // converted, but something the user should know (tags that could not be written)
};

class TDecoderRun
{
public:
    // Arguments: INPUT, the format switch, "-o", OUTPUT.
    TDecoderRun(const QString &Decoder, const QStringList &Arguments);
    TDecoderRun(const QString &Decoder, const QString &Input, const QString &Switch, const QString &Output);
    TDecoderRun(const TDecoderRun &) = delete;
    TDecoderRun &operator=(const TDecoderRun &) = delete;

    // False when the run did not start: the launch failed (errorText holds the system's text) or the
    // output would be the input itself, by name or by identity.
    bool Start(QString *ErrorText);
    // The decoder, and after a stop its whole process group, has gone.
    bool Ended() const { return fLaunch.Ended(); }
    // SIGTERM to the decoder's group, SIGKILL after GraceMs; Ended() turns true once the group is gone.
    void Stop(int GraceMs = 2000) { fLaunch.Terminate(GraceMs); }
    // Serves events until the run has ended; when Stop() turns true first, stops it and waits for that.
    void WaitForEnd(const std::function<bool()> &StopAsked, int GraceMs = 2000);
    // Once Ended(): the verdict. The output of a run that did not convert is removed when this run wrote it.
    TDecoderResult Conclude();

    TProcessLaunch &Launch() { return fLaunch; }
    const QString &Output() const { return fOutput; }

    // What lstat says of a path, enough to tell whether a run wrote it.
    struct TFileState {
        bool Exists = false;
        bool Regular = false;
        dev_t Dev = 0;
        ino_t Ino = 0;
        qint64 Size = 0;
        qint64 MtimeSec = 0;
        qint64 MtimeNsec = 0;
        bool operator==(const TFileState &o) const
        {
            return Exists == o.Exists && Dev == o.Dev && Ino == o.Ino && Size == o.Size
                && MtimeSec == o.MtimeSec && MtimeNsec == o.MtimeNsec;
        }
    };
    static TFileState FileState(const QByteArray &Path);

private:
    QString fDecoder;
    QStringList fArguments;
    QString fOutput;
    QByteArray fOutputBytes;
    TFileState fBefore;
    TProcessLaunch fLaunch;
};

// "arrêté par le signal 9 (SIGKILL)".
QString SignalText(int Signal);
