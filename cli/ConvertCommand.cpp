#include "ConvertCommand.h"

#include "ConvertPlan.h"
#include "ConvertQueue.h"
#include "FileNames.h"
#include "Process.h"
#include "ShownText.h"
#include "TempOutput.h"
#include "WorkFolders.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

int AvailableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return qMax(1, CPU_COUNT(&set));
    return qMax(1, int(::sysconf(_SC_NPROCESSORS_ONLN)));
}

namespace
{

const QCommandLineOption kMp3(
    { QStringLiteral("m"), QStringLiteral("mp3") }, QStringLiteral("Convertir en MP3 (par défaut)."));
const QCommandLineOption kWav(
    { QStringLiteral("w"), QStringLiteral("wav") }, QStringLiteral("Convertir en WAV."));
const QCommandLineOption kOutput({ QStringLiteral("o"), QStringLiteral("output") },
    QStringLiteral("Dossier de sortie, créé s'il manque. Par défaut : le dossier Mp3 ou Wave du programme."),
    QStringLiteral("DOSSIER"));
const QCommandLineOption kRecursive({ QStringLiteral("r"), QStringLiteral("recursive") },
    QStringLiteral("Parcourir aussi les sous-dossiers, reproduits sous le dossier de sortie."));
const QCommandLineOption kJobs({ QStringLiteral("j"), QStringLiteral("jobs") },
    QStringLiteral("Nombre de décodeurs à la fois. Par défaut : le nombre de processeurs disponibles."),
    QStringLiteral("N"));
const QCommandLineOption kSkipExisting(QStringLiteral("skip-existing"),
    QStringLiteral("Laisser une sortie qui existe et n'est pas vide (comptée comme ignorée)."));
const QCommandLineOption kDryRun({ QStringLiteral("n"), QStringLiteral("dry-run") },
    QStringLiteral("Afficher ce qui serait converti, et vers quoi, sans rien convertir (une liste à lire, "
                   "noms échappés ; pour un script : -0)."));
const QCommandLineOption kNull({ QStringLiteral("0"), QStringLiteral("null") },
    QStringLiteral("Avec -n : chaque fichier à convertir en un enregistrement ENTRÉE NUL SORTIE NUL, "
                   "octets exacts, pour un script (comme find -print0)."));
const QCommandLineOption kQuiet({ QStringLiteral("q"), QStringLiteral("quiet") },
    QStringLiteral("N'afficher que les erreurs et le bilan."));

constexpr int kMaxJobs = 1024;

QString groupDigits(qint64 value)
{
    QString text = QString::number(value);
    for (qsizetype p = text.size() - 3; p > 0; p -= 3)
        text.insert(p, QLatin1Char(' '));
    return text;
}

QString duration(double seconds)
{
    if (seconds < 60)
        return QString::number(seconds, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','))
            + QStringLiteral(" s");
    const qint64 s = qint64(seconds + 0.5);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min %3 s")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Every name and reason printed goes through here: nothing in a name may drive the terminal.
QString shown(const QString &text)
{
    return PrintableText(text);
}

// Ctrl+C, SIGTERM and SIGHUP ask for a stop, seen by the event loop through a pipe; a closed output pipe
// must not kill the program while decoders run. Everything is put back as it was at the end.
int gSignalPipe[2] = { -1, -1 };
volatile sig_atomic_t gStopSignal = 0;

void onStopSignal(int sig)
{
    const int saved = errno;
    gStopSignal = sig;
    if (gSignalPipe[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &c, 1);
    }
    errno = saved;
}

class TStopSignals
{
public:
    TStopSignals()
    {
        gStopSignal = 0;
        if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            gSignalPipe[0] = gSignalPipe[1] = -1;
        struct sigaction sa {
        };
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &sa, &fOld[i]);
        struct sigaction ignore {
        };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &fOldPipe);
    }
    ~TStopSignals()
    {
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &fOld[i], nullptr);
        ::sigaction(SIGPIPE, &fOldPipe, nullptr);
        for (int &fd : gSignalPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    bool Asked() const { return gStopSignal != 0; }
    int ReadFd() const { return gSignalPipe[0]; }

private:
    static constexpr int kSignals[3] = { SIGINT, SIGTERM, SIGHUP };
    struct sigaction fOld[3] {};
    struct sigaction fOldPipe {
    };
};

void writeBytes(const TCommandStreams &streams, const QByteArray &bytes)
{
    if (streams.OutBytes)
        streams.OutBytes(bytes);
    else
        streams.Out(DecodeFileName(bytes));
}

