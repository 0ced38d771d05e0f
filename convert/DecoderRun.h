#pragma once
// One decoder run: the decoder gets exactly four arguments (INPUT, "-m" or "-w", "-o", OUTPUT) through the
// byte-exact launch, and its end is judged. It counts as converted only when it ended normally with status
// 0 and left a non-empty regular output that this run wrote; anything a failed or interrupted run left
// at the output goes, while an earlier output the run never touched stays. A decoder that leaves
// processes of its own running when it ends has not finished: they are ended and the run has failed.
// With a temporary output the decoder writes under a hidden name beside OUTPUT, which takes OUTPUT's
// place only after a successful verdict (and whatever BeforeCommit does to it).
#include "Process.h"
#include "TempOutput.h"
#include "WineRoute.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/types.h>

// How much of the decoder's error line is kept as the reason of a failure, in both faces.
constexpr int kReasonLimit = 200;

// What became of one decoder run.
struct TDecoderResult {
    bool Converted = false; // ended normally with status 0 and left a non-empty output file
    bool Interrupted = false; // ended by the program because the user stopped or quit
    bool LaunchFailed = false; // never ran: the launch failed or the run was refused
    // The launch failed in a way that will fail every run: the decoder cannot be executed at all.
    bool DecoderUnusable = false;
    QString Reason; // why not, for the user: the decoder's last error line, its status or signal
    QString Warning; // converted, but something the user should know (tags that could not be written)
};

class TDecoderRun
{
public:
    // Arguments: INPUT, the format switch, "-o", OUTPUT.
    TDecoderRun(const QString &Decoder, const QStringList &Arguments);
    // With TempOutput the decoder gets a temporary name in OUTPUT's folder instead of OUTPUT.
    // TempExt, when given, ends the temporary name instead of OUTPUT's extension (a WAV for a FLAC output).
    TDecoderRun(const QString &Decoder, const QString &Input, const QString &Switch, const QString &Output,
        bool TempOutput = false, const QString &TempExt = QString());
    TDecoderRun(const TDecoderRun &) = delete;
    TDecoderRun &operator=(const TDecoderRun &) = delete;

    // False when the run did not start: the launch failed (errorText holds the system's text), the
    // temporary output could not be made, or the output would be the input itself, by name or by identity.
    bool Start(QString *ErrorText);
    // Why the launch failed, as an errno value; 0 when no launch was tried.
    int LaunchError() const { return fLaunchError; }
    // Why the run did not start (the launch, or the temporary output), as an errno value; 0 when it was
    // refused because its output is its input.
    int StartError() const { return fStartError; }
    // Whether a launch error means the decoder cannot run at all (rather than this one run).
    static bool DecoderUnusable(int LaunchError);
    // The decoder, and after a stop its whole process group, has gone.
    bool Ended() const { return fLaunch.Ended(); }
    // SIGTERM to the decoder's group, SIGKILL after GraceMs; Ended() turns true once the group is gone.
    void Stop(int GraceMs = 2000) { fLaunch.Terminate(GraceMs); }
    // Serves events until the run has ended; when Stop() turns true first, stops it and waits for that.
    void WaitForEnd(const std::function<bool()> &StopAsked, int GraceMs = 2000);
    // Once Ended(): the verdict. The output of a run that did not convert is removed when this run wrote it.
    // A temporary output is moved into place when the run converted and BeforeCommit agreed.
    TDecoderResult Conclude();
    // Once Ended(): what Conclude will judge of the decoder's run, with nothing done to any file.
    TDecoderResult Verdict() const;
    // The file the decoder writes: the temporary one when there is one.
    QString Written() const;
    // With a temporary output, after a successful verdict and before the move into place: may work on
    // the finished file at its temporary path; returns why the file fails, or an empty text to go on.
    std::function<QString(const QString &TempPath)> BeforeCommit;

    TProcessLaunch &Launch() { return fLaunch; }
    // The real output, whatever name the decoder writes to.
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
    QByteArray fOutputBytes; // what the decoder writes to
    std::unique_ptr<TTempOutput> fTemp;
    int fLaunchError = 0;
    int fStartError = 0;
    TFileState fBefore;
    std::unique_ptr<TWineLaunch> fWine; // a Windows decoder runs through Wine
    TProcessLaunch fLaunch;
};

// "arrêté par le signal 9 (SIGKILL)".
QString SignalText(int Signal);

// What is wrong with the decoder in the user's own decoder folder (UserLib, see WorkFolders.h) when one is
// there that cannot be the decoder: a link that leads to no file, a folder, a device. Both faces say it
// rather than pass it over for the bundled one. Empty when nothing of that name is there, or a file is.
QString UserDecoderProblem(const QString &UserLib);
