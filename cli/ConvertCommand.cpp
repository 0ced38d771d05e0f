/*
 * Implements the convert command. readOptions turns the parsed arguments into one checked
 * TConvertOptions, and a TConvertJob then works through fixed steps: cap the job count by the
 * descriptor limit, check the paths, load the decoder profile and check the decoder, and build the
 * plan. After that it either lists the plan (a dry run) or makes the output folders and runs the
 * queue. Each step returns an exit status to end with, or nothing to go on, so later steps rely on
 * what earlier ones set in o, fDecoder, fRecipe, fReport and fPlan. The stop signals are read
 * between and inside steps, so an interruption at any point ends with esInterrupted.
 */
#include "ConvertCommand.h"

#include "ConvertPlan.h"
#include "ConvertQueue.h"
#include "ConvertReport.h"
#include "DecoderProfile.h"
#include "FileNames.h"
#include "OutputFinish.h"
#include "Process.h"
#include "ShownText.h"
#include "StopSignals.h"
#include "TempOutput.h"
#include "WineRoute.h"
#include "WorkFolders.h"

#include <QCoreApplication>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Counts the CPUs this process may run on by its affinity mask, which can be fewer than those
// online. The online count is used only when the mask cannot be read, and the result is at least 1
// either way.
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

// These options are built at static initialisation, possibly before translations are installed.
// OptionsHelp and optionSyntax in Command.cpp translate their descriptions and value names again
// when help is printed.
const QCommandLineOption kMp3({ QStringLiteral("m"), QStringLiteral("mp3") },
    QCoreApplication::translate("Cli", "Convertir en MP3 (par défaut) : -f mp3."));
const QCommandLineOption kWav({ QStringLiteral("w"), QStringLiteral("wav") },
    QCoreApplication::translate("Cli", "Convertir en WAV : -f wav."));
const QCommandLineOption kFormat({ QStringLiteral("f"), QStringLiteral("format") },
    QCoreApplication::translate("Cli",
        "Format de sortie : mp3 (par défaut), wav, flac (sans perte) ou opus ; ce que le décodeur "
        "n'écrit pas lui-même est encodé à partir de son WAV. Dossier par défaut : Mp3 pour mp3 et "
        "opus, Wave pour wav et flac."),
    QStringLiteral("FORMAT"));
const QCommandLineOption kFlacLevel(QStringLiteral("flac-level"),
    QCoreApplication::translate(
        "Cli", "Niveau de compression FLAC, de 0 (rapide) à 8 (plus petit). Par défaut : 5."),
    QStringLiteral("N"));
const QCommandLineOption kVerify(QStringLiteral("verify"),
    QCoreApplication::translate("Cli",
        "FLAC : décoder ce qui est encodé et le comparer au WAV ; une différence fait échouer le fichier."));
const QCommandLineOption kMp3Quality(QStringLiteral("mp3-quality"),
    QCoreApplication::translate(
        "Cli", "Qualité VBR de LAME quand le programme encode le MP3, de 0 (meilleure) à 9. Par défaut : 2."),
    QStringLiteral("N"));
const QCommandLineOption kOpusBitrate(QStringLiteral("opus-bitrate"),
    QCoreApplication::translate("Cli", "Débit Opus en kbit/s, de 6 à 256. Par défaut : 128."),
    QStringLiteral("KBITS"));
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
    QCoreApplication::translate("Cli", "CHEMIN"));
const QCommandLineOption kDecoderProfile(QStringLiteral("decoder-profile"),
    QCoreApplication::translate("Cli",
        "Comment lancer le décodeur : ealayer3 (par défaut), wav (-o SORTIE ENTRÉE, écrit du WAV) ou un "
        "profil à vous (voir Profils de décodeur)."),
    QCoreApplication::translate("Cli", "NOM"));
const QCommandLineOption kQuiet({ QStringLiteral("q"), QStringLiteral("quiet") },
    QCoreApplication::translate("Cli", "N'afficher que les erreurs et le bilan."));

// The upper bound both for -j and for what jobsTheDescriptorsAllow may give.
constexpr int kMaxJobs = 1024;

// Each running decoder holds a pipe end, a process descriptor and its locked temporary output, and its
// launch briefly two more; the program keeps some for itself (the event loop, the signal pipe, folder walks,
// the output).
constexpr int kDescriptorsPerJob = 5;
constexpr int kDescriptorsKept = 16;

