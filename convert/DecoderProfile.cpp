/*
 * Reads, checks and applies decoder profiles, each either one of two built-ins or a user's INI
 * file found by a checked name in the user folder, where the user's file wins over a built-in of
 * the same name. LoadFile first scans the raw lines so that an unknown section or key is reported
 * with its line number. It then reads the values through QSettings, resolves the program and
 * checks how writes, output and the placeholders fit together before it fills the caller's
 * profile. LoadChosen takes the name from the choice file's profile= line and hands it to Load.
 * Recipe and ArgumentsFor turn a loaded profile into one run's decoder format and argument list,
 * and CheckDecoder picks the program a run uses and records what is missing on disk.
 */
#include "DecoderProfile.h"

#include "WineRoute.h"

#include "FileNames.h"
#include "WorkFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The only keys a profile file may hold; scanLines refuses any other, compared case-sensitively.
const char *const kKeys[] = { "program", "arguments", "writes", "output", "switch-mp3", "switch-wav" };
// The only brace markers the arguments may hold; LoadFile refuses any other {…} text in them.
const char *const kPlaceholders[] = { "{input}", "{output}", "{switch}" };

QString tr(const char *text)
{
    return QCoreApplication::translate("Convert", text);
}

// Where each key of the file stands: QSettings reads the values but tells no line.
struct TIniLines {
    int Section = 0; // the line of the [decoder] header, 0 without one
    // Each key's 1-based line; a key given twice keeps its last line, since insert replaces the
    // earlier entry.
    QHash<QString, int> Keys;
    QString Error;
    int ErrorLine = 0;
};

// Walks the raw text line by line, skipping blanks and ';' or '#' comments, and stops at the first
// bad section or key so that the caller can report its line; the values themselves are left to
// QSettings.
TIniLines scanLines(const QByteArray &text)
{
    TIniLines lines;
    const QList<QByteArray> all = text.split('\n');
    QString section;
    for (int i = 0; i < all.size(); ++i) {
        const QString line = QString::fromUtf8(all[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any header other than [decoder] or [General], in any letter case, stops the scan at
            // its line.
            section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed();
            if (section.compare(QLatin1String("decoder"), Qt::CaseInsensitive) != 0
                && section.compare(QLatin1String("General"), Qt::CaseInsensitive) != 0) {
                lines.Error = tr("section inconnue « [%1] » (attendu : [decoder])").arg(section);
                lines.ErrorLine = i + 1;
                return lines;
            }
            // Only the first header's line is kept: lineOf reports it for a key the file leaves
            // out.
            if (lines.Section == 0)
                lines.Section = i + 1;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq).trimmed();
        bool known = false;
        for (const char *k : kKeys)
            known = known || key == QLatin1String(k);
        // eq is -1 without '=' and 0 for a line starting with '=': both count as lines without a
        // key, e.g. "program" alone or "=x".
        if (eq <= 0 || !known) {
            QStringList names;
            for (const char *k : kKeys)
                names << QLatin1String(k);
            lines.Error = eq <= 0
                ? tr("ligne sans « clé=valeur »")
                : tr("clé inconnue « %1 » (clés : %2)").arg(key, names.join(QStringLiteral(", ")));
            lines.ErrorLine = i + 1;
            return lines;
        }
        lines.Keys.insert(key, i + 1);
    }
    return lines;
}

// Letters, digits, "_", and "." or "-" after the first: a name never reaches out of the profiles' folder.
// Tested by hand: a regular expression here would load its engine for every run of the command line.
bool validName(const QString &name)
{
    auto word = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // The first character must be a letter, digit or '_', so ".hidden" and "../x" fail at
        // once; '/' fails anywhere, as in "a/b".
        if (!word(c) && (i == 0 || (c != u'.' && c != u'-')))
            return false;
    }
    // An empty name passes the loop untouched and is refused here.
    return !name.isEmpty();
}

} // namespace

// Program stays empty, so CheckDecoder takes the decoder from the command line or the decoder
// folders; both Writes flags keep their default true, and {switch} picks -m or -w.
TDecoderProfile TDecoderProfile::Ealayer3()
{
    TDecoderProfile p;
    p.Name = QLatin1String(kDefault);
    p.Arguments = { QStringLiteral("{input}"), QStringLiteral("{switch}"), QStringLiteral("-o"),
        QStringLiteral("{output}") };
    p.Mp3Switch = QStringLiteral("-m");
    p.WavSwitch = QStringLiteral("-w");
    return p;
}