bool executableFile(const QString &path)
{
    struct stat st;
    const QByteArray bytes = EncodeFileName(path);
    return ::stat(bytes.constData(), &st) == 0 && S_ISREG(st.st_mode)
        && ::access(bytes.constData(), X_OK) == 0;
}

bool exists(const QString &path)
{
    struct stat st;
    return ::stat(EncodeFileName(path).constData(), &st) == 0;
}

// The counts of a run and the way they are shown.
class TReport
{
public:
    TReport(const TCommandStreams &streams, bool quiet)
        : fStreams(streams)
        , fQuiet(quiet)
    {
        fLive = streams.ErrIsTerminal && !quiet;
        fClock.start();
    }

    void Begin(qint64 total, qint64 skipped)
    {
        fTotal = total;
        Skipped = skipped;
        Draw(true);
    }

    void Converted(const QString &input, const QString &output)
    {
        ++Done;
        ++Ok;
        if (!fLive && !fQuiet)
            fStreams.Err(QStringLiteral("ok %1 -> %2\n").arg(shown(input), shown(output)));
        Draw(false);
    }

    void Failed(const QString &input, const QString &reason)
    {
        ++Done;
        ++Failures;
        Clear();
        fStreams.Err(QStringLiteral("échec %1 : %2\n").arg(shown(input), shown(reason)));
        Draw(true);
    }

    void Error(const QString &text)
    {
        Clear();
        fStreams.Err(text + QLatin1Char('\n'));
        Draw(true);
    }

