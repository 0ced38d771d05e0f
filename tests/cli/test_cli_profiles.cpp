// `convert` with every kind of decoder profile, driving the stand-in decoder's faces, and every output
// format read back by other programs.
#include "../convert/AudioFixture.h"
#include "CliFixture.h"

#include <QProcess>
#include <QtEndian>

namespace
{

// Reads the whole file, or gives an empty array when it cannot be opened, so a missing output
// fails the later comparisons instead of stopping the test.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own runnable copy of the staged decoder, a WAV-only wrapper around it, the
// staged sample as input, and reference MP3 and WAV written by that decoder directly; the channel
// and frame counts read from the reference WAV are what every encoded output is measured against.
class ConvertProfiles : public CliTest
{
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        standIn = root + "bin/standin";
        QDir().mkpath(root + "bin");
        // QFile::copy does not overwrite, and ASSERT ends SetUp on failure, so no test runs
        // without the decoder copy.
        ASSERT_TRUE(QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Lib/ealayer3.exe"), standIn));
        // Owner read and execute only, so the copy can be run as a program.
        QFile::setPermissions(standIn, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // A WAV-only decoder with the common command line: the stand-in's other face.
        wavDecoder = script("bin/wav-decoder", "exec '" + standIn.toUtf8() + "' --wav-only \"$@\"");
        // The input lives under the test's own root, where a plain `convert` looks for it.
        file("PalvexRES/door_creak.snr", bytes(QStringLiteral(PALVEX_STAGE_DIR "/PalvexRES/door_creak.snr")));
        // What the stand-in writes itself, to compare with.
        const QString in = root + "PalvexRES/door_creak.snr";
        // -m and -w make the decoder write MP3 and WAV itself; these become the bytes the
        // converted files must match.
        ASSERT_EQ(RunTool(standIn, { in, "-m", "-o", root + "ref.mp3" }).Code, 0);
        ASSERT_EQ(RunTool(standIn, { in, "-w", "-o", root + "ref.wav" }).Code, 0);
        refMp3 = read("ref.mp3");
        refWav = read("ref.wav");
        // In the WAV fmt chunk the channel count is the little-endian 16-bit value at offset 2.
        channels = qFromLittleEndian<quint16>(RiffChunk(refWav, "fmt ").constData() + 2);
        // Sixteen-bit samples are assumed: 88200 data bytes in stereo give 88200 / (2 * 2) = 22050
        // frames.
        frames = RiffChunk(refWav, "data").size() / (2 * channels);
        // A decode this long keeps the sample-count checks from passing on a near-empty output.
        ASSERT_GT(frames, 1000);
    }
    // Profiles are found by name in the decoders folder, so the name goes through EncodeFileName
    // before becoming a file name.
    void profile(const QString &name, const QByteArray &text)
    {
        file("config/palvex-audio-tools/decoders/" + EncodeFileName(name) + ".conf", text);
    }

    QString standIn, wavDecoder;
    QByteArray refMp3, refWav;
    // Zero until SetUp fills them from the reference WAV.
    int channels = 0;
    qsizetype frames = 0;
};

// Each profile form is crossed with each format it can serve, every pair in a fresh folder.
TEST_F(ConvertProfiles, EveryProfileFormMakesEveryFormat)
{
    const QByteArray program = standIn.toUtf8();
    profile("stdout-both",
        "[decoder]\nprogram=" + program
            + "\narguments=--stdout, {input}, {switch}\nwrites=mp3, "
              "wav\nswitch-mp3=-m\nswitch-wav=-w\noutput=stdout\n");
    profile("stdout-wav",
        "[decoder]\nprogram=" + program + "\narguments=--wav-only, --stdout, {input}\noutput=stdout\n");
    profile("file-wav",
        "[decoder]\nprogram=" + program + "\narguments=--wav-only, -o, {output}, {input}\nwrites=wav\n");
    profile(
        "mp3-only", "[decoder]\nprogram=" + program + "\narguments={input}, -m, -o, {output}\nwrites=mp3\n");
    struct TCase {
        const char *What;
        QStringList Decoder; // the options that choose it
        bool WritesMp3; // an MP3 asked for is the decoder's own frames
        QStringList Formats;
    };
    const TCase cases[] = {
        { "file, MP3 and WAV", { "--decoder-profile", "ealayer3", "--decoder", standIn }, true,
            { "mp3", "wav", "flac", "opus" } },
        { "file, WAV only", { "--decoder-profile", "wav", "--decoder", wavDecoder }, false,
            { "mp3", "wav", "flac", "opus" } },
        { "file, WAV only, the user's", { "--decoder-profile", "file-wav" }, false, { "mp3", "flac" } },
        { "standard output, MP3 and WAV", { "--decoder-profile", "stdout-both" }, true,
            { "mp3", "wav", "opus" } },
        { "standard output, WAV only", { "--decoder-profile", "stdout-wav" }, false,
            { "mp3", "wav", "opus" } },
        { "file, MP3 only", { "--decoder-profile", "mp3-only" }, true, { "mp3" } },
    };
    int n = 0;
    for (const TCase &c : cases) {
        for (const QString &format : c.Formats) {
            SCOPED_TRACE(std::string(c.What) + " -> " + format.toStdString());
            // n is incremented before use, so the folders are out1, out2, … and no run can see
            // another run's output.
            const QString outDir = root + "out" + QString::number(++n) + "/";
            const QString out = outDir + "door_creak.snr." + format;
            const QStringList args = QStringList { "convert", "-q", "-j2", "-f", format, "-o", outDir }
                + c.Decoder + QStringList { root + "PalvexRES" };
            ASSERT_EQ(run(args), 0) << err.toStdString();
            // Exactly one file, hidden ones included, so no temporary or partial file may be left
            // behind.
            EXPECT_EQ(QDir(outDir).entryList(QDir::Files | QDir::Hidden),
                QStringList { "door_creak.snr." + format });
            const QByteArray data = bytes(out);
            // The output must be an ID3 tag followed by the reference MP3 bytes unchanged.
            if (format == "mp3" && c.WritesMp3) {
                // Kept as the decoder wrote them: no second lossy encoding.
                EXPECT_TRUE(data.startsWith("ID3") && data.endsWith(refMp3));
            } else if (format == "mp3") {
                // Here the program encodes the MP3 itself; mpg123 -s writes raw 16-bit samples to
                // standard output, so 22050 stereo frames must come back as 22050 * 2 * 2 = 88200
                // bytes.
                const TToolRun decoded = RunTool("mpg123", { "-q", "-s", out });
                EXPECT_EQ(decoded.Code, 0) << decoded.Err.toStdString();
                EXPECT_EQ(decoded.Out.size(), frames * channels * 2);
            } else if (format == "wav") {
                // Only the data chunks are compared, so the header may differ but every sample
                // must equal the reference.
                EXPECT_EQ(RiffChunk(data, "data"), RiffChunk(refWav, "data"));
            } else if (format == "flac") {
                // flac -t checks the file's integrity; the decoded sample count must then equal
                // frames times channels.
                const TToolRun test = RunTool("flac", { "-t", "-s", out });
                EXPECT_EQ(test.Code, 0) << test.Err.toStdString();
                EXPECT_EQ(qsizetype(DecodeFlac(out).Samples.size()), frames * channels);
            } else {
                // For Opus only a successful read by opusinfo is required.
                const TToolRun info = RunTool("opusinfo", { out });
                EXPECT_EQ(info.Code, 0) << info.Out.toStdString();
            }
            // Every format, whichever path made it, must carry the same tag text when read back
            // through MutagenTags.
            EXPECT_EQ(MutagenTags(out), QStringLiteral("door_creak\ndoor_creak.snr\n"));
        }
    }
    // The Lib folder's decoder never ran: each run took the profile's.
    EXPECT_TRUE(runs().isEmpty());
}

// decoder.conf names the profile, so a `convert` with no decoder options still uses it, and the
// output lands in the Mp3 folder.
TEST_F(ConvertProfiles, TheChoiceFileServesAPlainConvert)
{
    profile("mine", "[decoder]\nprogram=" + wavDecoder.toUtf8() + "\narguments=-o, {output}, {input}\n");
    file("config/palvex-audio-tools/decoder.conf", "profile=mine\n");
    ASSERT_EQ(run({ "convert", "-q" }), 0) << err.toStdString();
    EXPECT_EQ(
        RunTool("mpg123", { "-q", "-s", root + "Mp3/door_creak.snr.mp3" }).Out.size(), frames * channels * 2);
    EXPECT_TRUE(runs().isEmpty());
}

TEST_F(ConvertProfiles, NothingRunsWhenTheProfileCannotServe)
{
    // The misspelt placeholder on the profile's third line is the error the first case expects,
    // with file and line.
    profile("broken", "[decoder]\nprogram=/bin/true\narguments=-o, {ouptut}, {input}\n");
    profile("mp3-only", "[decoder]\narguments={input}, -m, -o, {output}\nwrites=mp3\n");
    struct TCase {
        QStringList Args;
        int Code;
        QString Says;
    };
    const TCase cases[] = {
        { { "convert", "--decoder-profile", "broken" }, 2,
            root + "config/palvex-audio-tools/decoders/broken.conf:3: marque inconnue « {ouptut} »" },
        { { "convert", "--decoder-profile", "nowhere" }, 2, "profil de décodeur inconnu : « nowhere »" },
        { { "convert", "--decoder-profile", "mp3-only" }, 2, "mp3-only.conf:1: aucun programme" },
        { { "convert", "--decoder-profile", "mp3-only", "--decoder", root + "bin/standin", "-f", "flac" }, 2,
            "le décodeur du profil « mp3-only » n'écrit que du MP3 : pas de FLAC" },
        { { "convert", "--decoder-profile", "wav", "--decoder", root + "bin/none" }, 3,
            "décodeur non trouvé" },
        { { "convert", "-f", "mp3", "--verify" }, 2, "--verify ne sert qu'avec -f flac" },
        { { "convert", "--mp3-quality", "10" }, 2,
            "--mp3-quality attend un nombre entier de 0 à 9, pas « 10 »" },
        { { "convert", "-f", "opus", "--opus-bitrate", "512" }, 2,
            "--opus-bitrate attend un nombre entier de 6 à 256, pas « 512 »" },
        { { "convert", "-f", "ogg" }, 2, "-f attend mp3, wav, flac ou opus, pas « ogg »" },
    };
    // Every case must be refused before any decoding starts, which the empty runs() and empty Mp3
    // folder below confirm.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        EXPECT_EQ(run(c.Args), c.Code);
        EXPECT_TRUE(err.contains(c.Says)) << err.toStdString();
    }
    // The same profile error must surface when the profile is chosen through decoder.conf rather
    // than on the command line.
    file("config/palvex-audio-tools/decoder.conf", "profile=broken\n");
    EXPECT_EQ(run({ "convert" }), 2);
    EXPECT_TRUE(err.contains("broken.conf:3:")) << err.toStdString();
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_TRUE(QDir(root + "Mp3").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// FLAC with verify at level 8 and Opus at 24 bit/s both go to the same folder, then two MP3 runs
// at opposite qualities are compared by size.
TEST_F(ConvertProfiles, VerifiedFlacAndChosenQualities)
{
    // The stand-in decoder itself for a WAV, the program's encoders for the rest.
    for (const QStringList &extra : { QStringList { "-f", "flac", "--verify", "--flac-level", "8" },
             QStringList { "-f", "opus", "--opus-bitrate", "24" } }) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        ASSERT_EQ(run(QStringList { "convert", "-q", "--decoder", standIn, "-o", root + "o" } + extra), 0)
            << err.toStdString();
    }
    EXPECT_EQ(RunTool("flac", { "-t", "-s", root + "o/door_creak.snr.flac" }).Code, 0);
    EXPECT_TRUE(RunTool("opusinfo", { root + "o/door_creak.snr.opus" }).Out.contains("Channels: "));
    // LAME's quality 0 spends more bits than its 9.
    for (const char *q : { "0", "9" })
        ASSERT_EQ(run({ "convert", "-q", "--decoder-profile", "wav", "--decoder", wavDecoder, "--mp3-quality",
                      q, "-o", root + "q" + q }),
            0)
            << err.toStdString();
    EXPECT_GT(
        QFileInfo(root + "q0/door_creak.snr.mp3").size(), QFileInfo(root + "q9/door_creak.snr.mp3").size());
}

// libFLAC's verify cannot be made to disagree from the input: a stand-in for the library, preloaded into
// the program, gives the mismatch whenever verify is on.
TEST_F(ConvertProfiles, AFlacVerifyMismatchFailsThatFileAndLeavesNothing)
{
    // An existing ASAN_OPTIONS is extended with ':' rather than replaced; verify_asan_link_order=0
    // stops a sanitized build from aborting when a preloaded library precedes its runtime.
    QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    if (!asan.isEmpty())
        asan += ':';
    asan += "verify_asan_link_order=0";
    // Passing the variables through /usr/bin/env confines the preload to the child program.
    const QStringList env { QStringLiteral("LD_PRELOAD=" PALVEX_FLAC_MISMATCH), "ASAN_OPTIONS=" + asan };
    const QString input = root + "PalvexRES/door_creak.snr";
    QString stdErr;
    // Without --verify the stand-in stays out of the way.
    EXPECT_EQ(runIn("/usr/bin/env",
                  env
                      + QStringList { program(), "convert", "--decoder", standIn, "-f", "flac", "-o",
                          root + "plain", input },
                  &stdErr, nullptr, nullptr),
        0)
        << stdErr.toStdString();
    // Without --verify the FLAC must still be written and be valid.
    EXPECT_EQ(RunTool("flac", { "-t", "-s", root + "plain/door_creak.snr.flac" }).Code, 0);

    // With --verify the file counts as failed, so the exit code is 1.
    EXPECT_EQ(runIn("/usr/bin/env",
                  env
                      + QStringList { program(), "convert", "--decoder", standIn, "-f", "flac", "--verify",
                          "-o", root + "verified", input },
                  &stdErr, nullptr, nullptr),
        1)
        << stdErr.toStdString();
    EXPECT_TRUE(
        stdErr.contains("échec " + input + " : vérification FLAC échouée : le FLAC décodé diffère du WAV\n"))
        << stdErr.toStdString();
    EXPECT_TRUE(stdErr.contains("0 converti(s), 1 échec(s)")) << stdErr.toStdString();
    // System entries are listed too, so even a leftover special file would fail the check.
    EXPECT_EQ(QDir(root + "verified").entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

} // namespace