// WritesWav keeps its default true; with no switch set, a bare {switch} argument would simply be
// dropped by ArgumentsFor.
TDecoderProfile TDecoderProfile::Wav()
{
    TDecoderProfile p;
    p.Name = QStringLiteral("wav");
    p.Arguments = { QStringLiteral("-o"), QStringLiteral("{output}"), QStringLiteral("{input}") };
    p.WritesMp3 = false;
    return p;
}

QStringList TDecoderProfile::BuiltInNames()
{
    return { QLatin1String(kDefault), QStringLiteral("wav") };
}

QString TDecoderProfile::UserFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/palvex-audio-tools/decoders/");
}

QString TDecoderProfile::ChoiceFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/palvex-audio-tools/decoder.conf");
}

// The name check runs first so that the joined path stays inside UserFolder; a user's file is
// tried before the built-ins, replacing one of the same name.
bool TDecoderProfile::Load(const QString &Name, TDecoderProfile *Profile, QString *Error)
{
    if (!validName(Name)) {
        *Error = tr("nom de profil de décodeur invalide : « %1 »").arg(Name);
        return false;
    }
    const QString file = UserFolder() + Name + QStringLiteral(".conf");
    if (QFileInfo::exists(file))
        return LoadFile(file, Profile, Error);
    if (Name == QLatin1String(kDefault)) {
        *Profile = Ealayer3();
        return true;
    }
    if (Name == QLatin1String("wav")) {
        *Profile = Wav();
        return true;
    }
    *Error = tr("profil de décodeur inconnu : « %1 » (intégrés : %2 ; les vôtres : %3NOM.conf)")
                 .arg(Name, BuiltInNames().join(QStringLiteral(", ")), DisplayFileName(UserFolder()));
    return false;
}