    void Draw(bool force)
    {
        if (!fLive)
            return;
        // At most ten times a second.
        if (!force && fDrawn.isValid() && fDrawn.elapsed() < 100)
            return;
        fDrawn.start();
        const double seconds = double(fClock.elapsed()) / 1000.0;
        const double rate = seconds > 0 ? double(Done) / seconds : 0;
        QString left = QStringLiteral("?");
        if (rate > 0)
            left = duration(double(fTotal - Done) / rate);
        fStreams.Err(
            QStringLiteral("\r\x1b[K%1/%2 fichiers · %3 échec(s) · %4 fichiers/s · reste %5")
                .arg(groupDigits(Done), groupDigits(fTotal), groupDigits(Failures),
                    QString::number(rate, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')), left));
        fOnLine = true;
    }

    void Clear()
    {
        if (fOnLine)
            fStreams.Err(QStringLiteral("\r\x1b[K"));
        fOnLine = false;
    }

    void Summary(bool interrupted)
    {
        Clear();
        QString text = QStringLiteral("%1 : %2 converti(s), %3 échec(s), %4 ignoré(s)")
                           .arg(interrupted ? QStringLiteral("Interrompu") : QStringLiteral("Terminé"),
                               groupDigits(Ok), groupDigits(Failures), groupDigits(Skipped));
        if (interrupted)
            text += QStringLiteral(", %1 non traité(s)").arg(groupDigits(fTotal - Done));
        if (UnreadFolders > 0)
            text += QStringLiteral(", %1 dossier(s) illisible(s)").arg(groupDigits(UnreadFolders));
        text += QStringLiteral(" en %1.\n").arg(duration(double(fClock.elapsed()) / 1000.0));
        fStreams.Err(text);
    }

    qint64 Done = 0, Ok = 0, Failures = 0, Skipped = 0, UnreadFolders = 0;

private:
    const TCommandStreams &fStreams;
    bool fQuiet;
    bool fLive = false;
    bool fOnLine = false;
    qint64 fTotal = 0;
    QElapsedTimer fClock;
    QElapsedTimer fDrawn;
};

} // namespace

QString TConvertCommand::Description() const
{
    return QStringLiteral("Convertit des ressources Palvex (.snr, .sns) en MP3 ou en WAV\n"
                          "avec le décodeur du dossier Lib, sans fenêtre.");
}

QList<QCommandLineOption> TConvertCommand::Options() const
{
    return { kMp3, kWav, kOutput, kRecursive, kJobs, kSkipExisting, kDryRun, kNull, kQuiet };
}

QString TConvertCommand::PositionalHelp() const
{
    return QStringLiteral(
        "  CHEMIN  Un fichier de ressource (quelle que soit son extension) ou un dossier (ses\n"
        "          fichiers *.snr et *.sns). Par défaut : le dossier PalvexRES du programme.\n"
        "          Après --, un nom qui commence par \"-\" est un chemin.\n");
}

QString TConvertCommand::ExtraHelp() const
{
    return QStringLiteral(
        "Chaque décodeur écrit sous un nom temporaire caché (.NOM.part-XXXXXX.mp3) renommé en NOM.mp3\n"
        "une fois la conversion réussie ; ceux qu'un arrêt brutal laisse sont supprimés à la prochaine\n"
        "exécution. Les caractères de contrôle des noms sont affichés échappés (\\n, \\033...).\n"
        "\n"
        "Codes de sortie :\n"
        "  0    aucun échec\n"
        "  1    au moins un fichier n'a pas pu être converti\n"
        "  2    erreur d'utilisation, CHEMIN introuvable ou dossier de sortie impossible à créer\n"
        "  3    décodeur ou bibliothèque absent, décodeur non exécutable ou impossible à lancer\n"
        "  130  interrompu (Ctrl+C ou SIGTERM) : décodeurs arrêtés, sorties partielles supprimées\n");
}

int TConvertCommand::ExecImpl(const QCommandLineParser &Parser, const TCommandStreams &Streams)
{
    const QString prefix = QStringLiteral("%1 convert : ").arg(QLatin1String(kProgramName));
    if (Parser.isSet(kMp3) && Parser.isSet(kWav))
        return UsageError(Streams, QStringLiteral("-m et -w s'excluent"));
    const bool wav = Parser.isSet(kWav);
    int jobs = AvailableProcessors();
    if (Parser.isSet(kJobs)) {
        bool ok = false;
        jobs = Parser.value(kJobs).toInt(&ok);
        if (!ok || jobs < 1 || jobs > kMaxJobs)
            return UsageError(Streams,
                QStringLiteral("-j attend un nombre entier de 1 à %1, pas « %2 »")
                    .arg(kMaxJobs)
                    .arg(Parser.value(kJobs)));
    }
    const bool quiet = Parser.isSet(kQuiet);
    const bool dryRun = Parser.isSet(kDryRun);
    const bool null = Parser.isSet(kNull);
    if (null && !dryRun)
        return UsageError(Streams, QStringLiteral("-0 ne sert qu'avec -n"));
    const TWorkFolders folders = WorkFolders();

    QStringList paths = Parser.positionalArguments();
    if (paths.isEmpty())
        paths << folders.Res;
    const QStringList missing = TConvertPlan::MissingPaths(paths);
    if (!missing.isEmpty()) {
        for (const QString &p : missing) {
            // A path in a folder that cannot be entered is there as far as anyone knows.
            struct stat st;
            const int error = p.isEmpty() || ::stat(EncodeFileName(p).constData(), &st) == 0 ? ENOENT : errno;
            if (error == ENOENT || error == ENOTDIR)
                Streams.Err(prefix + QStringLiteral("chemin introuvable : %1\n").arg(shown(p)));
            else if (error == EACCES || error == EPERM)
                Streams.Err(prefix + QStringLiteral("accès refusé : %1\n").arg(shown(p)));
            else
                Streams.Err(prefix
                    + QStringLiteral("chemin inaccessible : %1 (%2)\n")
                          .arg(shown(p), SystemErrorText(error)));
        }
        return esUsage;
    }

    // The start-up checks: nothing is started without the decoder and its library.
    const QString decoder = folders.Lib + QStringLiteral("ealayer3.exe");
    QStringList problems;
    if (!IsFolder(folders.Lib))
        problems << QStringLiteral("Dossier \"Lib\" non trouvé : %1").arg(shown(folders.Lib));
    if (!exists(decoder))
        problems << QStringLiteral("Fichier \"ealayer3.exe\" non trouvé : %1").arg(shown(decoder));
    else if (!executableFile(decoder))
        problems << QStringLiteral("Fichier \"ealayer3.exe\" non exécutable : %1").arg(shown(decoder));
    if (!exists(folders.Lib + QStringLiteral("libmpg123.dll")))
        problems << QStringLiteral("Fichier \"libmpg123.dll\" non trouvé : %1")
                        .arg(shown(folders.Lib + QStringLiteral("libmpg123.dll")));
    if (!problems.isEmpty()) {
        for (const QString &p : problems)
            Streams.Err(prefix + p + QLatin1Char('\n'));
        return esMissingDecoder;
    }

    TStopSignals stopSignals;
    TReport report(Streams, quiet);

    TPlanRequest request;
    request.Paths = paths;
    request.Recursive = Parser.isSet(kRecursive);
    request.OutFolder = Parser.isSet(kOutput) ? Parser.value(kOutput) : (wav ? folders.Wave : folders.Mp3);
    request.Ext = wav ? QStringLiteral(".wav") : QStringLiteral(".mp3");
    request.SkipExisting = Parser.isSet(kSkipExisting);
    if (request.OutFolder.isEmpty())
        return UsageError(Streams, QStringLiteral("-o attend un dossier"));

    TConvertPlan plan;
    plan.Build(request, [&](const QString &folder, int error) {
        ++report.UnreadFolders;
        report.Error(prefix
            + QStringLiteral("dossier illisible : %1 (%2)").arg(shown(folder), SystemErrorText(error)));
    });

    if (dryRun) {
        qint64 todo = 0, skipped = 0;
        for (const TPlanItem &item : std::as_const(plan.Items)) {
            if (null) {
                // For scripts: the names' own bytes, only what would be converted.
                if (item.Skipped) {
                    ++skipped;
                } else {
                    ++todo;
                    if (!quiet)
                        writeBytes(
                            Streams, EncodeFileName(item.Input) + '\0' + EncodeFileName(item.Output) + '\0');
                }
            } else if (item.Skipped) {
                ++skipped;
                if (!quiet)
                    Streams.Out(
                        QStringLiteral("ignoré %1 -> %2\n").arg(shown(item.Input), shown(item.Output)));
            } else {
                ++todo;
                if (!quiet)
                    Streams.Out(QStringLiteral("%1 -> %2\n").arg(shown(item.Input), shown(item.Output)));
            }
        }
        Streams.Err(QStringLiteral("Simulation : %1 fichier(s) à convertir, %2 ignoré(s).\n")
                        .arg(groupDigits(todo), groupDigits(skipped)));
        return report.UnreadFolders > 0 ? esFailed : esOk;
    }

    // The output folder itself must be there before anything starts; a sub-folder that cannot be made
    // fails only the files that belong in it.
    QSet<QString> badFolders;
    for (const QString &folder : std::as_const(plan.OutputFolders)) {
        if (MakeFolder(folder))
            continue;
        const int error = errno;
        if (folder == plan.OutputFolders.first()) {
            Streams.Err(prefix
                + QStringLiteral("impossible de créer le dossier de sortie %1 (%2)\n")
                      .arg(shown(folder), SystemErrorText(error)));
            return esUsage;
        }
        badFolders.insert(folder);
    }
    // What a run killed outright left under temporary names: never a finished output.
    for (const QString &folder : std::as_const(plan.OutputFolders)) {
        if (!badFolders.contains(folder))
            TTempOutput::RemoveLeftovers(folder);
    }

    QList<TConvertItem> work;
    qint64 skipped = 0;
    QList<QString> refused; // inputs whose output folder is missing
    for (const TPlanItem &item : std::as_const(plan.Items)) {
        if (item.Skipped) {
            ++skipped;
            continue;
        }
        const QString folder = item.Output.left(item.Output.lastIndexOf(QLatin1Char('/')) + 1);
        if (badFolders.contains(folder))
            refused << item.Input;
        else
            work.append({ item.Input, item.Output });
    }
    report.Begin(work.size() + refused.size(), skipped);
    for (const QString &input : std::as_const(refused))
        report.Failed(input, QStringLiteral("dossier de sortie impossible à créer"));

    bool interrupted = stopSignals.Asked();
    if (!interrupted && !work.isEmpty()) {
        TConvertQueue queue(decoder, wav ? QStringLiteral("-w") : QStringLiteral("-m"), jobs);
        QSocketNotifier stopNotifier(stopSignals.ReadFd(), QSocketNotifier::Read);
        QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
            char buf[16];
            while (::read(stopSignals.ReadFd(), buf, sizeof buf) > 0) { }
            queue.Stop();
        });
        // The rate and the time left move on while long decoders run.
        QTimer refresh;
        QObject::connect(&refresh, &QTimer::timeout, [&] { report.Draw(true); });
        if (Streams.ErrIsTerminal && !quiet)
            refresh.start(1000);
        QString unusable;
        queue.OnEnd = [&](int index, const TDecoderResult &result) {
            const TConvertItem &item = work.at(index);
            // Said once for the run, not as every file's failure.
            if (result.DecoderUnusable) {
                if (unusable.isEmpty())
                    unusable = result.Reason;
                return;
            }
            if (result.Converted)
                report.Converted(item.Input, item.Output);
            else if (!result.Interrupted)
                report.Failed(item.Input, result.Reason);
        };
        interrupted = !queue.Run(work) || stopSignals.Asked();
        if (queue.DecoderUnusable()) {
            report.Error(prefix
                + QStringLiteral("le décodeur ne peut pas être lancé : %1 (%2)")
                      .arg(shown(decoder), unusable));
            report.Summary(true);
            return esMissingDecoder;
        }
    }
    report.Summary(interrupted);
    if (interrupted)
        return esInterrupted;
    return report.Failures > 0 || report.UnreadFolders > 0 ? esFailed : esOk;
}