int openDescriptors()
{
    int count = 0;
    // Counts the entries of /proc/self/fd, leaving out "." and "..". The directory stream holds
    // one descriptor of its own while it is being listed, so one is taken off.
    if (DIR *d = ::opendir("/proc/self/fd")) {
        while (const dirent *e = ::readdir(d))
            count += e->d_name[0] != '.';
        ::closedir(d);
        return count - 1; // the listing's own
    }
    // Without /proc, probes descriptor numbers 0 to 1023 one by one; a descriptor numbered above
    // these is not counted.
    for (int fd = 0; fd < 1024; ++fd)
        count += ::fcntl(fd, F_GETFD) != -1;
    return count;
}

// How many decoders the descriptors allow at once.
int jobsTheDescriptorsAllow(qint64 limit)
{
    // Example: a limit of 1024 with 10 descriptors open gives (1024 - 10 - 16) / 5 = 199 decoders.
    // A limit too small for even one still gives 1.
    const qint64 free = limit - openDescriptors() - kDescriptorsKept;
    return int(std::clamp<qint64>(free / kDescriptorsPerJob, 1, kMaxJobs));
}

// A test's streams may leave OutBytes unset. Then the bytes are decoded as a file name and written
// through Out as text.
void writeBytes(const TCommandStreams &streams, const QByteArray &bytes)
{
    if (streams.OutBytes)
        streams.OutBytes(bytes);
    else
        streams.Out(DecodeFileName(bytes));
}

// What the command line asks for, read and checked once.
struct TConvertOptions {
    // Set by readOptions from the one format chosen, mp3 when none is given.
    const TOutputFormat *Format = nullptr;
    TEncodeSettings Encode;
    bool Tags = true;
    // Set to the processor count, then replaced by -j when given, then possibly lowered in
    // limitJobs.
    int Jobs = 1;
    bool Quiet = false, DryRun = false, Null = false, Recursive = false, SkipExisting = false;
    QString OutFolder; // empty: the format's working folder
    QStringList Paths; // empty: the resource folder
    QString Decoder; // --decoder, or empty
    QString Profile; // --decoder-profile, or empty for the one decoder.conf names
};

// An integer option within [low, high]; false with the usage message.
bool readNumber(const QCommandLineParser &parser, const QCommandLineOption &option, int low, int high,
    const QString &name, int *value, QString *error)
{
    // An absent option leaves *value at the default the caller put there. toInt fails on text and
    // on numbers too large for an int, and such values get the same message as an out-of-range
    // one; for example, --flac-level 9 against [0, 8] fails.
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    *value = parser.value(option).toInt(&ok);
    if (ok && *value >= low && *value <= high)
        return true;
    *error = QCoreApplication::translate("Cli", "%1 attend un nombre entier de %2 à %3, pas « %4 »")
                 .arg(name)
                 .arg(low)
                 .arg(high)
                 .arg(parser.value(option));
    return false;
}

// Empty when the options hold together; else the usage error.
QString readOptions(const QCommandLineParser &parser, TConvertOptions *o)
{
    // A set, so -m together with -f mp3, or -f wav given twice, counts as one format and is
    // accepted.
    QSet<QString> formats;
    if (parser.isSet(kMp3))
        formats << QStringLiteral("mp3");
    if (parser.isSet(kWav))
        formats << QStringLiteral("wav");
    for (const QString &f : parser.values(kFormat)) {
        // Each -f value is checked before formats are counted, so an unknown name is reported even
        // when it comes beside -m.
        if (!FindOutputFormat(f))
            return QCoreApplication::translate("Cli", "-f attend %1, pas « %2 »").arg(OutputFormatNames(), f);
        formats << f;
    }
    // -m with -w gets its own message. Any other clash, such as -w with -f flac, gets the general
    // one.
    if (formats.size() > 1)
        return parser.isSet(kMp3) && parser.isSet(kWav)
            ? QCoreApplication::translate("Cli", "-m et -w s'excluent")
            : QCoreApplication::translate("Cli", "un seul format à la fois : -m, -w et -f");
    o->Format = FindOutputFormat(formats.isEmpty() ? QStringLiteral("mp3") : *formats.begin());
    QString error;
    if (!readNumber(parser, kFlacLevel, 0, 8, QStringLiteral("--flac-level"), &o->Encode.FlacLevel, &error)
        || !readNumber(
            parser, kMp3Quality, 0, 9, QStringLiteral("--mp3-quality"), &o->Encode.Mp3Quality, &error)
        || !readNumber(parser, kOpusBitrate, kMinOpusBitrate, kMaxOpusBitrate,
            QStringLiteral("--opus-bitrate"), &o->Encode.OpusBitrate, &error))
        return error;
    o->Encode.FlacVerify = parser.isSet(kVerify);
    // Checked after Format is known: --verify with -f flac passes, and with the default mp3 it
    // fails.
    if (o->Encode.FlacVerify && o->Format->Kind != TOutputKind::Flac)
        return QCoreApplication::translate("Cli", "--verify ne sert qu'avec -f flac");
    o->Jobs = AvailableProcessors();
    if (!readNumber(parser, kJobs, 1, kMaxJobs, QStringLiteral("-j"), &o->Jobs, &error))
        return error;
    o->Tags = !parser.isSet(kNoTags);
    o->Quiet = parser.isSet(kQuiet);
    o->DryRun = parser.isSet(kDryRun);
    o->Null = parser.isSet(kNull);
    // -0 only shapes the dry run's listing, so without -n it is a usage error.
    if (o->Null && !o->DryRun)
        return QCoreApplication::translate("Cli", "-0 ne sert qu'avec -n");
    o->Recursive = parser.isSet(kRecursive);
    o->SkipExisting = parser.isSet(kSkipExisting);
    if (parser.isSet(kOutput)) {
        o->OutFolder = parser.value(kOutput);
        // An empty value, as in -o "", is refused rather than taken for the default folder, which
        // an empty OutFolder stands for.
        if (o->OutFolder.isEmpty())
            return QCoreApplication::translate("Cli", "-o attend un dossier");
    }
    if (parser.isSet(kDecoder)) {
        o->Decoder = parser.value(kDecoder);
        if (o->Decoder.isEmpty())
            return QCoreApplication::translate("Cli", "--decoder attend un programme");
    }
    if (parser.isSet(kDecoderProfile)) {
        o->Profile = parser.value(kDecoderProfile);
        if (o->Profile.isEmpty())
            return QCoreApplication::translate("Cli", "--decoder-profile attend un nom");
    }
    // An empty list here means the resource folder; findPaths fills it in.
    o->Paths = parser.positionalArguments();
    return QString();
}

