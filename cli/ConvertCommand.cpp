#include "ConvertCommand.h"

#include "ConvertPlan.h"
#include "ConvertQueue.h"
#include "FileNames.h"
#include "OutputFinish.h"
#include "Process.h"
#include "ShownText.h"
#include "StopSignals.h"
#include "TempOutput.h"
#include "Translations.h"
#include "WineRoute.h"
#include "WorkFolders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

const QCommandLineOption kMp3({ QStringLiteral("m"), QStringLiteral("mp3") },
    QCoreApplication::translate("Cli", "Convertir en MP3 (par défaut) : -f mp3."));
const QCommandLineOption kWav({ QStringLiteral("w"), QStringLiteral("wav") },
    QCoreApplication::translate("Cli", "Convertir en WAV : -f wav."));
const QCommandLineOption kFormat({ QStringLiteral("f"), QStringLiteral("format") },
    QCoreApplication::translate("Cli",
        "Format de sortie : mp3 (par défaut), wav ou flac (sans perte, à partir du WAV du "
        "décodeur ; dossier par défaut : Wave)."),
    QStringLiteral("FORMAT"));
const QCommandLineOption kFlacLevel(QStringLiteral("flac-level"),
    QCoreApplication::translate(
        "Cli", "Niveau de compression FLAC, de 0 (rapide) à 8 (plus petit). Par défaut : 5."),
    QStringLiteral("N"));
const QCommandLineOption kNoTags(QStringLiteral("no-tags"),
    QCoreApplication::translate(
        "Cli", "Ne pas écrire de tags : les sorties restent telles que le décodeur les a écrites."));
const QCommandLineOption kOutput({ QStringLiteral("o"), QStringLiteral("output") },
    QCoreApplication::translate(
        "Cli", "Dossier de sortie, créé s'il manque. Par défaut : le dossier Mp3 ou Wave du programme."),
    QCoreApplication::translate("Cli", "DOSSIER"));
const QCommandLineOption kRecursive({ QStringLiteral("r"), QStringLiteral("recursive") },
    QCoreApplication::translate(
        "Cli", "Parcourir aussi les sous-dossiers, reproduits sous le dossier de sortie."));
const QCommandLineOption kJobs({ QStringLiteral("j"), QStringLiteral("jobs") },
    QCoreApplication::translate(
        "Cli", "Nombre de décodeurs à la fois. Par défaut : le nombre de processeurs disponibles."),
    QStringLiteral("N"));
const QCommandLineOption kSkipExisting(QStringLiteral("skip-existing"),
    QCoreApplication::translate(
        "Cli", "Laisser une sortie qui existe et n'est pas vide (comptée comme ignorée)."));
const QCommandLineOption kDryRun({ QStringLiteral("n"), QStringLiteral("dry-run") },
    QCoreApplication::translate("Cli",
        "Afficher ce qui serait converti, et vers quoi, sans rien convertir (une liste à lire, "
        "noms échappés ; pour un script : -0)."));
const QCommandLineOption kNull({ QStringLiteral("0"), QStringLiteral("null") },
    QCoreApplication::translate("Cli",
        "Avec -n : chaque fichier à convertir en un enregistrement ENTRÉE NUL SORTIE NUL, "
        "octets exacts, pour un script (comme find -print0)."));
const QCommandLineOption kDecoder(QStringLiteral("decoder"),
    QCoreApplication::translate("Cli", "Lancer ce décodeur au lieu de ealayer3.exe (voir Dossiers)."),
    QStringLiteral("CHEMIN"));
const QCommandLineOption kQuiet({ QStringLiteral("q"), QStringLiteral("quiet") },
    QCoreApplication::translate("Cli", "N'afficher que les erreurs et le bilan."));

constexpr int kMaxJobs = 1024;

QString groupDigits(qint64 value)
{
    QString text = QString::number(value);
    for (qsizetype p = text.size() - 3; p > 0; p -= 3)
        text.insert(p, QLatin1Char(' '));
    return text;
}

