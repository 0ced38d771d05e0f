#include "CliFixture.h"

#include "ConvertNames.h"
#include "Process.h"
#include "ShownText.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <mpg123.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using ConvertCommand = CliTest;
using ProgramFaces = CliTest;

// The demo resources staged with the build, copied in by the tests that need real audio.
const QString Demo = QStringLiteral(PALVEX_STAGE_DIR "/PalvexRES/");

// Samples an MP3 decodes to, -1 when it does not decode.
long mp3Samples(const QString &path)
{
    // Decodes the whole file through libmpg123 and adds up the bytes each read returns, so the
    // result counts bytes of decoded output.
    mpg123_init();
    int error = 0;
    mpg123_handle *h = mpg123_new(nullptr, &error);
    long total = -1;
    // total becomes 0 only once the file opens; a handle that could not be made or a file that
    // will not open keeps -1.
    if (h && mpg123_open(h, EncodeFileName(path).constData()) == MPG123_OK) {
        total = 0;
        unsigned char buf[16384];
        size_t done = 0;
        int rc;
        // MPG123_NEW_FORMAT comes when the stream's format is first known and still carries data,
        // so reading goes on through it.
        while ((rc = mpg123_read(h, buf, sizeof buf, &done)) == MPG123_OK || rc == MPG123_NEW_FORMAT)
            total += long(done);
        // Any end other than MPG123_DONE, such as a decoding error, turns the count back to -1.
        if (rc != MPG123_DONE)
            total = -1;
        mpg123_close(h);
    }
    // Deleted whether or not the open succeeded.
    mpg123_delete(h);
    return total;
}

// A RIFF/WAVE file whose chunks add up to its size, with PCM data.
bool validWav(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray d = f.readAll();
    // 44 bytes is the smallest PCM WAV: the 12-byte RIFF header, a 24-byte fmt chunk and an 8-byte
    // data chunk header.
    if (d.size() < 44 || !d.startsWith("RIFF") || d.mid(8, 4) != "WAVE")
        return false;
    // The RIFF size field at offset 4 counts everything after the first 8 bytes; a 1000-byte file
    // must say 992.
    if (qFromLittleEndian<quint32>(d.constData() + 4) != quint32(d.size() - 8))
        return false;
    qsizetype at = 12;
    bool fmt = false, data = false;
    while (at + 8 <= d.size()) {
        const quint32 size = qFromLittleEndian<quint32>(d.constData() + at + 4);
        fmt |= d.mid(at, 4) == "fmt ";
        data |= d.mid(at, 4) == "data" && size > 0;
        // Each chunk takes its 8-byte header, its size and a pad byte when the size is odd: a
        // 3-byte chunk at 12 moves to 12 + 8 + 3 + 1 = 24.
        at += 8 + size + (size & 1);
    }
    // The walk must end exactly at the file's end; a size that runs past it leaves at beyond
    // d.size() and fails.
    return fmt && data && at == d.size();
}

QStringList demoNames()
{
    // Sorted by name, so both loops over the demo files see the same order.
    return QDir(Demo).entryList(QDir::Files, QDir::Name);
}

TEST_F(ConvertCommand, TheDemoResourcesBecomeValidMp3AndWavWithTheBundledDecoder)
{
    useStandIn(root);
    for (const QString &n : demoNames())
        ASSERT_TRUE(QFile::copy(Demo + n, root + "PalvexRES/" + n));
    // -j2 runs two decoders at once for the MP3 outputs; the second run puts the WAV outputs into
    // the same folder.
    ASSERT_EQ(run({ "convert", "-j2", "-o", root + "OUT" }), 0) << err.toStdString();
    ASSERT_EQ(run({ "convert", "-w", "-o", root + "OUT" }), 0) << err.toStdString();
    // Without -o: the program's own Mp3 folder.
    ASSERT_EQ(run({ "convert", "-q", root + "PalvexRES/door_creak.snr" }), 0) << err.toStdString();
    // -q with one file prints nothing on stdout.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_GT(mp3Samples(root + "Mp3/door_creak.snr.mp3"), 1000);
    for (const QString &n : demoNames()) {
        SCOPED_TRACE(n.toStdString());
        // Outputs are named from OutputBaseName of the resource name plus the format's extension.
        const QString base = OutputBaseName(n);
        EXPECT_GT(mp3Samples(root + "OUT/" + base + ".mp3"), 1000);
        EXPECT_TRUE(validWav(root + "OUT/" + base + ".wav"));
    }
}

TEST_F(ConvertCommand, EachFinishedFileHasItsLineAndTheSummaryCountsThem)
{
    for (const char *n : { "a.snr", "b.snr", "bad.snr", "c.sns", "notes.txt" })
        file(QByteArray("PalvexRES/") + n);
    // bad.snr fails with a line on stderr and exit 1; every other input gets "converted" as its
    // output.
    decoder(
        "case \"$1\" in *bad.snr) echo 'en-tête illisible' >&2; exit 1;; esac\nprintf 'converted' > \"$4\"");
    // These outputs are no MP3: tags would add a warning line for each.
    EXPECT_EQ(run({ "convert", "-j1", "--no-tags" }), 1);
    const QString res = root + "PalvexRES/", mp3 = root + "Mp3/";
    // Progress and errors share stderr, in the order the files finish; stdout stays free.
    EXPECT_TRUE(out.isEmpty());
    // -j1 makes the finishing order the listing order, so the lines can be matched exactly;
    // notes.txt has no line because only .snr and .sns files are resources.
    EXPECT_TRUE(err.startsWith(QStringLiteral(
        "ok %1a.snr -> %2a.snr.mp3\nok %1b.snr -> %2b.snr.mp3\néchec %1bad.snr : en-tête illisible\n"
        "ok %1c.sns -> %2c.sns.mp3\n")
                                   .arg(res, mp3)))
        << err.toStdString();
    // The duration has one decimal digit after a comma, as in "en 0,4 s.".
    EXPECT_TRUE(QRegularExpression(
        "\nTerminé : 3 converti\\(s\\), 1 échec\\(s\\), 0 ignoré\\(s\\) en \\d+,\\d s\\.\n$")
                    .match(err)
                    .hasMatch())
        << err.toStdString();
    // No carriage return: run() without terminal=true tells the command stderr is not a terminal.
    EXPECT_FALSE(err.contains('\r'));
    // Four decoder starts: notes.txt never reached a decoder.
    EXPECT_EQ(runs().size(), 4);

    // Quiet: the failures and the summary only.
    EXPECT_EQ(run({ "convert", "-q" }), 1);
    EXPECT_TRUE(out.isEmpty());
    // Quiet leaves exactly two line ends: the bad.snr failure and the summary.
    EXPECT_EQ(err.count('\n'), 2);
}

TEST_F(ConvertCommand, OnATerminalOneProgressLineIsRedrawnInPlace)
{
    for (int i = 0; i < 6; ++i)
        file(QByteArray("PalvexRES/r") + QByteArray::number(i) + ".snr");
    // Each decoder sleeps 0.15 s, so six files one at a time take about 0.9 s; r3.snr fails.
    decoder("sleep 0.15\ncase \"$1\" in *r3.snr) echo 'cassé' >&2; exit 1;; esac\nprintf x > \"$4\"");
    // The second argument sets ErrIsTerminal, which switches to the redrawn progress line.
    EXPECT_EQ(run({ "convert", "-j1" }, true), 1);
    EXPECT_TRUE(out.isEmpty()); // the progress line takes the place of the "ok" lines
    // "\r\x1b[K" goes back to the line's start and erases it before each draw; the first draw
    // shows 0/6 with no failure yet.
    EXPECT_TRUE(err.contains(QStringLiteral("\r\x1b[K0/6 fichiers · 0 échec(s) · ")));
    EXPECT_TRUE(err.contains(QStringLiteral(" fichiers · 1 échec(s) · ")));
    EXPECT_TRUE(err.contains(QStringLiteral("fichiers/s · reste ")));
    // The failure is written on a line of its own, and the summary replaces the progress line.
    EXPECT_TRUE(err.contains(QStringLiteral("\r\x1b[Kéchec %1PalvexRES/r3.snr : cassé\n").arg(root)));
    EXPECT_TRUE(err.contains(QStringLiteral("\r\x1b[KTerminé : 5 converti(s), 1 échec(s)")));
    EXPECT_TRUE(err.endsWith(".\n"));
    // At most ten draws a second, and more than one while it runs (about a second).
    const int draws = int(err.count(QStringLiteral("fichiers/s")));
    // Over about 0.9 s, ten draws a second gives at most about ten; the bound of 15 leaves room
    // for a slow machine.
    EXPECT_GE(draws, 3);
    EXPECT_LE(draws, 15);
}