// One `convert`: the paths checked, the decoder found, the plan made, then either listed (a dry run) or
// run through the queue, the reporter telling the user as it goes.
class TConvertJob
{
public:
    // The options are copied, since limitJobs and findPaths change them. The streams and the stop
    // signals are held by reference and must outlive the job, as they do in ExecImpl.
    TConvertJob(const TConvertOptions &options, const TCommandStreams &streams, TStopSignals &stopSignals)
        : o(options)
        , fStreams(streams)
        , fStopSignals(stopSignals)
        , fFolders(WorkFolders())
        , fPrefix(QCoreApplication::translate("Cli", "%1 convert : ").arg(ProgramName()))
    {
    }

    int Exec();

private:
    // Each returns an exit status to end with, or nothing to go on.
    std::optional<int> limitJobs();
    std::optional<int> findPaths();
    std::optional<int> findDecoder();
    std::optional<int> makePlan();
    int listPlan();
    std::optional<int> makeOutputFolders();
    int run();

    // Text: one line or more, each ended.
    void error(const QString &text) const { fStreams.Err(fPrefix + text); }
    int emptyResources() const;

    TConvertOptions o;
    const TCommandStreams &fStreams;
    TStopSignals &fStopSignals;
    const TWorkFolders fFolders;
    const QString fPrefix;
    // True when no path was given, so the resource folder stands in. An empty plan is then
    // reported as an empty resource folder instead of as nothing to do.
    bool fOwnFolder = false;
    TDecoder fDecoder;
    TOutputRecipe fRecipe;
    // Made only after the decoder checks, so failures before that print through error() without
    // it.
    std::unique_ptr<TConvertReport> fReport;
    TConvertPlan fPlan;
    QSet<QString> fBadFolders; // output sub-folders that could not be made
    // This run's lock in each output folder, for its whole life: another run's sweep leaves its files.
    std::vector<TRunHold> fRunHolds;
};

// The order carries data between steps: findPaths may add the resource folder to o.Paths for
// makePlan, and findDecoder sets fRecipe for run. A dry run returns before any output folder is
// made or any leftover is removed.
int TConvertJob::Exec()
{
    if (auto end = limitJobs())
        return *end;
    if (auto end = findPaths())
        return *end;
    if (auto end = findDecoder())
        return *end;
    // Must exist before makePlan, whose unreadable-folder callback counts into it and reports
    // through it.
    fReport = std::make_unique<TConvertReport>(fStreams, o.Quiet);
    if (auto end = makePlan())
        return *end;
    if (o.DryRun)
        return listPlan();
    if (auto end = makeOutputFolders())
        return *end;
    return run();
}