// One decimal, with the decimal sign of the language the program speaks.
QString oneDecimal(double value)
{
    QString text = QString::number(value, 'f', 1);
    if (InstalledLanguage() != TLanguage::English)
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString duration(double seconds)
{
    if (seconds < 60)
        return oneDecimal(seconds) + QStringLiteral(" s");
    const qint64 s = qint64(seconds + 0.5);
    if (s < 3600)
        return QCoreApplication::translate("Cli", "%1 min %2 s")
            .arg(s / 60)
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QCoreApplication::translate("Cli", "%1 h %2 min %3 s")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Every name and reason printed goes through here: nothing in a name may drive the terminal.
QString shown(const QString &text)
{
    return PrintableText(text);
}

// Each running decoder holds a pipe end, a process descriptor and its locked temporary output, and its
// launch briefly two more; the program keeps some for itself (the event loop, the signal pipe, folder walks,
// the output).
constexpr int kDescriptorsPerJob = 5;
constexpr int kDescriptorsKept = 16;

int openDescriptors()
{
    int count = 0;
    if (DIR *d = ::opendir("/proc/self/fd")) {
        while (const dirent *e = ::readdir(d))
            count += e->d_name[0] != '.';
        ::closedir(d);
        return count - 1; // the listing's own
    }
    for (int fd = 0; fd < 1024; ++fd)
        count += ::fcntl(fd, F_GETFD) != -1;
    return count;
}

// How many decoders the descriptors allow at once.
int jobsTheDescriptorsAllow(qint64 limit)
{
    const qint64 free = limit - openDescriptors() - kDescriptorsKept;
    return int(std::clamp<qint64>(free / kDescriptorsPerJob, 1, kMaxJobs));
}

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
            fStreams.Err(
                QCoreApplication::translate("Cli", "ok %1 -> %2\n").arg(shown(input), shown(output)));
        Draw(false);
    }

    void Failed(const QString &input, const QString &reason)
    {
        ++Done;
        ++Failures;
        Clear();
        fStreams.Err(QCoreApplication::translate("Cli", "échec %1 : %2\n").arg(shown(input), shown(reason)));
        Draw(true);
    }

    void Warning(const QString &output, const QString &text)
    {
        if (fQuiet)
            return;
        Clear();
        fStreams.Err(QCoreApplication::translate("Cli", "avertissement %1 : %2\n").arg(shown(output), text));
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
        QStringList parts {
            QCoreApplication::translate("Cli", "%1/%2 fichiers").arg(groupDigits(Done), groupDigits(fTotal)),
            QCoreApplication::translate("Cli", "%1 échec(s)").arg(groupDigits(Failures)),
            QCoreApplication::translate("Cli", "%1 fichiers/s").arg(oneDecimal(rate)),
            QCoreApplication::translate("Cli", "reste %1").arg(left)
        };
        // A line wider than the terminal would wrap, and only its last row would be redrawn: the parts
        // that do not fit go, from the last, and what is left is cut to the width.
        const int columns = fStreams.ErrColumns ? fStreams.ErrColumns() : 0;
        QString line = parts.join(QStringLiteral(" · "));
        if (columns > 0) {
            while (line.size() >= columns && parts.size() > 1) {
                parts.removeLast();
                line = parts.join(QStringLiteral(" · "));
            }
            line.truncate(columns - 1);
        }
        fStreams.Err(QStringLiteral("\r\x1b[K") + line);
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
        QString text = QCoreApplication::translate("Cli", "%1 : %2 converti(s), %3 échec(s), %4 ignoré(s)")
                           .arg(interrupted ? QCoreApplication::translate("Cli", "Interrompu")
                                            : QCoreApplication::translate("Cli", "Terminé"),
                               groupDigits(Ok), groupDigits(Failures), groupDigits(Skipped));
        if (interrupted)
            text += QCoreApplication::translate("Cli", ", %1 non traité(s)").arg(groupDigits(fTotal - Done));
        if (UnreadFolders > 0)
            text += QCoreApplication::translate("Cli", ", %1 dossier(s) illisible(s)")
                        .arg(groupDigits(UnreadFolders));
        text += QCoreApplication::translate("Cli", " en %1.\n")
                    .arg(duration(double(fClock.elapsed()) / 1000.0));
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
    return QCoreApplication::translate("Cli",
        "Convertit des ressources Palvex (.snr, .sns) en MP3, en WAV ou en FLAC\n"
        "avec le décodeur ealayer3.exe, sans fenêtre.");
}

QList<QCommandLineOption> TConvertCommand::Options() const
{
    return { kMp3, kWav, kFormat, kFlacLevel, kNoTags, kOutput, kRecursive, kJobs, kSkipExisting, kDryRun,
        kNull, kDecoder, kQuiet };
}

QString TConvertCommand::PositionalHelp() const
{
    return QCoreApplication::translate("Cli",
        "  CHEMIN  Un fichier de ressource (quelle que soit son extension) ou un dossier (ses\n"
        "          fichiers *.snr et *.sns). Par défaut : le dossier des ressources,\n"
        "          %1\n"
        "          Après --, un nom qui commence par \"-\" est un chemin.\n")
        .arg(shown(WorkFolders().Res));
}

QString TConvertCommand::ExtraHelp() const
{
    return QCoreApplication::translate("Cli",
               "Tags : chaque sortie porte le nom complet de sa ressource sans son extension (titre), le\n"
               "programme et sa version, et le nom exact du fichier de ressource (PALVEX_SOURCE ; octets\n"
               "hors UTF-8 et \"%\" en %XX) : ID3v2.4 pour le MP3, LIST/INFO et ID3 pour le WAV,\n"
               "commentaires Vorbis pour le FLAC. Un tag impossible à écrire donne une ligne\n"
               "« avertissement », pas un échec.\n"
               "\n")
        + QCoreApplication::translate("Cli",
            "Chaque décodeur écrit sous un nom temporaire caché (.NOM.part-XXXXXX.mp3) renommé en NOM.mp3\n"
            "une fois la conversion réussie ; ceux qu'un arrêt brutal laisse sont supprimés à la prochaine\n"
            "exécution. Les caractères de contrôle des noms sont affichés échappés (\\n, \\033...).\n"
            "\n"
            "Codes de sortie :\n"
            "  0    aucun échec\n"
            "  1    au moins un fichier n'a pas pu être converti\n"
            "  2    erreur d'utilisation, CHEMIN introuvable ou dossier de sortie impossible à créer\n"
            "  3    décodeur ou bibliothèque absent, décodeur non exécutable ou impossible à lancer\n"
            "  130  interrompu (Ctrl+C ou SIGTERM) : décodeurs arrêtés, sorties partielles supprimées\n")
        + FoldersHelp();
}

QString TConvertCommand::FoldersHelp()
{
    const TWorkFolders f = WorkFolders();
    return QCoreApplication::translate("Cli",
        "\nDossiers (créés s'ils manquent quand aucun CHEMIN n'est donné) :\n"
        "  ressources  %1\n"
        "  MP3         %2\n"
        "  WAV         %3\n"
        "Le décodeur ealayer3.exe et sa bibliothèque libmpg123.dll sont pris, dans cet ordre :\n"
        "  1. avec --decoder CHEMIN, ce programme (sa bibliothèque n'est pas vérifiée) ;\n"
        "  2. dans le dossier des décodeurs de l'utilisateur, s'il contient ealayer3.exe :\n"
        "     %4\n"
        "  3. dans le dossier Lib du programme : %5\n")
        .arg(shown(f.Res), shown(f.Mp3), shown(f.Wave), shown(f.UserLib), shown(f.Lib));
}

int TConvertCommand::ExecImpl(const QCommandLineParser &Parser, const TCommandStreams &Streams)
{
    // First: a stop that comes during the checks and the planning still ends the run with its summary.
    TStopSignals stopSignals;
    const QString prefix = QCoreApplication::translate("Cli", "%1 convert : ").arg(ProgramName());
    QSet<QString> formats;
    if (Parser.isSet(kMp3))
        formats << QStringLiteral("mp3");
    if (Parser.isSet(kWav))
        formats << QStringLiteral("wav");
    for (const QString &f : Parser.values(kFormat)) {
        if (f != QLatin1String("mp3") && f != QLatin1String("wav") && f != QLatin1String("flac"))
            return UsageError(
                Streams, QCoreApplication::translate("Cli", "-f attend mp3, wav ou flac, pas « %1 »").arg(f));
        formats << f;
    }
    if (formats.size() > 1)
        return UsageError(Streams,
            Parser.isSet(kMp3) && Parser.isSet(kWav)
                ? QCoreApplication::translate("Cli", "-m et -w s'excluent")
                : QCoreApplication::translate("Cli", "un seul format à la fois : -m, -w et -f"));
    const QString format = formats.isEmpty() ? QStringLiteral("mp3") : *formats.begin();
    const TOutputKind kind = format == QLatin1String("flac") ? TOutputKind::Flac
        : format == QLatin1String("wav")                     ? TOutputKind::Wav
                                                             : TOutputKind::Mp3;
    // FLAC is made from the decoder's WAV.
    const bool wav = kind != TOutputKind::Mp3;
    int flacLevel = kDefaultFlacLevel;
    if (Parser.isSet(kFlacLevel)) {
        bool ok = false;
        flacLevel = Parser.value(kFlacLevel).toInt(&ok);
        if (!ok || flacLevel < 0 || flacLevel > 8)
            return UsageError(Streams,
                QCoreApplication::translate(
                    "Cli", "--flac-level attend un nombre entier de 0 à 8, pas « %1 »")
                    .arg(Parser.value(kFlacLevel)));
    }
    const bool tags = !Parser.isSet(kNoTags);
    int jobs = AvailableProcessors();
    if (Parser.isSet(kJobs)) {
        bool ok = false;
        jobs = Parser.value(kJobs).toInt(&ok);
        if (!ok || jobs < 1 || jobs > kMaxJobs)
            return UsageError(Streams,
                QCoreApplication::translate("Cli", "-j attend un nombre entier de 1 à %1, pas « %2 »")
                    .arg(kMaxJobs)
                    .arg(Parser.value(kJobs)));
    }
    const bool quiet = Parser.isSet(kQuiet);
    const bool dryRun = Parser.isSet(kDryRun);
    const bool null = Parser.isSet(kNull);
    if (null && !dryRun)
        return UsageError(Streams, QCoreApplication::translate("Cli", "-0 ne sert qu'avec -n"));
    // A file never fails for want of a descriptor: as many as allowed, and no more decoders than they feed.
    const int allowed = jobsTheDescriptorsAllow(RaiseDescriptorLimit());
    if (jobs > allowed && !dryRun) {
        Streams.Err(prefix
            + QCoreApplication::translate("Cli",
                "%1 décodeurs à la fois au plus (au lieu de %2) : la limite de fichiers ouverts "
                "ne permet pas plus.\n")
                  .arg(allowed)
                  .arg(jobs));
        jobs = allowed;
    }
    const TWorkFolders folders = WorkFolders();

    QStringList paths = Parser.positionalArguments();
    const bool ownFolder = paths.isEmpty();
    auto emptyResources = [&] {
        Streams.Err(prefix
            + QCoreApplication::translate("Cli",
                "le dossier des ressources est vide : %1\n"
                "Exportez-y vos ressources sonores Palvex (fichiers .snr ou .sns), "
                "puis relancez la commande.\n")
                  .arg(shown(folders.Res)));
        return esOk;
    };
    if (ownFolder) {
        // The working folders are made as the window makes them at start, so that a first run finds its
        // resource folder and says what to put there; a dry run touches nothing.
        if (!dryRun) {
            for (const QString &folder : { folders.Mp3, folders.Wave })
                if (!IsFolder(folder))
                    MakeFolder(folder);
            if (!IsFolder(folders.Res) && !MakeFolder(folders.Res)) {
                const int error = errno;
                Streams.Err(prefix
                    + QCoreApplication::translate(
                        "Cli", "impossible de créer le dossier des ressources %1 (%2)\n")
                          .arg(shown(folders.Res), SystemErrorText(error)));
                return esUsage;
            }
        }
        if (!IsFolder(folders.Res))
            return emptyResources();
        paths << folders.Res;
    }
    const QStringList missing = TConvertPlan::MissingPaths(paths);
    if (!missing.isEmpty()) {
        for (const QString &p : missing) {
            // A path in a folder that cannot be entered is there as far as anyone knows.
            struct stat st;
            const int error = p.isEmpty() || ::stat(EncodeFileName(p).constData(), &st) == 0 ? ENOENT : errno;
            if (error == ENOENT || error == ENOTDIR)
                Streams.Err(
                    prefix + QCoreApplication::translate("Cli", "chemin introuvable : %1\n").arg(shown(p)));
            else if (error == EACCES || error == EPERM)
                Streams.Err(prefix + QCoreApplication::translate("Cli", "accès refusé : %1\n").arg(shown(p)));
            else
                Streams.Err(prefix
                    + QCoreApplication::translate("Cli", "chemin inaccessible : %1 (%2)\n")
                          .arg(shown(p), SystemErrorText(error)));
        }
        return esUsage;
    }
    // Opening a FIFO or a device would wait for a writer, or read forever.
    const QStringList special = TResourceList::SpecialPaths(paths);
    if (!special.isEmpty()) {
        for (const QString &p : special)
            Streams.Err(prefix
                + QCoreApplication::translate(
                    "Cli", "ni fichier ordinaire ni dossier (tube, périphérique ou socket) : %1\n")
                      .arg(shown(p)));
        return esUsage;
    }

    // The start-up checks: nothing is started without the decoder and its library, looked for where the
    // run will take them from.
    QStringList problems;
    QString decoder;
    if (Parser.isSet(kDecoder)) {
        decoder = Parser.value(kDecoder);
        if (decoder.isEmpty())
            return UsageError(Streams, QCoreApplication::translate("Cli", "--decoder attend un programme"));
        if (!exists(decoder))
            problems << QCoreApplication::translate("Cli", "décodeur non trouvé : %1").arg(shown(decoder));
        else if (!executableFile(decoder) && PeKind(decoder) == TPeKind::None) // Wine needs no x bit
            problems
                << QCoreApplication::translate("Cli", "décodeur non exécutable : %1").arg(shown(decoder));
    } else {
        decoder = folders.Decoder + QLatin1String(kDecoderName);
        const QString library = folders.Decoder + QLatin1String(kDecoderLibraryName);
        if (!IsFolder(folders.Decoder))
            problems << QCoreApplication::translate("Cli", "Dossier \"Lib\" non trouvé : %1")
                            .arg(shown(folders.Decoder));
        if (!exists(decoder))
            problems << QCoreApplication::translate("Cli", "Fichier \"ealayer3.exe\" non trouvé : %1")
                            .arg(shown(decoder));
        else if (!executableFile(decoder) && PeKind(decoder) == TPeKind::None)
            problems << QCoreApplication::translate("Cli", "Fichier \"ealayer3.exe\" non exécutable : %1")
                            .arg(shown(decoder));
        if (!exists(library))
            problems << QCoreApplication::translate("Cli", "Fichier \"libmpg123.dll\" non trouvé : %1")
                            .arg(shown(library));
        // The user's own decoder is taken when there is one: a broken one is not passed over in silence.
        const QString userProblem = UserDecoderProblem(folders.UserLib);
        if (!userProblem.isEmpty())
            problems.prepend(userProblem);
    }
    const QString wineProblem = problems.isEmpty() ? WineProblem(decoder) : QString();
    if (!wineProblem.isEmpty())
        problems << shown(wineProblem);
    if (!problems.isEmpty()) {
        for (const QString &p : problems)
            Streams.Err(prefix + p + QLatin1Char('\n'));
        return esMissingDecoder;
    }

    TReport report(Streams, quiet);

    TPlanRequest request;
    request.Paths = paths;
    request.Recursive = Parser.isSet(kRecursive);
    request.OutFolder = Parser.isSet(kOutput) ? Parser.value(kOutput) : (wav ? folders.Wave : folders.Mp3);
    request.Ext = QLatin1Char('.') + format;
    request.SkipExisting = Parser.isSet(kSkipExisting);
    if (request.OutFolder.isEmpty())
        return UsageError(Streams, QCoreApplication::translate("Cli", "-o attend un dossier"));

    TConvertPlan plan;
    const bool planned = plan.Build(
        request,
        [&](const QString &folder, int error) {
            ++report.UnreadFolders;
            report.Error(prefix
                + QCoreApplication::translate("Cli", "dossier illisible : %1 (%2)")
                      .arg(shown(folder), SystemErrorText(error)));
        },
        [&] { return stopSignals.Asked(); });
    if (!planned) {
        report.Error(QCoreApplication::translate(
            "Cli", "Interrompu pendant la recherche des fichiers : rien n'a été converti."));
        return esInterrupted;
    }

    if (ownFolder && plan.Count() == 0 && report.UnreadFolders == 0)
        return emptyResources();

    if (dryRun) {
        qint64 todo = 0, skipped = 0;
        // Written in large pieces: one write per line would cost more than the planning.
        QString chunk;
        QByteArray records; // -0: the names' own bytes
        auto flush = [&] {
            if (!chunk.isEmpty())
                Streams.Out(chunk);
            if (!records.isEmpty())
                writeBytes(Streams, records);
            chunk.clear();
            records.clear();
        };
        const int n = plan.Count();
        for (int i = 0; i < n; ++i) {
            if (stopSignals.Asked())
                break;
            const bool skip = plan.Skipped(i);
            ++(skip ? skipped : todo);
            // -q silences the messages, never the records a script asked for.
            if (null) {
                // For scripts: only what would be converted.
                if (!skip)
                    records += EncodeFileName(plan.Input(i)) + '\0' + EncodeFileName(plan.Output(i)) + '\0';
            } else if (!quiet) {
                if (skip)
                    chunk += QCoreApplication::translate("Cli", "ignoré ");
                chunk += shown(plan.Input(i)) + QStringLiteral(" -> ") + shown(plan.Output(i))
                    + QLatin1Char('\n');
            }
            if (chunk.size() >= 32768 || records.size() >= 65536)
                flush();
        }
        if (!stopSignals.Asked())
            flush();
        if (stopSignals.Asked()) {
            Streams.Err(QCoreApplication::translate("Cli", "Simulation interrompue.\n"));
            return esInterrupted;
        }
        Streams.Err(
            QCoreApplication::translate("Cli", "Simulation : %1 fichier(s) à convertir, %2 ignoré(s).\n")
                .arg(groupDigits(todo), groupDigits(skipped)));
        return report.UnreadFolders > 0 ? esFailed : esOk;
    }

    // The output folder itself must be there before anything starts; a sub-folder that cannot be made
    // fails only the files that belong in it.
    QSet<QString> badFolders;
    for (const QString &folder : std::as_const(plan.OutputFolders)) {
        if (stopSignals.Asked())
            break;
        if (MakeFolder(folder))
            continue;
        const int error = errno;
        if (folder == plan.OutputFolders.first()) {
            Streams.Err(prefix
                + QCoreApplication::translate("Cli", "impossible de créer le dossier de sortie %1 (%2)\n")
                      .arg(shown(folder), SystemErrorText(error)));
            return esUsage;
        }
        badFolders.insert(folder);
    }
    // What a run killed outright left under temporary names: never a finished output. A file given as
    // an input that happens to be named that way stays.
    const auto isInput = [&plan](quint64 dev, quint64 ino) {
        return plan.Resources().Contains({ dev, ino });
    };
    // This run's lock in each output folder, for its whole life: another run's sweep leaves its files.
    std::vector<TRunHold> runHolds;
    for (const QString &folder : std::as_const(plan.OutputFolders)) {
        if (stopSignals.Asked())
            break;
        if (badFolders.contains(folder))
            continue;
        runHolds.emplace_back(EncodeFileName(folder));
        TTempOutput::RemoveLeftovers(folder, isInput);
    }

    QList<TConvertItem> work;
    qint64 skipped = 0;
    QList<QString> refused; // inputs whose output folder is missing
    for (int i = 0; i < plan.Count() && !stopSignals.Asked(); ++i) {
        if (plan.Skipped(i)) {
            ++skipped;
            continue;
        }
        const QString output = plan.Output(i);
        const QString folder = output.left(output.lastIndexOf(QLatin1Char('/')) + 1);
        if (badFolders.contains(folder))
            refused << plan.Input(i);
        else
            work.append({ plan.Input(i), output });
    }
    report.Begin(work.size() + refused.size(), skipped);
    for (const QString &input : std::as_const(refused))
        report.Failed(input, QCoreApplication::translate("Cli", "dossier de sortie impossible à créer"));

    bool interrupted = stopSignals.Asked();
    if (!interrupted && !work.isEmpty()) {
        // A Windows decoder: Wine's server and services are up before the first decoder, for the run.
        TWineSession wine;
        QString wineError;
        if (!wine.Begin(
                decoder,
                [&](const QString &text, bool firstUse) {
                    if (firstUse && !quiet)
                        report.Error(prefix + text);
                },
                [&] { return stopSignals.Asked(); }, &wineError)) {
            if (!stopSignals.Asked())
                report.Error(prefix + shown(wineError));
            report.Summary(true);
            return stopSignals.Asked() ? esInterrupted : esMissingDecoder;
        }
        TConvertQueue queue(decoder, wav ? QStringLiteral("-w") : QStringLiteral("-m"), jobs);
        QSocketNotifier stopNotifier(stopSignals.ReadFd(), QSocketNotifier::Read);
        QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
            stopSignals.Drain();
            if (stopSignals.Asked())
                queue.Stop();
            if (stopSignals.TakeResized())
                report.Draw(true);
        });
        // The rate and the time left move on while long decoders run.
        QTimer refresh;
        QObject::connect(&refresh, &QTimer::timeout, [&] { report.Draw(true); });
        if (Streams.ErrIsTerminal && !quiet)
            refresh.start(1000);
        // FLAC is encoded from the decoder's WAV, which it replaces under its temporary name.
        if (kind == TOutputKind::Flac)
            queue.TempExt = QStringLiteral(".wav");
        // Tagging a small output takes less than a trip to a worker; an encoding always goes to one.
        if (kind != TOutputKind::Flac)
            queue.FinishHereUpTo = 1 << 20;
        if (tags || kind == TOutputKind::Flac)
            queue.Finish = [&work, kind, tags, flacLevel](
                               int index, const QString &output, const std::atomic<bool> &stop) {
                TFinishRequest finish;
                finish.Kind = kind;
                finish.Tags = tags;
                finish.FlacLevel = flacLevel;
                finish.Resource = work.at(index).Input;
                finish.Private = true;
                return FinishOutput(output, finish, &stop);
            };
        QString unusable;
        queue.OnEnd = [&](int index, const TDecoderResult &result) {
            const TConvertItem &item = work.at(index);
            // Said once for the run, not as every file's failure.
            if (result.DecoderUnusable) {
                if (unusable.isEmpty())
                    unusable = result.Reason;
                return;
            }
            if (!result.Warning.isEmpty())
                report.Warning(item.Output, result.Warning);
            if (result.Converted)
                report.Converted(item.Input, item.Output);
            else if (!result.Interrupted)
                report.Failed(item.Input, result.Reason);
        };
        interrupted = !queue.Run(work) || stopSignals.Asked();
        if (queue.DecoderUnusable()) {
            report.Error(prefix
                + QCoreApplication::translate("Cli", "le décodeur ne peut pas être lancé : %1 (%2)")
                      .arg(shown(decoder), shown(unusable)));
            report.Summary(true);
            return esMissingDecoder;
        }
    }
    report.Summary(interrupted);
    if (interrupted)
        return esInterrupted;
    return report.Failures > 0 || report.UnreadFolders > 0 ? esFailed : esOk;
}
