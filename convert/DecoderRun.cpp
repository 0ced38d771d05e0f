/*
 * Runs one decoder process and judges how it went. Start refuses an output that is the input
 * itself, may swap in a temporary output name, records the output's state and launches the decoder
 * directly or through Wine. After WaitForEnd, Conclude takes Verdict's result, lets BeforeCommit
 * refuse it and commits or discards the temporary file, or, without one, removes an output the
 * failed run changed. The output's state before and after the run decides both success and
 * cleanup.
 */
#include "DecoderRun.h"

#include "FileNames.h"
#include "ShownText.h"
#include "WorkFolders.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// sigabbrev_np gives the name without "SIG", so 15 gives "(SIGTERM)"; an unknown number has no
// name and gets the number alone.
QString SignalText(int Signal)
{
    const char *abbrev = sigabbrev_np(Signal);
    return abbrev ? QCoreApplication::translate("Convert", "arrêté par le signal %1 (SIG%2)")
                        .arg(Signal)
                        .arg(QLatin1String(abbrev))
                  : QCoreApplication::translate("Convert", "arrêté par le signal %1").arg(Signal);
}

QString UserDecoderProblem(const QString &UserLib)
{
    const QString path = UserLib + QLatin1String(kDecoderName);
    const QByteArray bytes = EncodeFileName(path);
    struct stat link, st;
    // Nothing at the path means no problem; lstat still sees a link, whose missing target the stat
    // below reports.
    if (::lstat(bytes.constData(), &link) != 0)
        return QString();
    QString why;
    if (::stat(bytes.constData(), &st) != 0)
        why = QCoreApplication::translate("Convert", "lien qui ne mène à aucun fichier");
    else if (S_ISDIR(st.st_mode))
        why = QCoreApplication::translate("Convert", "c'est un dossier");
    else if (!S_ISREG(st.st_mode))
        why = QCoreApplication::translate("Convert", "ce n'est pas un fichier ordinaire");
    else
        return QString();
    return QCoreApplication::translate("Convert", "Fichier \"ealayer3.exe\" inutilisable : %1 (%2)")
        .arg(PrintableText(path), why);
}

TDecoderRun::TDecoderRun(const QString &Decoder, const QStringList &Arguments)
    : fDecoder(Decoder)
    , fArguments(Arguments)
{
    // Only the four-argument layout (input, switch, -o, output) names an output; any other list
    // skips the same-file check and leaves FileState with an empty path.
    if (fArguments.size() == 4)
        fOutput = fArguments.at(3);
    fOutputBytes = EncodeFileName(fOutput);
}

TDecoderRun::TDecoderRun(const QString &Decoder, const QString &Input, const QString &Switch,
    const QString &Output, bool TempOutput, const QString &TempExt)
    : TDecoderRun(Decoder, QStringList { Input, Switch, QStringLiteral("-o"), Output })
{
    if (TempOutput)
        fTemp = std::make_unique<TTempOutput>(Output, TempExt);
}

// These errors mean the program cannot be executed as given; anything else, such as a descriptor
// shortage, returns false.
bool TDecoderRun::DecoderUnusable(int LaunchError)
{
    switch (LaunchError) {
    case ENOENT: // the decoder, or the interpreter or loader it names
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EISDIR:
    case ETXTBSY:
    case ELIBBAD:
    case ELIBACC:
        return true;
    default:
        return false;
    }
}

TDecoderRun::TFileState TDecoderRun::FileState(const QByteArray &Path)
{
    TFileState s;
    struct stat st;
    // lstat reports a link at the output path as a link, not its target; an empty path gives
    // Exists false.
    if (Path.isEmpty() || ::lstat(Path.constData(), &st) != 0)
        return s;
    s.Exists = true;
    s.Regular = S_ISREG(st.st_mode);
    s.Dev = st.st_dev;
    s.Ino = st.st_ino;
    s.Size = st.st_size;
    s.MtimeSec = st.st_mtim.tv_sec;
    s.MtimeNsec = st.st_mtim.tv_nsec;
    return s;
}