std::optional<int> TConvertJob::limitJobs()
{
    // A file never fails for want of a descriptor: as many as allowed, and no more decoders than they feed.
    const int allowed = jobsTheDescriptorsAllow(RaiseDescriptorLimit());
    // A dry run starts no decoder, so it keeps its -j and gets no message.
    if (o.Jobs > allowed && !o.DryRun) {
        error(QCoreApplication::translate("Cli",
            "%1 décodeurs à la fois au plus (au lieu de %2) : la limite de fichiers ouverts "
            "ne permet pas plus.\n")
                  .arg(allowed)
                  .arg(o.Jobs));
        o.Jobs = allowed;
    }
    return std::nullopt;
}

// Returns esOk: on a first run an empty resource folder is something to fill, and the message says
// what to put in it.
int TConvertJob::emptyResources() const
{
    error(QCoreApplication::translate("Cli",
        "le dossier des ressources est vide : %1\n"
        "Exportez-y vos ressources sonores Palvex (fichiers .snr ou .sns), "
        "puis relancez la commande.\n")
              .arg(Shown(fFolders.Res)));
    return esOk;
}

std::optional<int> TConvertJob::findPaths()
{
    fOwnFolder = o.Paths.isEmpty();
    if (fOwnFolder) {
        // The working folders are made as the window makes them at start, so that a first run finds its
        // resource folder and says what to put there; a dry run touches nothing.
        if (!o.DryRun) {
            // A failure to make the Mp3 or Wave folder is passed over here; only the resource
            // folder must be made.
            for (const QString &folder : { fFolders.Mp3, fFolders.Wave })
                if (!IsFolder(folder))
                    MakeFolder(folder);
            if (!IsFolder(fFolders.Res) && !MakeFolder(fFolders.Res)) {
                // errno is saved at once, before building the message can change it.
                const int e = errno;
                error(QCoreApplication::translate(
                    "Cli", "impossible de créer le dossier des ressources %1 (%2)\n")
                          .arg(Shown(fFolders.Res), SystemErrorText(e)));
                return esUsage;
            }
        }
        // Reached on a dry run when the resource folder is absent, since nothing was made: it is
        // reported as empty.
        if (!IsFolder(fFolders.Res))
            return emptyResources();
        o.Paths << fFolders.Res;
    }
    const TResourceList::TPathCheck check = TResourceList::CheckPaths(o.Paths);
    const QStringList &missing = check.Missing;
    for (const QString &p : missing) {
        // A path in a folder that cannot be entered is there as far as anyone knows.
        struct stat st;
        // stat is asked again for the reason. An empty path, or one that stat now finds, is
        // reported as not found; otherwise stat's errno picks the message, so EACCES from a folder
        // that cannot be searched gives access refused.
        const int e = p.isEmpty() || ::stat(EncodeFileName(p).constData(), &st) == 0 ? ENOENT : errno;
        if (e == ENOENT || e == ENOTDIR)
            error(QCoreApplication::translate("Cli", "chemin introuvable : %1\n").arg(Shown(p)));
        else if (e == EACCES || e == EPERM)
            error(QCoreApplication::translate("Cli", "accès refusé : %1\n").arg(Shown(p)));
        else
            error(QCoreApplication::translate("Cli", "chemin inaccessible : %1 (%2)\n")
                      .arg(Shown(p), SystemErrorText(e)));
    }
    // Every missing path is reported before the command ends with esUsage, not only the first.
    if (!missing.isEmpty())
        return esUsage;
    // Opening a FIFO or a device would wait for a writer, or read forever.
    const QStringList &special = check.Special;
    for (const QString &p : special)
        error(QCoreApplication::translate(
            "Cli", "ni fichier ordinaire ni dossier (tube, périphérique ou socket) : %1\n")
                  .arg(Shown(p)));
    // Like missing paths, every special file is named before the run ends with esUsage.
    if (!special.isEmpty())
        return esUsage;
    return std::nullopt;
}