TEST_F(ConvertCommand, RecursionMirrorsTheFoldersAndEveryFailureIsListed)
{
    for (const char *n : { "in/x.snr", "in/sub/x.snr", "in/sub/deeper/y.sns", "in/sub/skip.txt" })
        file(n);
    // Without -r only files directly in "in" are taken: in/x.snr alone, one decoder start.
    EXPECT_EQ(run({ "convert", "-o", root + "out", root + "in" }), 0) << err.toStdString();
    EXPECT_EQ(runs().size(), 1);
    // With -r and a trailing slash, the subfolders are mirrored under out, and earlier outputs are
    // converted again.
    EXPECT_EQ(run({ "convert", "-r", "-o", root + "out", root + "in/" }), 0) << err.toStdString();
    for (const char *n : { "out/x.snr.mp3", "out/sub/x.snr.mp3", "out/sub/deeper/y.sns.mp3" })
        EXPECT_EQ(read(n), "converted") << n;
    // skip.txt is not a resource, so it gets no output.
    EXPECT_FALSE(exists("out/skip.txt.mp3"));

    // 30 failures: each one named, not only twenty.
    for (int i = 0; i < 30; ++i)
        file(QByteArray("many/f") + QByteArray::number(i) + ".snr");
    // Every decoder now exits 2, which the command reports as "code de sortie 2".
    decoder("exit 2");
    EXPECT_EQ(run({ "convert", "-j2", "-o", root + "out", root + "many" }), 1);
    // All 30 failures appear, one line each, whatever order -j2 finishes them in.
    EXPECT_EQ(err.count(QStringLiteral(" : code de sortie 2\n")), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(err.contains(QStringLiteral("échec %1many/f%2.snr : ").arg(root).arg(i)));
}

TEST_F(ConvertCommand, EveryExitStatus)
{
    file("PalvexRES/a.snr");
    file("in the way", "a file");
    // Each case gives the arguments, an optional set-up that alters the program folder, the
    // expected status and a text stderr must hold.
    const struct {
        const char *name;
        QStringList args;
        std::function<void()> setUp;
        int status;
        const char *says;
    } cases[] = {
        { "fine", { "convert" }, nullptr, 0, "Terminé : 1 converti(s)" },
        { "unknown option", { "convert", "--bogus" }, nullptr, 2, "option inconnue : --bogus" },
        { "bad job count", { "convert", "-j", "0" }, nullptr, 2,
            "-j attend un nombre entier de 1 à 1024, pas « 0 »" },
        { "no value", { "convert", "-o" }, nullptr, 2, "valeur manquante après -o" },
        { "both formats", { "convert", "-m", "-w" }, nullptr, 2, "-m et -w s'excluent" },
        { "two formats", { "convert", "-m", "-f", "flac" }, nullptr, 2, "un seul format à la fois" },
        { "one format twice", { "convert", "-w", "--format=wav" }, nullptr, 0, "Terminé : 1 converti(s)" },
        { "unknown format", { "convert", "-f", "ogg" }, nullptr, 2,
            "-f attend mp3, wav, flac ou opus, pas « ogg »" },
        { "bad FLAC level", { "convert", "-f", "flac", "--flac-level", "9" }, nullptr, 2,
            "--flac-level attend un nombre entier de 0 à 8, pas « 9 »" },
        { "unknown command", { "convertir" }, nullptr, 2, "argument inattendu : convertir" },
        { "missing path", { "convert", root + "PalvexRES/a.snr", root + "nowhere" }, nullptr, 2,
            "chemin introuvable : " },
        { "output not creatable", { "convert", "-o", root + "in the way/out" }, nullptr, 2,
            "impossible de créer le dossier de sortie " },
        { "decoder missing", { "convert" }, [&] { QFile::remove(root + "Lib/ealayer3.exe"); }, 3,
            "Fichier \"ealayer3.exe\" non trouvé : " },
        { "decoder not executable", { "convert" },
            [&] { QFile::setPermissions(root + "Lib/ealayer3.exe", QFile::ReadOwner | QFile::WriteOwner); },
            3, "Fichier \"ealayer3.exe\" non exécutable : " },
        { "library missing", { "convert" }, [&] { QFile::remove(root + "Lib/libmpg123.dll"); }, 3,
            "Fichier \"libmpg123.dll\" non trouvé : " },
        { "output in the way", { "convert", "-o", root + "in the way" }, nullptr, 2,
            "impossible de créer le dossier de sortie " },
        // The decoder is there, but what it needs to run is not: the same for every file.
        { "decoder's interpreter missing", { "convert" },
            [&] {
                // A script whose interpreter does not exist: the decoder file is there and
                // executable, yet cannot be started.
                QFile f(root + "Lib/ealayer3.exe");
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("#!/nonexistent/sh\nexit 0\n");
            },
            3, "le décodeur ne peut pas être lancé : " },
        { "decoder fails", { "convert" }, [&] { decoder("exit 1"); }, 1, "échec " },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The decoder and its library are put back before each set-up, since earlier cases remove
        // or break them.
        decoder("printf 'converted' > \"$4\"");
        file("Lib/libmpg123.dll", "lib");
        // args.log is removed so runs() sees only this case's decoder starts.
        QFile::remove(root + "args.log");
        if (c.setUp)
            c.setUp();
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
        // Status 2 and 3 are refusals made before any decoder starts, and nothing goes to stdout.
        if (c.status >= 2) {
            EXPECT_TRUE(runs().isEmpty()); // nothing started
            EXPECT_TRUE(out.isEmpty());
        }
        // Argument errors show the usage; the three status-2 path errors do not.
        const bool usage = c.status == 2 && QByteArray(c.name) != "missing path"
            && QByteArray(c.name) != "output not creatable" && QByteArray(c.name) != "output in the way";
        EXPECT_EQ(err.contains("Usage : Palvex_Audio_Tools"), usage) << err.toStdString();
    }
    // The path that does not exist is named; system errors are told in French.
    EXPECT_EQ(run({ "convert", root + "PalvexRES/a.snr", root + "nowhere" }), 2);
    EXPECT_TRUE(err.contains(root + "nowhere")) << err.toStdString();
    EXPECT_EQ(run({ "convert", "-o", root + "in the way" }), 2);
    // The system's reason is given in French, in parentheses after the path.
    EXPECT_TRUE(err.endsWith(QStringLiteral("in the way/ (Le fichier existe déjà.)\n"))) << err.toStdString();
    decoder("printf 'converted' > \"$4\"");
    QFile f(root + "Lib/ealayer3.exe");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/nonexistent/sh\nexit 0\n");
    f.close();
    // With the interpreter missing, the command stops with status 3 and one message, even with
    // four jobs asked, and no per-file failure line follows.
    EXPECT_EQ(run({ "convert", "-j4" }), 3);
    EXPECT_TRUE(
        err.startsWith(QStringLiteral("Palvex_Audio_Tools convert : le décodeur ne peut pas être lancé : "
                                      "%1Lib/ealayer3.exe (L'interpréteur du script est introuvable : "
                                      "/nonexistent/sh)\n")
                           .arg(root)))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("échec %1").arg(root)));
}