bool TDecoderProfile::LoadFile(const QString &Path, TDecoderProfile *Profile, QString *Error)
{
    const QString shown = DisplayFileName(Path);
    auto fail = [&](int line, const QString &text) {
        *Error = line > 0 ? QStringLiteral("%1:%2: %3").arg(shown).arg(line).arg(text)
                          : QStringLiteral("%1: %2").arg(shown, text);
        return false;
    };
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(0, f.errorString());
    // Only the first 64 KiB are scanned for lines; QSettings parses the file on its own.
    const TIniLines lines = scanLines(f.read(64 * 1024));
    if (!lines.Error.isEmpty())
        return fail(lines.ErrorLine, lines.Error);
    QSettings ini(Path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return fail(0, tr("syntaxe INI illisible"));
    if (lines.Section > 0)
        ini.beginGroup(QStringLiteral("decoder"));
    // A key the file leaves out is reported at the section header's line, or with no line when
    // there is no header.
    const auto lineOf = [&](const char *key) { return lines.Keys.value(QLatin1String(key), lines.Section); };

    // *Profile is assigned only after every check has passed, so a failure leaves the caller's
    // profile as it was.
    TDecoderProfile p;
    p.Source = Path;
    p.Name = QFileInfo(Path).completeBaseName();
    p.Arguments = ini.value(QStringLiteral("arguments")).toStringList();
    p.Mp3Switch = ini.value(QStringLiteral("switch-mp3")).toString();
    p.WavSwitch = ini.value(QStringLiteral("switch-wav")).toString();

    const QString program = ini.value(QStringLiteral("program")).toString();
    // An empty program= is an error, while a missing key leaves Program empty and records
    // NoProgram, so the profile serves only with a program given on the command line.
    if (lines.Keys.contains(QStringLiteral("program")) && program.isEmpty())
        return fail(lineOf("program"), tr("program= est vide"));
    if (program.isEmpty())
        p.NoProgram = QStringLiteral("%1:%2: %3")
                          .arg(shown)
                          .arg(qMax(1, lines.Section))
                          .arg(tr("aucun programme : ajoutez program= ou donnez --decoder"));
    // Example: "/opt/x" is kept, "bin/x" becomes the profile file's folder plus "/bin/x", and "x"
    // is looked up in PATH, failing when not found there.
    if (program.startsWith(QLatin1Char('/')))
        p.Program = program;
    else if (program.contains(QLatin1Char('/')))
        p.Program = QFileInfo(Path).absolutePath() + QLatin1Char('/') + program;
    else if (!program.isEmpty()) {
        p.Program = QStandardPaths::findExecutable(program);
        if (p.Program.isEmpty())
            return fail(lineOf("program"), tr("programme introuvable dans PATH : « %1 »").arg(program));
    }

    // Both output and writes have defaults, so a file naming neither writes the file {output} in
    // WAV.
    const QString output = ini.value(QStringLiteral("output"), QStringLiteral("file")).toString();
    if (output == QLatin1String("stdout"))
        p.Output = TDecoderOutput::Stdout;
    else if (output != QLatin1String("file"))
        return fail(lineOf("output"), tr("output attend file ou stdout, pas « %1 »").arg(output));

    // Each item of the list must be exactly mp3 or wav; the check below catches a list with no
    // item.
    const QStringList writes = ini.value(QStringLiteral("writes"), QStringLiteral("wav")).toStringList();
    p.WritesMp3 = p.WritesWav = false;
    for (const QString &w : writes) {
        if (w == QLatin1String("mp3"))
            p.WritesMp3 = true;
        else if (w == QLatin1String("wav"))
            p.WritesWav = true;
        else
            return fail(lineOf("writes"), tr("writes attend mp3, wav ou « mp3, wav », pas « %1 »").arg(w));
    }
    if (!p.WritesMp3 && !p.WritesWav)
        return fail(lineOf("writes"), tr("writes attend mp3, wav ou « mp3, wav »"));

    // Every placeholder is one the program knows: a typo would reach the decoder as a literal argument.
    const int argLine = lineOf("arguments");
    if (p.Arguments.isEmpty())
        return fail(argLine, tr("aucun argument : arguments= doit contenir au moins {input}"));
    // Matches a brace pair with no brace inside, so "{{input}}" yields "{input}" and its outer
    // braces stay literal.
    static const QRegularExpression placeholder(QStringLiteral("\\{[^{}]*\\}"));
    QSet<QString> used;
    for (const QString &a : std::as_const(p.Arguments)) {
        for (auto it = placeholder.globalMatch(a); it.hasNext();) {
            const QString m = it.next().captured();
            bool known = false;
            for (const char *k : kPlaceholders)
                known = known || m == QLatin1String(k);
            if (!known)
                return fail(argLine,
                    tr("marque inconnue « %1 » dans arguments (connues : {input}, {output}, {switch})")
                        .arg(m));
            used.insert(m);
        }
    }
    // {input} is always required, and {output} is required exactly when the decoder writes a file,
    // since a stdout decoder is given no output path.
    if (!used.contains(QStringLiteral("{input}")))
        return fail(argLine, tr("arguments sans {input}"));
    if (p.Output == TDecoderOutput::File && !used.contains(QStringLiteral("{output}")))
        return fail(argLine, tr("arguments sans {output} (ou output=stdout)"));
    if (p.Output == TDecoderOutput::Stdout && used.contains(QStringLiteral("{output}")))
        return fail(argLine, tr("{output} avec output=stdout : le décodeur écrit sur sa sortie standard"));
    // With {switch}, each written format needs its switch, e.g. writes=mp3 needs switch-mp3= but
    // not switch-wav=; without {switch}, a decoder writing both formats could not be told which
    // one to write.
    if (used.contains(QStringLiteral("{switch}"))) {
        if (p.WritesMp3 && p.Mp3Switch.isEmpty())
            return fail(lineOf("switch-mp3"), tr("{switch} dans arguments, mais pas de switch-mp3="));
        if (p.WritesWav && p.WavSwitch.isEmpty())
            return fail(lineOf("switch-wav"), tr("{switch} dans arguments, mais pas de switch-wav="));
    } else if (p.WritesMp3 && p.WritesWav) {
        return fail(argLine, tr("le décodeur écrit MP3 et WAV : arguments doit contenir {switch}"));
    }
    *Profile = p;
    return true;
}

// With no choice file, or one naming no profile, the default profile is loaded.
bool TDecoderProfile::LoadChosen(TDecoderProfile *Profile, QString *Error)
{
    const QString file = ChoiceFile();
    if (!QFileInfo::exists(file))
        return Load(QLatin1String(kDefault), Profile, Error);
    const QString shown = DisplayFileName(file);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *Error = QStringLiteral("%1: %2").arg(shown, f.errorString());
        return false;
    }
    // profile=NAME, at the top or under [General].
    const QList<QByteArray> lines = f.read(64 * 1024).split('\n');
    QString name;
    int at = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        // Every line other than blanks, comments and a [General] header must be profile=…; at
        // keeps the 1-based line of the last such line.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))
            || line.compare(QLatin1String("[General]"), Qt::CaseInsensitive) == 0)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || line.left(eq).trimmed() != QLatin1String("profile")) {
            *Error = QStringLiteral("%1:%2: %3").arg(shown).arg(i + 1).arg(tr("attendu : profile=NOM"));
            return false;
        }
        // The value is read through QSettings so that quoting follows the INI rules; the loop only
        // locates the line.
        name = QSettings(file, QSettings::IniFormat).value(QStringLiteral("profile")).toString();
        at = i + 1;
    }
    if (at == 0)
        return Load(QLatin1String(kDefault), Profile, Error);
    if (Load(name, Profile, Error))
        return true;
    // Where the name came from, unless the message already names the profile's own file.
    if (!QFileInfo::exists(UserFolder() + name + QStringLiteral(".conf")))
        *Error = QStringLiteral("%1:%2: %3").arg(shown).arg(at).arg(*Error);
    return false;
}