// The start-up checks: nothing is started without a decoder that can make the format, and its library,
// looked for where the run will take them from.
std::optional<int> TConvertJob::findDecoder()
{
    TDecoderProfile profile;
    QString why;
    // Without --decoder-profile, LoadChosen picks the profile. A profile that fails to load, named
    // or not, is a usage error whose reason is shown.
    const bool loaded = o.Profile.isEmpty() ? TDecoderProfile::LoadChosen(&profile, &why)
                                            : TDecoderProfile::Load(o.Profile, &profile, &why);
    if (!loaded) {
        error(Shown(why) + QLatin1Char('\n'));
        return esUsage;
    }
    // NoProgram holds a reason this profile has no program of its own. Without --decoder that
    // reason is printed and the run stops.
    if (o.Decoder.isEmpty() && !profile.NoProgram.isEmpty()) {
        error(Shown(profile.NoProgram) + QLatin1Char('\n'));
        return esUsage;
    }
    // Fails when the profile cannot produce this format, and fills fRecipe otherwise.
    if (!profile.Recipe(o.Format->Kind, &fRecipe, &why)) {
        error(Shown(why) + QLatin1Char('\n'));
        return esUsage;
    }
    const TDecoderCheck check = CheckDecoder(profile, o.Decoder, fFolders.Decoder);
    fDecoder = check.Decoder;
    const QString program = Shown(fDecoder.Program);
    QStringList problems;
    // With --decoder only the program itself is reported on, whether present and executable; its
    // library is not checked, as the folders help says.
    if (!check.FromFolders) {
        if (check.ProgramMissing)
            problems << QCoreApplication::translate("Cli", "décodeur non trouvé : %1").arg(program);
        else if (check.NotExecutable)
            problems << QCoreApplication::translate("Cli", "décodeur non exécutable : %1").arg(program);
    } else {
        if (check.FolderMissing)
            problems << QCoreApplication::translate("Cli", "Dossier \"Lib\" non trouvé : %1")
                            .arg(Shown(fFolders.Decoder));
        if (check.ProgramMissing)
            problems << QCoreApplication::translate("Cli", "Fichier \"ealayer3.exe\" non trouvé : %1")
                            .arg(program);
        else if (check.NotExecutable)
            problems << QCoreApplication::translate("Cli", "Fichier \"ealayer3.exe\" non exécutable : %1")
                            .arg(program);
        if (check.LibraryMissing)
            problems << QCoreApplication::translate("Cli", "Fichier \"libmpg123.dll\" non trouvé : %1")
                            .arg(Shown(check.Library));
        // The user's own decoder is taken when there is one: a broken one is not passed over in silence.
        const QString userProblem = UserDecoderProblem(fFolders.UserLib);
        // The user's own decoder folder is reported first, before the program folder's problems.
        if (!userProblem.isEmpty())
            problems.prepend(userProblem);
    }
    // WineProblem is asked only when the decoder checks found nothing, since it concerns launching
    // that same program.
    if (problems.isEmpty()) {
        const QString wineProblem = WineProblem(fDecoder.Program);
        if (!wineProblem.isEmpty())
            problems << Shown(wineProblem);
    }
    for (const QString &p : std::as_const(problems))
        error(p + QLatin1Char('\n'));
    // Every problem is printed first, then the run ends with esMissingDecoder (3).
    if (!problems.isEmpty())
        return esMissingDecoder;
    return std::nullopt;
}

std::optional<int> TConvertJob::makePlan()
{
    TPlanRequest request;
    request.Paths = o.Paths;
    request.Recursive = o.Recursive;
    // Without -o, lossy formats go to the Mp3 folder and the rest to Wave: mp3 and opus to Mp3,
    // wav and flac to Wave, as the -f help says.
    request.OutFolder = !o.OutFolder.isEmpty() ? o.OutFolder : o.Format->Lossy ? fFolders.Mp3 : fFolders.Wave;
    request.Ext = QLatin1String(o.Format->Ext);
    request.SkipExisting = o.SkipExisting;
    const bool planned = fPlan.Build(
        request,
        [&](const QString &folder, int e) {
            // Counted so the run ends with esFailed, and so that an own folder with unread parts
            // is not reported as empty.
            ++fReport->UnreadFolders;
            fReport->Error(fPrefix
                + QCoreApplication::translate("Cli", "dossier illisible : %1 (%2)")
                      .arg(Shown(folder), SystemErrorText(e)));
        },
        [&] { return fStopSignals.Asked(); });
    // Build returning false is taken as a stop during the search: nothing has been started, so
    // there is nothing to sum up.
    if (!planned) {
        fReport->Error(QCoreApplication::translate(
            "Cli", "Interrompu pendant la recherche des fichiers : rien n'a été converti."));
        return esInterrupted;
    }
    if (fOwnFolder && fPlan.Count() == 0 && fReport->UnreadFolders == 0)
        return emptyResources();
    return std::nullopt;
}