TEST_F(ConvertCommand, HelpAndVersionForTheProgramAndForConvert)
{
    // -h and --help print the program's usage to stdout and nothing to stderr.
    for (const QStringList &args : { QStringList { "--help" }, QStringList { "-h" } }) {
        EXPECT_EQ(run(args), 0);
        EXPECT_TRUE(out.contains("Palvex_Audio_Tools convert [options] [--] [CHEMIN...]"));
        EXPECT_TRUE(err.isEmpty());
    }
    EXPECT_EQ(run({ "convert", "--help" }), 0);
    // The convert help names every option, the PALVEX_SOURCE variable and the status 130.
    for (const char *o : { "-m, --mp3", "-w, --wav", "-f, --format FORMAT", "--flac-level N", "--no-tags",
             "PALVEX_SOURCE", "-o, --output DOSSIER", "-r, --recursive", "-j, --jobs N", "--skip-existing",
             "-n, --dry-run", "-q, --quiet", "130" })
        EXPECT_TRUE(out.contains(o)) << o;
    for (const QStringList &args : { QStringList { "--version" }, QStringList { "convert", "--version" } }) {
        EXPECT_EQ(run(args), 0);
        EXPECT_EQ(out, QStringLiteral("Palvex_Audio_Tools " PALVEX_VERSION "\n"));
    }
    // Help and version never start a decoder.
    EXPECT_TRUE(runs().isEmpty());
}

TEST_F(ConvertCommand, ADryRunSaysWhatWouldBeConvertedAndTouchesNothing)
{
    file("PalvexRES/a.snr");
    file("PalvexRES/b.sns");
    file("out/b.sns.wav", "done");
    // A WAV dry run with --skip-existing, where out/b.sns.wav already exists.
    EXPECT_EQ(run({ "convert", "-n", "-w", "--skip-existing", "-o", root + "out" }), 0) << err.toStdString();
    // The listing goes to stdout, one line per file; a file that would be skipped is prefixed
    // "ignoré".
    EXPECT_EQ(out,
        QStringLiteral("%1PalvexRES/a.snr -> %1out/a.snr.wav\nignoré %1PalvexRES/b.sns -> %1out/b.sns.wav\n")
            .arg(root));
    EXPECT_TRUE(err.contains("Simulation : 1 fichier(s) à convertir, 1 ignoré(s)."));
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_FALSE(exists("out/a.snr.wav"));
    // Not even the default Wave folder is made.
    EXPECT_FALSE(exists("Wave"));
}

TEST_F(ConvertCommand, AnInterruptedRunLeavesNothingPartialAndSkipExistingResumesIt)
{
    for (const char *n : { "1.snr", "2.snr", "3.snr", "4.snr" })
        file(QByteArray("PalvexRES/") + n);
    // The third one hangs after writing part of its output.
    decoder("case \"$1\" in *3.snr) printf 'part' > \"$4\"; : > '" + EncodeFileName(root)
        + "hanging'; sleep 30;; esac\nprintf 'converted' > \"$4\"");
    QTimer poke;
    // Every 20 ms the timer looks for the marker, then raises SIGINT in this process, where the
    // in-process command receives it.
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (exists("hanging")) {
            poke.stop();
            ::raise(SIGINT);
        }
    });
    poke.start(20);
    QElapsedTimer clock;
    clock.start();
    // Status 130 in under 5 s: the 30 s sleep was cut short.
    EXPECT_EQ(run({ "convert", "-j1" }), 130);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(err.contains("Interrompu : 2 converti(s), 0 échec(s), 0 ignoré(s), 2 non traité(s)"))
        << err.toStdString();
    // The partial output of 3.snr has no final name, and no hidden temporary file remains either.
    EXPECT_FALSE(exists("Mp3/3.snr.mp3"));
    EXPECT_EQ(
        QDir(root + "Mp3").entryList(QDir::Files | QDir::Hidden), (QStringList { "1.snr.mp3", "2.snr.mp3" }));
    // Three starts: 4.snr's decoder was never started.
    EXPECT_EQ(runs().size(), 3);

    decoder("printf 'converted' > \"$4\"");
    QFile::remove(root + "args.log");
    // --skip-existing leaves 1 and 2 alone and converts 3 and 4, two at a time.
    EXPECT_EQ(run({ "convert", "--skip-existing", "-j2" }), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("Terminé : 2 converti(s), 0 échec(s), 2 ignoré(s)")) << err.toStdString();
    ASSERT_EQ(runs().size(), 2);
    // Started together (two processors), so in either order.
    EXPECT_TRUE(runs()[0][0].endsWith("/3.snr") || runs()[1][0].endsWith("/3.snr"));
    EXPECT_TRUE(runs()[0][0].endsWith("/4.snr") || runs()[1][0].endsWith("/4.snr"));
    // Without it, a later run replaces its own earlier outputs.
    QFile::remove(root + "args.log");
    EXPECT_EQ(run({ "convert" }), 0);
    // Without --skip-existing every file is converted again: four starts.
    EXPECT_EQ(runs().size(), 4);
}