// Output is always Wanted, while Decoder is what the program is asked to write and may differ.
// Example: Wanted Mp3 with the "wav" profile gives Decoder Wav; a profile writing only MP3 fails
// for any Wanted but Mp3.
bool TDecoderProfile::Recipe(TOutputKind Wanted, TOutputRecipe *Recipe, QString *Why) const
{
    Recipe->Output = Wanted;
    if ((Wanted == TOutputKind::Mp3 && WritesMp3) || (Wanted == TOutputKind::Wav && WritesWav)) {
        Recipe->Decoder = Wanted;
        return true;
    }
    // Whenever the decoder can write WAV, WAV is asked of it for a format it cannot write itself.
    if (WritesWav) {
        Recipe->Decoder = TOutputKind::Wav;
        return true;
    }
    // From an MP3 the program would only make a second lossy copy, or a lossless one of a lossy sound.
    if (Why)
        *Why = QCoreApplication::translate(
            "Convert", "le décodeur du profil « %1 » n'écrit que du MP3 : pas de %2")
                   .arg(Name, QString::fromLatin1(OutputFormat(Wanted).Name).toUpper());
    return false;
}

QStringList TDecoderProfile::ArgumentsFor(
    const QString &Input, const QString &Output, TOutputKind Writes) const
{
    QStringList args;
    args.reserve(Arguments.size());
    const QString sw = SwitchFor(Writes);
    for (const QString &a : Arguments) {
        // An argument that is only the switch goes when the switch is empty (a one-format decoder).
        if (a == QLatin1String("{switch}") && sw.isEmpty())
            continue;
        if (!a.contains(QLatin1Char('{'))) {
            args << a;
            continue;
        }
        // One pass, so that a path holding "{output}" is never replaced in turn.
        QString out;
        for (qsizetype i = 0; i < a.size();) {
            if (a.at(i) == QLatin1Char('{')) {
                // end is -1 when no '}' follows: name is then empty, matches nothing, and the '{'
                // is copied like any character, as is a brace pair holding an unknown name.
                const qsizetype end = a.indexOf(QLatin1Char('}'), i);
                const QStringView name = QStringView(a).mid(i, end < 0 ? 0 : end - i + 1);
                if (name == QLatin1String("{input}")) {
                    out += Input;
                    i = end + 1;
                    continue;
                }
                if (name == QLatin1String("{output}")) {
                    out += Output;
                    i = end + 1;
                    continue;
                }
                if (name == QLatin1String("{switch}")) {
                    out += sw;
                    i = end + 1;
                    continue;
                }
            }
            out += a.at(i++);
        }
        args << out;
    }
    return args;
}

TDecoderCheck CheckDecoder(
    const TDecoderProfile &Profile, const QString &Program, const QString &DecoderFolder)
{
    TDecoderCheck c;
    c.Decoder.Profile = Profile;
    c.Decoder.Program = !Program.isEmpty() ? Program : Profile.Program;
    // Only when neither the command line nor the profile names a program are the decoder folders
    // used, and only then are the folder and the library checked.
    if (c.Decoder.Program.isEmpty()) {
        c.FromFolders = true;
        c.Decoder.Program = DecoderFolder + QLatin1String(kDecoderName);
        c.Library = DecoderFolder + QLatin1String(kDecoderLibraryName);
        struct stat st;
        // stat follows links, so a link to a folder counts as the folder; a missing folder also
        // sets ProgramMissing below, since the program path lies inside it.
        c.FolderMissing = ::stat(EncodeFileName(DecoderFolder).constData(), &st) != 0 || !S_ISDIR(st.st_mode);
        c.LibraryMissing = ::stat(EncodeFileName(c.Library).constData(), &st) != 0;
    }
    struct stat st;
    const QByteArray bytes = EncodeFileName(c.Decoder.Program);
    // NotExecutable is only judged for an existing program: a non-regular file, or one without
    // execute permission that is not a Windows PE file run through Wine.
    c.ProgramMissing = ::stat(bytes.constData(), &st) != 0;
    // Wine asks for no execute bit on a Windows decoder.
    c.NotExecutable = !c.ProgramMissing
        && (!S_ISREG(st.st_mode)
            || (::access(bytes.constData(), X_OK) != 0 && PeKind(c.Decoder.Program) == TPeKind::None));
    return c;
}