int TConvertJob::listPlan()
{
    qint64 todo = 0, skipped = 0;
    // Written in large pieces, and no string made per line: with many files the listing would cost more
    // than the planning.
    constexpr size_t kChunk = 32768;
    std::u16string chunk, path;
    // The extra 4096 leaves room for the line that crosses kChunk before the flush, so the buffer
    // seldom grows.
    chunk.reserve(kChunk + 4096);
    QByteArray records; // -0: the names' own bytes
    auto flush = [&] {
        if (!chunk.empty())
            fStreams.Out(QString(reinterpret_cast<const QChar *>(chunk.data()), qsizetype(chunk.size())));
        if (!records.isEmpty())
            writeBytes(fStreams, records);
        chunk.clear();
        records.resize(0);
    };
    const QString ignored = QCoreApplication::translate("Cli", "ignoré ");
    const int n = fPlan.Count();
    for (int i = 0; i < n; ++i) {
        if (fStopSignals.Asked())
            break;
        const bool skip = fPlan.Skipped(i);
        // Skipped files are counted even with -0, which lists none of them, so the summary counts
        // are the same in every mode.
        ++(skip ? skipped : todo);
        // -q silences the messages, never the records a script asked for.
        if (o.Null) {
            // For scripts: only what would be converted.
            if (!skip) {
                // AppendInput and AppendOutput append, so path is cleared before each; the one
                // buffer is reused for every name.
                path.clear();
                fPlan.AppendInput(path, i);
                records += EncodeFileName(QStringView(path.data(), qsizetype(path.size())));
                records += '\0';
                path.clear();
                fPlan.AppendOutput(path, i);
                records += EncodeFileName(QStringView(path.data(), qsizetype(path.size())));
                records += '\0';
            }
        } else if (!o.Quiet) {
            if (skip)
                chunk.append(reinterpret_cast<const char16_t *>(ignored.utf16()), size_t(ignored.size()));
            fPlan.AppendShownPair(chunk, i);
            chunk.push_back(u'\n');
        }
        // Flushes at 32768 UTF-16 units of text or 64 KiB of records, whichever fills first.
        if (chunk.size() >= kChunk || records.size() >= 65536)
            flush();
    }
    // A stop ends the listing with esInterrupted and the interruption message in place of the
    // counts.
    if (fStopSignals.Asked()) {
        fStreams.Err(QCoreApplication::translate("Cli", "Simulation interrompue.\n"));
        return esInterrupted;
    }
    flush();
    // The counts go to the error stream, so standard output holds only the list or the records.
    fStreams.Err(QCoreApplication::translate("Cli", "Simulation : %1 fichier(s) à convertir, %2 ignoré(s).\n")
                     .arg(GroupDigits(todo), GroupDigits(skipped)));
    // Unreadable folders make even a dry run end with esFailed.
    return fReport->UnreadFolders > 0 ? esFailed : esOk;
}

std::optional<int> TConvertJob::makeOutputFolders()
{
    // The output folder itself must be there before anything starts; a sub-folder that cannot be made
    // fails only the files that belong in it.
    for (const QString &folder : std::as_const(fPlan.OutputFolders)) {
        if (fStopSignals.Asked())
            break;
        if (MakeFolder(folder))
            continue;
        const int e = errno;
        // The first entry of OutputFolders is taken as the output folder itself. Only its failure
        // ends the run; any other folder is just marked bad.
        if (folder == fPlan.OutputFolders.first()) {
            error(QCoreApplication::translate("Cli", "impossible de créer le dossier de sortie %1 (%2)\n")
                      .arg(Shown(folder), SystemErrorText(e)));
            return esUsage;
        }
        fBadFolders.insert(folder);
    }
    // What a run killed outright left under temporary names: never a finished output. A file given as
    // an input that happens to be named that way stays.
    const auto isInput = [this](quint64 dev, quint64 ino) {
        // Inputs are recognised by device and inode, so an input reached by another path or
        // through a hard link is kept as well.
        return fPlan.Resources().Contains({ dev, ino });
    };
    for (const QString &folder : std::as_const(fPlan.OutputFolders)) {
        if (fStopSignals.Asked())
            break;
        if (fBadFolders.contains(folder))
            continue;
        // The hold is taken before the folder is swept and stays in fRunHolds until the job ends.
        fRunHolds.emplace_back(EncodeFileName(folder));
        TTempOutput::RemoveLeftovers(folder, isInput);
    }
    return std::nullopt;
}