TEST_F(ConvertCommand, SigtermAndSighupStopLikeCtrlC)
{
    file("PalvexRES/a.snr");
    decoder("printf 'part' > \"$4\"\n: > '" + EncodeFileName(root) + "hanging'\nsleep 30");
    // Each signal gets a round of its own; the marker is removed so the timer waits for this
    // round's decoder.
    for (int sig : { SIGTERM, SIGHUP }) {
        SCOPED_TRACE(sig);
        QFile::remove(root + "hanging");
        QTimer poke;
        QObject::connect(&poke, &QTimer::timeout, [&] {
            if (exists("hanging")) {
                poke.stop();
                ::raise(sig);
            }
        });
        poke.start(20);
        EXPECT_EQ(run({ "convert" }), 130);
        EXPECT_TRUE(err.contains("Interrompu : 0 converti(s)")) << err.toStdString();
        // The interrupted output is gone under every name, temporary ones included.
        EXPECT_EQ(QDir(root + "Mp3").entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(ConvertCommand, AnUnreadableFolderIsReportedAndTheRestGoesOn)
{
    // The superuser is not stopped by folder permissions, so the test would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
    file("in/a.snr");
    file("in/locked/b.snr");
    // No permission bits at all: the folder can be neither listed nor entered.
    QFile::setPermissions(root + "in/locked", QFileDevice::Permissions());
    const int status = run({ "convert", "-r", "-o", root + "out", root + "in" });
    // Permissions are restored before any check, so the temporary folder can still be removed when
    // a check fails.
    QFile::setPermissions(
        root + "in/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Status 1: the unreadable folder counts as a failure, while a.snr is still converted.
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(err.contains("dossier illisible : " + root + "in/locked")) << err.toStdString();
    EXPECT_TRUE(err.contains(", 1 dossier(s) illisible(s)")) << err.toStdString();
    EXPECT_TRUE(exists("out/a.snr.mp3"));
}

TEST_F(ConvertCommand, AFileInAFolderThatCannotBeEnteredIsNotSaidToBeMissing)
{
    file("in/locked/b.snr");
    QFile::setPermissions(root + "in/locked", QFileDevice::Permissions());
    // One file under a folder that cannot be entered and one path that does not exist.
    const QStringList args { "convert", "-o", root + "out", root + "in/locked/b.snr",
        root + "in/nowhere.snr" };
    int status = -1;
    if (::geteuid() != 0) {
        status = run(args);
    } else {
        // The superuser enters any folder: the command runs as nobody, in a child of its own.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        // The child drops its supplementary groups, then its group, then its user, in that order
        // because setgid is refused once the user is no longer root; exit 99 marks a failed drop.
        if (pid == 0) {
            ::close(fds[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
            // Err writes straight into the pipe, and the child leaves with the command's status
            // through _exit.
            TCommandStreams s;
            s.Out = [](const QString &) {};
            s.Err = [&](const QString &t) {
                const QByteArray b = t.toUtf8();
                [[maybe_unused]] const ssize_t n = ::write(fds[1], b.constData(), size_t(b.size()));
            };
            ::_exit(RunCommandLine(args, s));
        }
        ::close(fds[1]);
        // The parent closes its write end first, so read sees the pipe's end once the child exits.
        QByteArray said;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            said.append(buf, n);
        ::close(fds[0]);
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, 0), pid);
        // Any end other than a normal exit counts as -1.
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        err = QString::fromUtf8(said);
    }
    QFile::setPermissions(
        root + "in/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Status 2: both inputs are refused before anything is converted.
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(err.contains("accès refusé : " + root + "in/locked/b.snr\n")) << err.toStdString();
    // As nobody the whole temporary folder is closed: there is no telling whether the other one exists.
    if (::geteuid() != 0) {
        EXPECT_TRUE(err.contains("chemin introuvable : " + root + "in/nowhere.snr\n")) << err.toStdString();
    }
}

TEST_F(ConvertCommand, AnyNameReachesTheDecoderAsExactlyFourArguments)
{
    // Names with spaces, quotes, a leading dash, an option-like word, a shell command substitution
    // and a byte that is not UTF-8.
    const QByteArray hostile[] = { "with space.snr", "quote\"d 'name'.snr", "-o x.snr", "--help.snr",
        "$(touch pwned).snr", "n\xE9 latin1.snr" };
    for (const QByteArray &n : hostile)
        file("in/" + n);
    EXPECT_EQ(run({ "convert", "-o", root + "out", root + "in" }), 0) << err.toStdString();
    // A file whose name looks like an option, given after "--".
    file("-o x.snr");
    QDir::setCurrent(root);
    EXPECT_EQ(run({ "convert", "-o", "out2", "--", "-o x.snr" }), 0) << err.toStdString();
    const auto r = runs();
    // One decoder start per name, plus one for "-o x.snr".
    ASSERT_EQ(r.size(), int(std::size(hostile)) + 1);
    QSet<QByteArray> inputs;
    for (const auto &args : r) {
        // Exactly input, "-m", "-o", output: no name is split or turned into an option.
        ASSERT_EQ(args.size(), 4);
        EXPECT_EQ(args[1], "-m");
        EXPECT_EQ(args[2], "-o");
        inputs << args[0];
    }
    for (const QByteArray &n : hostile) {
        EXPECT_TRUE(inputs.contains(EncodeFileName(root + "in/") + n)) << n.constData();
        EXPECT_EQ(::access((EncodeFileName(root + "out/") + n + ".mp3").constData(), F_OK), 0)
            << n.constData();
    }
    // The relative input given after "--" reaches the decoder as given.
    EXPECT_TRUE(inputs.contains("-o x.snr"));
    EXPECT_TRUE(exists("out2/-o x.snr.mp3"));
    // The command substitution in a name was never run, so no "pwned" file appeared.
    EXPECT_FALSE(exists("pwned"));
    // The name that is not UTF-8 is shown with the replacement mark.
    run({ "convert", "-o", root + "out", root + "in/" + DecodeFileName(QByteArray("n\xE9 latin1.snr")) });
    EXPECT_TRUE(err.contains(QStringLiteral("n\uFFFD latin1.snr -> "))) << err.toStdString();
}

TEST_F(ConvertCommand, AnOutputNameThatLeadsToTheInputIsPassedOverAndTheInputKept)
{
    file("in/song.snr", "precious");
    QDir().mkpath(root + "out");
    // The output's expected name is a link to the input itself; writing through it would replace
    // the input.
    ASSERT_EQ(::symlink(EncodeFileName(root + "in/song.snr").constData(),
                  EncodeFileName(root + "out/song.snr.mp3").constData()),
        0);
    EXPECT_EQ(run({ "convert", "-o", root + "out", root + "in" }), 0) << err.toStdString();
    // The output takes the next free name, "song.snr (2).mp3".
    EXPECT_TRUE(err.contains(QStringLiteral("ok %1in/song.snr -> %1out/song.snr (2).mp3").arg(root)))
        << err.toStdString();
    EXPECT_EQ(read("in/song.snr"), "precious");
    EXPECT_EQ(read("out/song.snr (2).mp3"), "converted");
    EXPECT_EQ(runs().size(), 1);
}

TEST_F(ConvertCommand, InputsAreKnownByIdentityAndOnlyRegularFilesAreOpened)
{
    file("in/a.snr");
    file("in/b.snr");
    file("in/b.snr.mp3", "precious");
    ASSERT_EQ(
        ::symlink(EncodeFileName(root + "in").constData(), EncodeFileName(root + "to-in").constData()), 0);
    ASSERT_EQ(::mkfifo(EncodeFileName(root + "in/pipe.snr").constData(), 0644), 0);
    const QString saved = QDir::currentPath();
    QDir::setCurrent(root);
    // Case 1 takes an existing output as an input too; case 2 the same through the link and an
    // absolute path; case 3 names a.snr five ways; case 4 adds a FIFO.
    const struct {
        QStringList args;
        int status;
        int runs;
        const char *says;
    } cases[] = {
        { { "-o", "./in", "in/b.snr", "in/b.snr.mp3" }, 0, 2, "Terminé : 2 converti(s)" },
        { { "-o", root + "to-in", "in/b.snr", root + "in/b.snr.mp3" }, 0, 2, "Terminé : 2 converti(s)" },
        { { "-o", "out", "in/a.snr", "./in/a.snr", "in//a.snr", root + "in/a.snr", "to-in/a.snr" }, 0, 1,
            "Terminé : 1 converti(s)" },
        { { "-o", "out", "in/a.snr", "in/pipe.snr" }, 2, 0,
            "ni fichier ordinaire ni dossier (tube, périphérique ou socket) : in/pipe.snr" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QFile::remove(root + "args.log");
        // Each case is counted on its own: args.log is removed first.
        EXPECT_EQ(run(QStringList { "convert" } + c.args), c.status) << err.toStdString();
        EXPECT_EQ(runs().size(), c.runs);
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
        // The file that was there before is never replaced, whether it is an input or an output's
        // name.
        EXPECT_EQ(read("in/b.snr.mp3"), "precious");
    }
    QDir::setCurrent(saved);
    // b.snr's output went beside the existing b.snr.mp3, under the next free name.
    EXPECT_EQ(read("in/b.snr (2).mp3"), "converted");
    EXPECT_EQ(read("out/a.snr.mp3"), "converted");
    // The five spellings of a.snr made one conversion, so no second output was named for it.
    EXPECT_FALSE(exists("out/a.snr (2).mp3"));
}

TEST_F(ConvertCommand, TheProgressLineFitsTheTerminalAndFollowsItsChanges)
{
    for (int i = 0; i < 3; ++i)
        file(QByteArray("PalvexRES/r") + QByteArray::number(i) + ".snr");
    // Each decoder takes 0.4 s; three files one at a time take about 1.2 s.
    decoder("sleep 0.4\nprintf x > \"$4\"");
    int columns = 100;
    TCommandStreams s;
    s.Out = [this](const QString &t) { out += t; };
    s.Err = [this](const QString &t) { err += t; };
    s.ErrIsTerminal = true;
    // The width is asked for at each draw, so a change shows up at the next one.
    s.ErrColumns = [&] { return columns; };
    QString before;
    // Narrowed while the first decoder runs: the line is drawn again at once, at the new width.
    QTimer::singleShot(200, [&] {
        before = err;
        columns = 30;
        ::raise(SIGWINCH);
    });
    err.clear();
    // The outputs are no MP3: --no-tags keeps their warning lines out of the progress lines.
    EXPECT_EQ(RunCommandLine({ "convert", "-j1", "--no-tags" }, s), 0);
    // Split on the redraw prefix; the last draw before the change still holds " · reste ", a part
    // that does not fit in 30 columns.
    const QStringList wide = before.split(QStringLiteral("\r\x1b[K"), Qt::SkipEmptyParts);
    ASSERT_FALSE(wide.isEmpty());
    EXPECT_TRUE(wide.last().contains(" · reste ")) << before.toStdString();
    const QStringList lines = err.mid(before.size()).split(QStringLiteral("\r\x1b[K"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << err.toStdString();
    EXPECT_TRUE(lines.first().startsWith("0/3 fichiers")) << lines.first().toStdString();
    // Every progress line after the change is shorter than 30; the summary is left out of the
    // check.
    for (const QString &line : lines.mid(0, lines.size() - 1))
        EXPECT_LT(line.size(), 30) << line.toStdString();
    EXPECT_TRUE(lines.last().startsWith("Terminé : 3 converti(s)"));
}

TEST_F(ConvertCommand, TheOpenFileLimitClampsTheJobsAndNoFileFailsForWantOfADescriptor)
{
    for (int i = 0; i < 200; ++i)
        file(QByteArray("in/r") + QByteArray::number(i) + ".snr");
    decoder("printf 'converted' > \"$4\"");
    QString e;
    // The shell lowers the open-file limit to 64 and then execs the real program, which asks for
    // 1024 jobs.
    EXPECT_EQ(runShell("ulimit -n 64 && exec \"$0\" convert -j 1024 -o out in", &e), 0) << e.toStdString();
    // The clamp is noted exactly once.
    EXPECT_EQ(e.count(QStringLiteral("décodeurs à la fois au plus (au lieu de 1024)")), 1) << e.toStdString();
    EXPECT_TRUE(e.contains("Terminé : 200 converti(s), 0 échec(s)")) << e.toStdString();
    // All 200 files reached a decoder and none failed.
    EXPECT_EQ(runs().size(), 200);
}

TEST_F(ConvertCommand, ClosedStandardDescriptorsAreNeverTakenForAnythingElse)
{
    for (int i = 0; i < 10; ++i)
        file(QByteArray("in/r") + QByteArray::number(i) + ".snr");
    // The decoder notes what its parent's standard descriptors are, beside the output it is named after.
    decoder("ls -l /proc/$PPID/fd/0 /proc/$PPID/fd/1 /proc/$PPID/fd/2 > \"${4%/*}/${1##*/}.mp3.fds\" 2>&1\n"
            "printf 'converted' > \"$4\"");
    // The program starts with all three standard descriptors closed.
    EXPECT_EQ(runShell("exec \"$0\" convert -j2 -o out in <&- >&- 2>&-"), 0);
    for (int i = 0; i < 10; ++i) {
        const QByteArray name = "out/r" + QByteArray::number(i) + ".snr.mp3";
        EXPECT_EQ(read(name), "converted");
        // All three point to /dev/null, so no file the program opened later took one of those
        // numbers.
        EXPECT_EQ(read(name + ".fds").count("-> /dev/null"), 3) << read(name + ".fds").constData();
    }
}

TEST_F(ProgramFaces, AStopDuringTheDryRunIsAnsweredAtOnceEvenWhenTheReaderStalls)
{
    // 2 000 folders given one by one: the listing outgrows the pipe, which nobody reads.
    QStringList args { "convert", "-n", "-r" };
    for (int i = 0; i < 2000; ++i) {
        file("in/d" + QByteArray::number(i) + "/a long enough resource name " + QByteArray::number(i)
            + ".snr");
        args << root + "in/d" + QString::number(i);
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Raw argument bytes for posix_spawn; the environment is inherited.
    std::vector<QByteArray> bytes { EncodeFileName(program()) };
    for (const QString &a : args)
        bytes.push_back(EncodeFileName(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout goes to a pipe nobody reads, stderr to a file kept for the checks.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(
        &actions, 2, EncodeFileName(root + "stderr").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // Until the pipe is full and the program waits on it.
    QElapsedTimer clock;
    clock.start();
    int queued = 0;
    // Waits until at least 60000 bytes sit in the pipe, near the usual 64 KiB pipe capacity, or
    // until 30 s have passed.
    while (clock.elapsed() < 30000 && (::ioctl(pipeFds[0], FIONREAD, &queued) != 0 || queued < 60000))
        QThread::msleep(20);
    // A little longer, so the program is blocked writing to the full pipe.
    QThread::msleep(200);
    ::kill(pid, SIGTERM);
    clock.restart();
    int status = 0;
    // Polls without blocking every 5 ms, for up to 20 s.
    while (::waitpid(pid, &status, WNOHANG) == 0 && clock.elapsed() < 20000)
        QThread::msleep(5);
    const qint64 answered = clock.elapsed();
    ::close(pipeFds[0]);
    // The program exited on its own with a status rather than being ended by the signal.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130) << read("stderr").constData();
    // The goal is a fifth of a second; the bound leaves room for a loaded machine and the sanitizers.
    EXPECT_LT(answered, 2000);
    std::printf("stop answered in %lld ms\n", qlonglong(answered));
    EXPECT_TRUE(read("stderr").contains("Simulation interrompue.")) << read("stderr").constData();
}

TEST_F(ConvertCommand, TheDryRunListsForPeopleOrForScripts)
{
    // Names with a newline, a tab, an escape and bytes that are not UTF-8.
    const QByteArray names[] = { "plain.snr", "two\nlines.snr", "tab\there.snr", "\x1b[31mred.snr",
        "n\xE9 latin1.snr", "back\\slash.snr" };
    for (const QByteArray &n : names)
        file("in/" + n);
    // plain.snr already has its output, so --skip-existing leaves it out.
    file("out/plain.snr.mp3", "done");
    QByteArray bytes;
    // Like run(), but also collects OutBytes, the raw listing -0 writes.
    auto runNull = [&](const QStringList &args) {
        out.clear();
        err.clear();
        bytes.clear();
        TCommandStreams s;
        s.Out = [&](const QString &t) { out += t; };
        s.Err = [&](const QString &t) { err += t; };
        s.OutBytes = [&](const QByteArray &b) { bytes += b; };
        return RunCommandLine(args, s);
    };
    const QString in = root + "in", outDir = root + "out";
    const QByteArray inBytes = EncodeFileName(in) + '/', outBytes = EncodeFileName(outDir) + '/';
    EXPECT_EQ(runNull({ "convert", "-n", "-0", "--skip-existing", "-o", outDir, in }), 0)
        << err.toStdString();
    // INPUT NUL OUTPUT NUL, the names' own bytes, only what would be converted.
    QByteArray expected;
    // Everything but plain.snr, sorted by decoded name as the listing is ordered.
    QList<QByteArray> sorted(std::begin(names) + 1, std::end(names));
    std::sort(sorted.begin(), sorted.end(),
        [](const QByteArray &a, const QByteArray &b) { return DecodeFileName(a) < DecodeFileName(b); });
    for (const QByteArray &n : sorted)
        expected += inBytes + n + '\0' + outBytes + n + ".mp3" + '\0';
    EXPECT_EQ(bytes, expected);
    // With -0 the text Out stream gets nothing.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.contains("Simulation : 5 fichier(s) à convertir, 1 ignoré(s)."));
    // The same long form; -0 alone is not a listing.
    EXPECT_EQ(runNull({ "convert", "--dry-run", "--null", "--skip-existing", "-o", outDir, in }), 0);
    EXPECT_EQ(bytes, expected);
    // -0 without a dry run is refused with status 2.
    EXPECT_EQ(runNull({ "convert", "-0", "-o", outDir, in }), 2);
    EXPECT_TRUE(err.contains("-0 ne sert qu'avec -n")) << err.toStdString();
    EXPECT_TRUE(runs().isEmpty());

    // For people: one line a file, control characters escaped.
    EXPECT_EQ(run({ "convert", "-n", "-o", outDir, in }), 0);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // Six lines: plain.snr is listed again without --skip-existing, and the newline in a name does
    // not add a line.
    EXPECT_EQ(lines.size(), 6) << out.toStdString();
    for (const char *shownName :
        { "two\\nlines.snr", "tab\\there.snr", "\\033[31mred.snr", "back\\\\slash.snr" })
        EXPECT_TRUE(out.contains(QStringLiteral("%1/%2 -> %3/%2.mp3\n").arg(in, shownName, outDir)))
            << shownName;
    EXPECT_TRUE(out.contains(QStringLiteral("n\uFFFD latin1.snr -> ")));
}

TEST(PrintableText, ControlCharactersAreEscapedAsLsDoes)
{
    const struct {
        QString text;
        const char *shown;
    } cases[] = {
        { "plain é ✓", "plain é ✓" },
        { "a\nb\tc\rd\ae\bf\vg\fh", "a\\nb\\tc\\rd\\ae\\bf\\vg\\fh" },
        { "\x1b[2J\x1b[H", "\\033[2J\\033[H" },
        { "\x1b]0;title\x07", "\\033]0;title\\a" },
        { QString("nul") + QChar(0) + "del" + QChar(0x7F), "nul\\000del\\177" },
        { QString("csi") + QChar(0x9B) + "31m" + QChar(0x85), "csi\\302\\23331m\\302\\205" },
        { "back\\slash", "back\\\\slash" },
        { DecodeFileName(QByteArray("n\xE9")), "n\xEF\xBF\xBD" },
    };
    // Control characters become backslash letters or three-digit octal; a C1 character such as
    // U+009B shows the octal of both its UTF-8 bytes, \302\233; a non-UTF-8 byte shows as U+FFFD.
    for (const auto &c : cases)
        EXPECT_EQ(PrintableText(c.text), QString::fromUtf8(c.shown)) << c.shown;
}

// What a terminal receives holds no control character but the progress line's own "\r\033[K", whatever
// the names, the decoder's words and the paths hold; a log file holds none but the line ends.
TEST_F(ProgramFaces, HostileNamesCannotDriveTheTerminalNorForgeLines)
{
    // Names with screen and title control sequences, a newline followed by text shaped like an ok
    // line, and a C1 character.
    const QByteArray hostile[] = { "\x1b[2J\x1b[H\x1b[32m Terminé : 9 converti(s), 0 échec(s)\x1b[8m.snr",
        "\x1b]0;pwned\x07.snr", "forged\nok x.snr -> y.mp3\n.snr",
        "c1 \xc2\x9b"
        "31m.snr" };
    for (const QByteArray &n : hostile)
        file("PalvexRES/" + n);
    // A decoder that fails with words of the same kind for one of them.
    decoder("case \"$1\" in *pwned*) printf 'bad \\033[2J\\033]0;t\\007 header\\n' >&2; exit 1;; esac\n"
            "printf 'converted' > \"$4\"");
    // Collects each C0 byte, DEL and each C1 lead byte 0xC2 followed by 0x80 to 0x9F, leaving out
    // those in allowed; "\xc2\x9b" is caught at its 0xC2.
    auto controls = [](const QByteArray &bytes, const QByteArray &allowed) {
        QByteArray found;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const uchar c = uchar(bytes[i]);
            const bool c1 = c == 0xC2 && i + 1 < bytes.size() && uchar(bytes[i + 1]) >= 0x80
                && uchar(bytes[i + 1]) <= 0x9F;
            if ((c < 0x20 || c == 0x7F || c1) && !allowed.contains(char(c)))
                found += char(c);
        }
        return found;
    };

    // To a file. The fake outputs are no MP3: --no-tags keeps their warning lines out.
    const QString log = root + "log.txt";
    {
        QProcess p;
        p.setWorkingDirectory(root);
        // stderr to a file: not a terminal, so plain lines and no progress line.
        p.setStandardErrorFile(log);
        p.start(program(), { "convert", "-j1", "--no-tags" });
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
    }
    const QByteArray written = read("log.txt");
    EXPECT_EQ(controls(written, "\n"), QByteArray()) << written.constData();
    // Every line is one of ours: three ok, one échec, the summary.
    const QList<QByteArray> lines = written.trimmed().split('\n');
    // Five lines: the newline inside a name did not start one of its own.
    ASSERT_EQ(lines.size(), 5) << written.constData();
    EXPECT_TRUE(written.contains("PalvexRES/forged\\nok x.snr -> y.mp3\\n.snr -> "));
    EXPECT_TRUE(written.contains("PalvexRES/\\033]0;pwned\\a.snr : bad \\033[2J\\033]0;t\\a header\n"));
    EXPECT_TRUE(written.contains("PalvexRES/c1 \\302\\23331m.snr -> "));
    EXPECT_TRUE(lines.last().startsWith("Terminé : 3 converti(s), 1 échec(s)"));

    // On a pseudo-terminal: the progress line, the failure and the summary.
    int master = -1, slave = -1;
    // A pseudo-terminal whose slave becomes the child's stderr, so the program draws its progress
    // line.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QProcess p;
    p.setWorkingDirectory(root);
    p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    p.start(program(), { "convert", "-j1", "--no-tags" });
    ::close(slave);
    QByteArray screen;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buf[4096];
    while (!p.waitForFinished(20)) {
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            screen.append(buf, n);
    }
    // What was written just before the exit is read after it.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
        screen.append(buf, n);
    ::close(master);
    EXPECT_EQ(p.exitCode(), 1);
    ASSERT_TRUE(screen.contains("fichiers/s")) << screen.constData();
    // Ours only: each ESC starts "\033[K" right after a carriage return.
    QByteArray rest = screen;
    // Once every progress prefix is removed, only line ends and carriage returns may remain.
    rest.replace("\r\x1b[K", "");
    EXPECT_EQ(controls(rest, "\n\r"), QByteArray()) << screen.constData();
    EXPECT_TRUE(screen.contains("\\033]0;pwned\\a.snr : bad \\033[2J\\033]0;t\\a header"));
}

TEST_F(ProgramFaces, WithoutADisplayTheCommandRunsAndTheWindowSaysWhatToDo)
{
    QString e, o;
    // With no display and no arguments: status 1 and a single line naming convert and --help.
    EXPECT_EQ(runProgram({}, &e, &o), 1);
    EXPECT_EQ(e.count('\n'), 1);
    EXPECT_TRUE(e.contains("session graphique") && e.contains("convert") && e.contains("--help"))
        << e.toStdString();
    EXPECT_EQ(runProgram({ "--help" }, &e, &o), 0);
    EXPECT_TRUE(o.contains("convert")) << o.toStdString();
    EXPECT_EQ(runProgram({ "convert", "--version" }, &e, &o), 0);
    EXPECT_EQ(o, QStringLiteral("Palvex_Audio_Tools " PALVEX_VERSION "\n"));
    // An unknown option is a usage error, with nothing on stdout.
    EXPECT_EQ(runProgram({ "--nonsense" }, &e, &o), 2);
    EXPECT_TRUE(e.contains("Usage :"));
    EXPECT_TRUE(o.isEmpty());

    useStandIn(root);
    ASSERT_TRUE(QFile::copy(Demo + "door_creak.snr", root + "PalvexRES/door_creak.snr"));
    // The real program converts without any display.
    EXPECT_EQ(runProgram({ "convert", "-w" }, &e, &o), 0) << e.toStdString();
    EXPECT_TRUE(validWav(root + "Wave/door_creak.snr.wav"));
}

TEST_F(ProgramFaces, TheProgramNamesItselfByTheNameItWasStartedBy)
{
    // runProgram starts the program through a link of this name.
    startedAs = QStringLiteral("palvex-audio-tools");
    QString e, o;
    EXPECT_EQ(runProgram({}, &e, &o), 1);
    EXPECT_TRUE(e.startsWith("palvex-audio-tools : ") && e.contains("« palvex-audio-tools convert »"))
        << e.toStdString();
    EXPECT_EQ(runProgram({ "--help" }, &e, &o), 0);
    EXPECT_TRUE(
        o.startsWith("Usage : palvex-audio-tools ") && o.contains("palvex-audio-tools convert --help"))
        << o.toStdString();
    EXPECT_FALSE(o.contains("Palvex_Audio_Tools"));
    EXPECT_EQ(runProgram({ "--version" }, &e, &o), 0);
    EXPECT_EQ(o, QStringLiteral("palvex-audio-tools " PALVEX_VERSION "\n"));
    EXPECT_EQ(runProgram({ "convert", "--help" }, &e, &o), 0);
    EXPECT_TRUE(o.startsWith("Usage : palvex-audio-tools convert ")) << o.toStdString();
    EXPECT_EQ(runProgram({ "convert", "--bogus" }, &e, &o), 2);
    EXPECT_TRUE(e.startsWith("palvex-audio-tools convert : option inconnue")) << e.toStdString();
    // A name that is not plain letters: the version shows it as every other text does.
    startedAs = QStringLiteral("Palvex é outil");
    EXPECT_EQ(runProgram({ "--version" }, &e, &o), 0);
    EXPECT_EQ(o, QStringLiteral("Palvex é outil " PALVEX_VERSION "\n"));
}

TEST_F(ConvertCommand, TheHelpShowsTheFoldersOfTheLayoutInUse)
{
    const QString music = root + "Musique/";
    const QByteArray saved = qgetenv("XDG_MUSIC_DIR");
    qputenv("XDG_MUSIC_DIR", EncodeFileName(music));
    // The data folder the test environment set, expected in the Lib path the help shows.
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    const struct {
        const char *name;
        bool installed;
        QString base;
    } cases[] = { { "portable", false, root }, { "installed", true, music + "Palvex Audio Tools/" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The marker switches to the installed layout, whose folders sit under the music folder;
        // it is not removed, so the installed case comes last.
        if (c.installed)
            file(kInstalledMarker, "");
        EXPECT_EQ(run({ "convert", "--help" }), 0);
        // The resource, Mp3 and Wave folders follow the layout; both Lib folders are shown in
        // each.
        for (const QString &folder : { c.base + "PalvexRES/", c.base + "Mp3/", c.base + "Wave/",
                 data + "/palvex-audio-tools/Lib/", root + "Lib/" })
            EXPECT_TRUE(out.contains(folder)) << folder.toStdString() << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains("--decoder CHEMIN"));
    }
    qputenv("XDG_MUSIC_DIR", saved);
    if (saved.isNull())
        qunsetenv("XDG_MUSIC_DIR");
}

// --decoder first, then the user's own decoder folder when it holds a decoder, then the program's Lib/.
TEST_F(ConvertCommand, TheDecoderIsLookedForInItsOrder)
{
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", EncodeFileName(root + "data"));
    const QString user = root + "data/palvex-audio-tools/Lib/";
    file("PalvexRES/a.snr");
    // A decoder that appends its own label to who.log, telling which one ran.
    auto named = [&](const QString &path, const QByteArray &who) {
        script(path, "echo " + who + " >> '" + EncodeFileName(root) + "who.log'\nprintf x > \"$4\"");
    };
    const struct {
        const char *name;
        std::function<void()> setUp;
        QStringList options;
        int status;
        QByteArray ran; // which decoder ran, empty when none
        QString says;
    } cases[] = {
        { "only the program's", nullptr, {}, 0, "lib", QString() },
        { "an empty user folder changes nothing", [&] { QDir().mkpath(user); }, {}, 0, "lib", QString() },
        { "the user's with its library",
            [&] {
                named("data/palvex-audio-tools/Lib/ealayer3.exe", "user");
                file("data/palvex-audio-tools/Lib/libmpg123.dll", "lib");
            },
            {}, 0, "user", QString() },
        { "the user's without its library is checked there",
            [&] { named("data/palvex-audio-tools/Lib/ealayer3.exe", "user"); }, {}, 3, "",
            "Fichier \"libmpg123.dll\" non trouvé : " + user + "libmpg123.dll" },
        { "--decoder before all",
            [&] {
                named("data/palvex-audio-tools/Lib/ealayer3.exe", "user");
                file("data/palvex-audio-tools/Lib/libmpg123.dll", "lib");
                named("mine/dec", "given");
            },
            { "--decoder", root + "mine/dec" }, 0, "given", QString() },
        { "--decoder missing", nullptr, { "--decoder", root + "nowhere/dec" }, 3, "",
            "décodeur non trouvé : " + root + "nowhere/dec" },
        // A broken one of the user's is said, not passed over for the program's.
        { "the user's is a link that leads nowhere",
            [&] {
                QDir().mkpath(user);
                QFile::link(root + "nowhere/dec", user + "ealayer3.exe");
                file("data/palvex-audio-tools/Lib/libmpg123.dll", "lib");
            },
            {}, 3, "",
            "Fichier \"ealayer3.exe\" inutilisable : " + user
                + "ealayer3.exe (lien qui ne mène à aucun fichier)" },
        { "the user's is a folder", [&] { QDir().mkpath(user + "ealayer3.exe"); }, {}, 3, "",
            "Fichier \"ealayer3.exe\" inutilisable : " + user + "ealayer3.exe (c'est un dossier)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no user data folder, no who.log and the program's own decoder.
        QDir(root + "data").removeRecursively();
        QFile::remove(root + "who.log");
        named("Lib/ealayer3.exe", "lib");
        if (c.setUp)
            c.setUp();
        // -q keeps stderr to failures and the summary.
        EXPECT_EQ(run(QStringList { "convert", "-q", "-o", root + "out" } + c.options), c.status)
            << err.toStdString();
        // No who.log means no decoder ran, compared as empty.
        EXPECT_EQ(exists("who.log") ? read("who.log").trimmed() : QByteArray(), c.ran);
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
    }
    qputenv("XDG_DATA_HOME", savedData);
}

TEST_F(ConvertCommand, WithNoPathTheWorkingFoldersAreMadeAndAnEmptyOneIsExplained)
{
    // No resource folder yet: the first run has to make it.
    QDir(root + "PalvexRES").removeRecursively();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round); // the first run makes the folders, the second finds them empty
        EXPECT_EQ(run({ "convert" }), 0) << err.toStdString();
        for (const char *folder : { "PalvexRES", "Mp3", "Wave" })
            EXPECT_TRUE(QFileInfo(root + folder).isDir()) << folder;
        EXPECT_TRUE(
            err.contains(QStringLiteral("le dossier des ressources est vide : %1PalvexRES/\n").arg(root)))
            << err.toStdString();
        EXPECT_TRUE(err.contains(".snr") && err.contains(".sns"));
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(runs().isEmpty());
    }
    // A dry run makes nothing and says the same.
    QDir(root + "PalvexRES").removeRecursively();
    QDir(root + "Mp3").removeRecursively();
    EXPECT_EQ(run({ "convert", "-n" }), 0);
    EXPECT_TRUE(err.contains("le dossier des ressources est vide")) << err.toStdString();
    // The dry run made neither folder.
    EXPECT_FALSE(exists("PalvexRES") || exists("Mp3"));
    // A resource folder that cannot be made is said so.
    file("PalvexRES", "a file in the way");
    EXPECT_EQ(run({ "convert" }), 2);
    EXPECT_TRUE(err.contains("impossible de créer le dossier des ressources " + root + "PalvexRES/"))
        << err.toStdString();
    QFile::remove(root + "PalvexRES");
    QDir().mkpath(root + "PalvexRES");
    // Files of other kinds are no resources; a folder given by name is the user's to fill.
    file("PalvexRES/notes.txt");
    EXPECT_EQ(run({ "convert" }), 0);
    EXPECT_TRUE(err.contains("le dossier des ressources est vide"));
    QDir().mkpath(root + "elsewhere");
    // A folder given by name gets no empty-folder message, only a summary with nothing converted.
    EXPECT_EQ(run({ "convert", root + "elsewhere" }), 0);
    EXPECT_FALSE(err.contains("le dossier des ressources est vide"));
    EXPECT_TRUE(err.contains("Terminé : 0 converti(s)")) << err.toStdString();
}

// The program killed outright while four slow decoders write: they die with it, nothing they wrote takes
// an output's name, and the resumed run converts everything again and removes what the killed one left.
TEST_F(ProgramFaces, KilledOutrightTheDecodersDieWithItAndAResumeAcceptsNothingCutOff)
{
    for (const char *n : { "a.snr", "b.snr", "c.snr", "d.snr", "e.snr" })
        file(QByteArray("PalvexRES/") + n);
    QDir().mkpath(root + "pids");
    // Each decoder records its pid in a file of that name, then appends to its output every 50 ms
    // without end.
    decoder("echo $$ > '" + EncodeFileName(root)
        + "pids/'$$\n"
          "while :; do printf x >> \"$4\"; sleep 0.05; done");
    QList<int> decoders;
    // Two rounds, two signals; runIn returns -1 when the program did not exit normally.
    for (const int sig : { SIGKILL, SIGQUIT }) {
        SCOPED_TRACE(sig);
        const int status = runProgram({ "convert", "-j4" }, nullptr, nullptr, [&](QProcess &p) {
            QElapsedTimer wait;
            wait.start();
            // Waits for all four decoders of -j4 to start, then 200 ms more so their outputs have
            // bytes.
            while (QDir(root + "pids").entryList(QDir::Files).size() < 4 && wait.elapsed() < 10000)
                QThread::msleep(10);
            QThread::msleep(200);
            ::kill(pid_t(p.processId()), sig);
        });
        EXPECT_EQ(status, -1);
        for (const QString &pid : QDir(root + "pids").entryList(QDir::Files))
            decoders << pid.toInt();
        QDir(root + "pids").removeRecursively();
        QDir().mkpath(root + "pids");
        // Cut off under their temporary names only, beside the run's lock file.
        QStringList left = QDir(root + "Mp3").entryList(QDir::Files | QDir::Hidden);
        // Still five after the second round: four temporary outputs and one lock file, so the
        // first round's leftovers do not pile up.
        EXPECT_EQ(left.size(), 5) << left.join(' ').toStdString();
        EXPECT_EQ(left.removeIf([](const QString &n) { return n.startsWith(".palvex-run-"); }), 1);
        for (const QString &name : left)
            EXPECT_TRUE(name.startsWith('.') && name.contains(".snr.part-")) << name.toStdString();
    }
    // Four decoders in each of the two rounds.
    ASSERT_EQ(decoders.size(), 8);
    QElapsedTimer clock;
    clock.start();
    auto anyAlive = [&] {
        // Each recorded pid is checked as a process group; all must be gone within 3 s.
        return std::any_of(decoders.begin(), decoders.end(), [](int g) { return ProcessGroupAlive(g); });
    };
    while (anyAlive() && clock.elapsed() < 3000)
        QThread::msleep(20);
    EXPECT_FALSE(anyAlive());

    decoder("printf 'converted' > \"$4\"");
    QFile::remove(root + "args.log");
    // --skip-existing still converts all five: nothing cut off was taken for a finished output.
    EXPECT_EQ(run({ "convert", "--skip-existing", "-j4" }), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("Terminé : 5 converti(s), 0 échec(s), 0 ignoré(s)")) << err.toStdString();
    // Afterwards only the five outputs remain, with no temporary file and no lock.
    EXPECT_EQ(QDir(root + "Mp3").entryList(QDir::Files | QDir::Hidden),
        (QStringList { "a.snr.mp3", "b.snr.mp3", "c.snr.mp3", "d.snr.mp3", "e.snr.mp3" }));
    for (const char *n : { "a", "b", "c", "d", "e" })
        EXPECT_EQ(read(QStringLiteral("Mp3/%1.snr.mp3").arg(n)), "converted");
}

TEST_F(ProgramFaces, CtrlCDuringAHangingDecoderEndsItsWholeGroupAndExits130)
{
    file("PalvexRES/a.snr");
    file("PalvexRES/b.snr");
    // A wrapper that leaves the real work to a child which ignores the polite request.
    decoder(QByteArray("echo $$ > '") + EncodeFileName(root)
        + "group'\nprintf 'part' > \"$4\"\n"
          "(trap '' TERM; : > '"
        + EncodeFileName(root) + "deaf'; sleep 4; printf 'late' > \"$4\") &\nwait");
    QString e;
    int group = -1;
    QElapsedTimer clock;
    const int status = runProgram({ "convert", "-j1" }, &e, nullptr, [&](QProcess &p) {
        QElapsedTimer wait;
        wait.start();
        // Only once the child ignores SIGTERM does the stop need its SIGKILL.
        while (!exists("deaf") && wait.elapsed() < 10000)
            QThread::msleep(10);
        // The wrapper's group is read before the stop, for the check after it.
        group = read("group").trimmed().toInt();
        clock.start();
        ::kill(pid_t(p.processId()), SIGINT);
    });
    EXPECT_EQ(status, 130) << e.toStdString();
    // The exit comes at least 1.9 s after SIGINT, since the child ignoring SIGTERM ends only with
    // the later SIGKILL.
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_TRUE(e.contains("Interrompu : 0 converti(s), 0 échec(s), 0 ignoré(s), 2 non traité(s)"))
        << e.toStdString();
    EXPECT_GT(group, 0);
    EXPECT_FALSE(ProcessGroupAlive(group));
    EXPECT_FALSE(exists("Mp3/a.snr.mp3"));
    // The child's "late" write never comes.
    QThread::msleep(2500);
    EXPECT_FALSE(exists("Mp3/a.snr.mp3"));
    // One decoder start: b.snr was never started.
    EXPECT_EQ(runs().size(), 1);
}

} // namespace

namespace
{

// The face a command line asks for, decided before any application object exists.
TEST(Faces, QtOptionsKeepTheWindowAnythingElseIsTheCommandLine)
{
    // Saved so the three display variables can be put back after the cases.
    const QByteArray saved[] = { qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("QT_QPA_PLATFORM") };
    const struct {
        std::vector<const char *> args;
        const char *display;
        TFace face;
        QStringList command;
    } cases[] = {
        { {}, ":0", TFace::Window, {} },
        { {}, "", TFace::NoDisplay, {} },
        { { "-platform", "offscreen" }, "", TFace::Window, {} },
        { { "--platform=offscreen" }, "", TFace::Window, {} },
        { { "-style", "fusion", "-reverse" }, ":0", TFace::Window, {} },
        { { "-style", "fusion" }, "", TFace::NoDisplay, {} },
        { { "convert", "-w" }, "", TFace::Command, { "convert", "-w" } },
        { { "-style", "fusion", "convert" }, ":0", TFace::Command, { "convert" } },
        { { "--help" }, "", TFace::Command, { "--help" } },
        { { "-x" }, ":0", TFace::Command, { "-x" } },
        { { "" }, ":0", TFace::Command, { "" } },
        // Files and folders are the window's, "--" ends the options, a command comes first.
        { { "a.snr", "some/folder" }, ":0", TFace::Window, {} },
        { { "a.snr" }, "", TFace::NoDisplay, {} },
        { { "-style", "fusion", "x.bin", "-reverse" }, ":0", TFace::Window, {} },
        { { "--", "-x.snr", "--help", "convert" }, ":0", TFace::Window, {} },
        { { "-" }, ":0", TFace::Window, {} },
        { { "a.snr", "convert" }, ":0", TFace::Window, {} },
        { { "a.snr", "-x" }, ":0", TFace::Command, { "a.snr", "-x" } },
    };
    // Only DISPLAY varies between cases; an empty one counts as no display.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    // Qt options such as "-style fusion" keep the window, "-platform offscreen" gives it a screen,
    // paths go to the window, and anything else, even an empty argument, makes it a command.
    for (const auto &c : cases) {
        std::vector<char *> argv { const_cast<char *>("Palvex_Audio_Tools") };
        for (const char *a : c.args)
            argv.push_back(const_cast<char *>(a));
        SCOPED_TRACE(testing::PrintToString(c.args) + " DISPLAY=" + c.display);
        qputenv("DISPLAY", c.display);
        EXPECT_EQ(ChooseFace(int(argv.size()), argv.data()), c.face);
        if (c.face == TFace::Command) {
            EXPECT_EQ(CommandArguments(int(argv.size()), argv.data()), c.command);
        }
    }
    // A name that is not UTF-8 keeps its bytes.
    char bad[] = "n\xE9.snr";
    char *argv[] = { const_cast<char *>("p"), const_cast<char *>("convert"), bad };
    // A non-UTF-8 argument converts back to its original bytes.
    EXPECT_EQ(EncodeFileName(CommandArguments(3, argv).at(1)), QByteArray("n\xE9.snr"));
    qputenv("DISPLAY", saved[0]);
    qputenv("WAYLAND_DISPLAY", saved[1]);
    qputenv("QT_QPA_PLATFORM", saved[2]);
}

TEST(Faces, TheWindowGetsItsPathsByteForByteAndQtOnlyItsOwnOptions)
{
    char latin[] = "n\xE9.snr";
    // Qt takes the program name and its own options; everything else becomes paths, and after "--"
    // even "-platform" and a second "--" are paths.
    const char *args[] = { "Palvex_Audio_Tools", "-style", "fusion", "a.snr", latin, "--platform=offscreen",
        "--", "-platform", "--", "-x.snr" };
    std::vector<char *> argv;
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    const TWindowArguments w = WindowArguments(int(argv.size()), argv.data());
    std::vector<std::string> qt;
    for (const char *a : w.QtArguments)
        if (a)
            qt.emplace_back(a);
    EXPECT_EQ(
        qt, (std::vector<std::string> { "Palvex_Audio_Tools", "-style", "fusion", "--platform=offscreen" }));
    // QtArguments ends with a null pointer, as argv does.
    EXPECT_EQ(w.QtArguments.back(), nullptr);
    QList<QByteArray> paths;
    for (const QString &p : w.Paths)
        paths << EncodeFileName(p);
    EXPECT_EQ(paths, (QList<QByteArray> { "a.snr", "n\xE9.snr", "-platform", "--", "-x.snr" }));

    // The command line names the option it refuses among paths.
    QString out, err;
    // An unknown option after a path makes the whole line a command, refused as a usage error.
    const int status = RunCommandLine({ "a.snr", "-x" },
        TCommandStreams { [&](const QString &t) { out += t; }, [&](const QString &t) { err += t; } });
    EXPECT_EQ(status, esUsage);
    EXPECT_TRUE(err.contains(QStringLiteral("argument inattendu : -x"))) << err.toStdString();
}

} // namespace