bool TDecoderRun::Start(QString *ErrorText)
{
    fLaunchError = fStartError = 0;
    // The input is never written to: not under its own name, nor through a link or another name of it.
    if (fArguments.size() == 4 && !fOutputBytes.isEmpty()) {
        const QByteArray input = EncodeFileName(fArguments.at(0));
        struct stat in, out;
        // Byte-equal names, or both existing with the same device and inode, as with a hard link
        // or a link to the input.
        const bool same = input == fOutputBytes
            || (::stat(input.constData(), &in) == 0 && ::stat(fOutputBytes.constData(), &out) == 0
                && in.st_dev == out.st_dev && in.st_ino == out.st_ino);
        if (same) {
            if (ErrorText)
                *ErrorText
                    = QCoreApplication::translate("Convert", "la sortie serait le fichier d'entrée lui-même");
            return false;
        }
    }
    QStringList arguments = fArguments;
    if (fTemp) {
        if (!fTemp->Create(ErrorText)) {
            // fLaunchError stays 0 here, so only a failed launch reads as a launch error.
            fStartError = errno;
            return false;
        }
        arguments[3] = fTemp->Path();
        fOutputBytes = EncodeFileName(fTemp->Path());
    }
    // Taken before launch so that a file this run wrote can be told from one already there.
    fBefore = FileState(fOutputBytes);
    fWine = TWineLaunch::For(fDecoder, arguments);
    if (fWine ? fLaunch.Start(fWine->Program, fWine->Arguments, ErrorText)
              : fLaunch.Start(fDecoder, arguments, ErrorText))
        return true;
    fLaunchError = fStartError = fLaunch.StartError();
    if (fTemp)
        fTemp->Discard();
    return false;
}

void TDecoderRun::WaitForEnd(const std::function<bool()> &StopAsked, int GraceMs)
{
    fLaunch.WaitForEnd(StopAsked, GraceMs);
}

TDecoderResult TDecoderRun::Conclude()
{
    TDecoderResult result = Verdict();
    const TFileState after = FileState(fOutputBytes);
    // A refusal from BeforeCommit or a failed Commit turns the success into a failure with that
    // reason.
    if (fTemp) {
        if (result.Converted && BeforeCommit) {
            const QString refused = BeforeCommit(fTemp->Path());
            if (!refused.isEmpty()) {
                result.Converted = false;
                result.Reason = refused;
            }
        }
        QString error;
        if (result.Converted && !fTemp->Commit(&error)) {
            result.Converted = false;
            result.Reason = error;
        }
        fTemp->Discard();
        return result;
    }
    // Nothing partial stays: an output this run left without succeeding goes, while an earlier
    // conversion it never touched is kept.
    if (!result.Converted && after.Exists && after.Regular && !(after == fBefore))
        ::unlink(fOutputBytes.constData());
    return result;
}

QString TDecoderRun::Written() const
{
    return fTemp ? fTemp->Path() : fOutput;
}

TDecoderResult TDecoderRun::Verdict() const
{
    TDecoderResult result;
    const TFileState after = FileState(fOutputBytes);
    const int code = fLaunch.ExitCode();
    if (fLaunch.Terminating()) {
        result.Interrupted = true;
        result.Reason = QCoreApplication::translate("Convert", "interrompu");
    } else if (code == 0 && !fLaunch.LeftProcesses() && after.Regular && after.Size > 0
        && !(after == fBefore)) {
        result.Converted = true;
    } else {
        // The first cause that applies is reported, down to a file that is empty or not regular:
        // e.g. exit 0 with a 0-byte output gives "fichier produit vide".
        const QString line = fLaunch.LastErrorLine();
        if (!line.isEmpty())
            result.Reason = CutForMessage(line, kReasonLimit);
        else if (fLaunch.TermSignal() != 0)
            result.Reason = SignalText(fLaunch.TermSignal());
        else if (code != 0)
            result.Reason = QCoreApplication::translate("Convert", "code de sortie %1").arg(code);
        else if (fLaunch.LeftProcesses())
            result.Reason = QCoreApplication::translate(
                "Convert", "des processus du décodeur tournaient encore à sa fin (arrêtés)");
        else if (!after.Exists || after == fBefore)
            result.Reason = QCoreApplication::translate("Convert", "aucun fichier produit");
        else
            result.Reason = QCoreApplication::translate("Convert", "fichier produit vide");
    }
    return result;
}