int TConvertJob::run()
{
    QList<TConvertItem> work;
    qint64 skipped = 0;
    QList<QString> refused; // inputs whose output folder is missing
    // Sorts each planned file as skipped, refused (its output folder could not be made) or work
    // for the queue, stopping early on a stop request.
    for (int i = 0; i < fPlan.Count() && !fStopSignals.Asked(); ++i) {
        if (fPlan.Skipped(i)) {
            ++skipped;
            continue;
        }
        const QString output = fPlan.Output(i);
        // The folder keeps its trailing slash, e.g. "/out/a/x.mp3" gives "/out/a/", and is looked
        // up in fBadFolders in that form.
        const QString folder = output.left(output.lastIndexOf(QLatin1Char('/')) + 1);
        if (fBadFolders.contains(folder))
            refused << fPlan.Input(i);
        else
            work.append({ fPlan.Input(i), output });
    }
    TConvertReport &report = *fReport;
    // Refused files count in the total and are reported as failures right away, so the summary
    // accounts for them.
    report.Begin(work.size() + refused.size(), skipped);
    for (const QString &input : std::as_const(refused))
        report.Failed(input, QCoreApplication::translate("Cli", "dossier de sortie impossible à créer"));

    // A stop during the sorting above skips the queue and goes straight to the summary.
    bool interrupted = fStopSignals.Asked();
    if (!interrupted && !work.isEmpty()) {
        // A Windows decoder: Wine's server and services are up before the first decoder, for the run.
        TWineSession wine;
        QString wineError;
        // If this fails, the run ends with esMissingDecoder, or esInterrupted when a stop caused
        // it; the error is not shown after a stop.
        if (!wine.Begin(
                fDecoder.Program,
                [&](const QString &text, bool firstUse) {
                    // A first-use message is shown only once and never with -q.
                    if (firstUse && !o.Quiet)
                        report.Error(fPrefix + text);
                },
                [&] { return fStopSignals.Asked(); }, &wineError)) {
            if (!fStopSignals.Asked())
                report.Error(fPrefix + Shown(wineError));
            report.Summary(true);
            return fStopSignals.Asked() ? esInterrupted : esMissingDecoder;
        }
        // Takes the decoder, the recipe's decoder part and the capped job count.
        TConvertQueue queue(fDecoder, fRecipe.Decoder, o.Jobs);
        // Wakes on the stop signals' pipe: Drain reads it, then a stop request stops the queue and
        // a resize redraws the progress line.
        QSocketNotifier stopNotifier(fStopSignals.ReadFd(), QSocketNotifier::Read);
        QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
            fStopSignals.Drain();
            if (fStopSignals.Asked())
                queue.Stop();
            if (fStopSignals.TakeResized())
                report.Draw(true);
        });
        // The rate and the time left move on while long decoders run.
        QTimer refresh;
        QObject::connect(&refresh, &QTimer::timeout, [&] { report.Draw(true); });
        // A redrawn progress line only makes sense on a terminal, so the timer runs only there and
        // never with -q.
        if (fStreams.ErrIsTerminal && !o.Quiet)
            refresh.start(1000);
        // What the program encodes is made from the decoder's WAV, which it replaces under its temporary
        // name. Tagging a small output takes less than a trip to a worker; an encoding always goes to one.
        const bool encode = fRecipe.Encode();
        // When encoding, the decoder writes WAV under the temporary name with .wav. Otherwise
        // outputs up to 1 << 20 in FinishHereUpTo's measure are finished here rather than by a
        // worker.
        if (encode)
            queue.TempExt = QStringLiteral(".wav");
        else
            queue.FinishHereUpTo = 1 << 20;
        // Without tags or encoding no Finish is set, and outputs stay exactly as the decoder wrote
        // them. The lambda indexes work, which must not change while the queue runs.
        if (o.Tags || encode)
            queue.Finish
                = [&work, this, encode](int index, const QString &output, const std::atomic<bool> &stop) {
                      TFinishRequest finish;
                      finish.Kind = o.Format->Kind;
                      finish.Encode = encode;
                      finish.Tags = o.Tags;
                      finish.Settings = o.Encode;
                      finish.Resource = work.at(index).Input;
                      finish.Private = true;
                      return FinishOutput(output, finish, &stop);
                  };
        QString unusable;
        // Only the first reason for an unusable decoder is kept. An interrupted file counts
        // neither as converted nor as failed.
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
        // Interrupted when the queue reports it did not finish, or when a stop came at any time.
        interrupted = !queue.Run(work) || fStopSignals.Asked();
        // An unusable decoder takes precedence over failures and interruption, and the run ends
        // with esMissingDecoder.
        if (queue.DecoderUnusable()) {
            report.Error(fPrefix
                + QCoreApplication::translate("Cli", "le décodeur ne peut pas être lancé : %1 (%2)")
                      .arg(Shown(fDecoder.Program), Shown(unusable)));
            report.Summary(true);
            return esMissingDecoder;
        }
    }
    report.Summary(interrupted);
    if (interrupted)
        return esInterrupted;
    // esFailed when any file failed, refused ones included, or when any folder could not be read.
    return report.Failures > 0 || report.UnreadFolders > 0 ? esFailed : esOk;
}

} // namespace

QString TConvertCommand::Description() const
{
    return QCoreApplication::translate("Cli",
        "Convertit des ressources Palvex (.snr, .sns) en MP3, en WAV ou en FLAC\n"
        "avec le décodeur ealayer3.exe, sans fenêtre.");
}

QList<QCommandLineOption> TConvertCommand::Options() const
{
    // This order is the order of the options table in the help.
    return { kMp3, kWav, kFormat, kFlacLevel, kVerify, kMp3Quality, kOpusBitrate, kNoTags, kOutput,
        kRecursive, kJobs, kSkipExisting, kDryRun, kNull, kDecoder, kDecoderProfile, kQuiet };
}

QString TConvertCommand::PositionalHelp() const
{
    return QCoreApplication::translate("Cli",
        "  CHEMIN  Un fichier de ressource (quelle que soit son extension) ou un dossier (ses\n"
        "          fichiers *.snr et *.sns). Par défaut : le dossier des ressources,\n"
        "          %1\n"
        "          Après --, un nom qui commence par \"-\" est un chemin.\n")
        .arg(Shown(WorkFolders().Res));
}

// The tags and temporary-name paragraphs, then the exit codes, then the folders and profiles
// sections. All are translated separately and joined.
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
            "Chaque décodeur écrit sous un nom temporaire caché (.NOM.part-XXXXXX-XXXXXX.mp3) renommé en "
            "NOM.mp3\n"
            "une fois la conversion réussie ; ceux qu'un arrêt brutal laisse sont supprimés à la prochaine\n"
            "exécution. Les caractères de contrôle des noms sont affichés échappés (\\n, \\033...).\n"
            "\n"
            "Codes de sortie :\n"
            "  0    aucun échec\n"
            "  1    au moins un fichier n'a pas pu être converti\n"
            "  2    erreur d'utilisation, CHEMIN introuvable ou dossier de sortie impossible à créer\n"
            "  3    décodeur ou bibliothèque absent, décodeur non exécutable ou impossible à lancer\n"
            "  130  interrompu (Ctrl+C ou SIGTERM) : décodeurs arrêtés, sorties partielles supprimées\n")
        + FoldersHelp() + ProfilesHelp();
}

QString TConvertCommand::ProfilesHelp()
{
    return QCoreApplication::translate("Cli",
        "\nProfils de décodeur (comment lancer le décodeur) :\n"
        "  ealayer3  ENTRÉE -m|-w -o SORTIE : écrit MP3 et WAV (par défaut)\n"
        "  wav       -o SORTIE ENTRÉE : n'écrit que du WAV\n"
        "  les vôtres : %1NOM.conf, par exemple :\n"
        "      [decoder]\n"
        "      program=/chemin/du/decodeur\n"
        "      arguments=-o, {output}, {input}\n"
        "      writes=wav\n"
        "      output=file\n"
        "    arguments : une liste séparée par des virgules, avec {input}, {output} et {switch} (remplacé\n"
        "    par switch-mp3= ou switch-wav= quand writes=\"mp3, wav\") ; output=stdout : le décodeur écrit\n"
        "    sur sa sortie standard (sans {output}). Aucun shell n'est lancé.\n"
        "  Sans --decoder-profile : le profil nommé dans %2 (profile=NOM), sinon ealayer3.\n"
        "Ce que le décodeur n'écrit pas (FLAC, Opus, le MP3 d'un décodeur WAV) est encodé par le programme\n"
        "à partir du WAV du décodeur (LAME, libFLAC, libopusenc), tags compris (commentaires Vorbis pour\n"
        "l'Opus) ; le MP3 qu'écrit le décodeur est gardé tel quel.\n")
        .arg(Shown(TDecoderProfile::UserFolder()), Shown(TDecoderProfile::ChoiceFile()));
}

QString TConvertCommand::FoldersHelp()
{
    // Read again at each call, so the help shows the folders as they resolve now.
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
        .arg(Shown(f.Res), Shown(f.Mp3), Shown(f.Wave), Shown(f.UserLib), Shown(f.Lib));
}

int TConvertCommand::ExecImpl(const QCommandLineParser &Parser, const TCommandStreams &Streams)
{
    // First: a stop that comes during the checks and the planning still ends the run with its summary.
    TStopSignals stopSignals;
    TConvertOptions options;
    // A non-empty result is a usage error. It is printed with the command's help and ends with
    // esUsage (2) before any job is made.
    const QString usage = readOptions(Parser, &options);
    if (!usage.isEmpty())
        return UsageError(Streams, usage);
    TConvertJob job(options, Streams, stopSignals);
    return job.Exec();
}
