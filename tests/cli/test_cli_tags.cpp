/*
 * Checks the tags that the convert command writes into MP3, WAV and FLAC outputs, and what happens
 * when a tag or a FLAC cannot be written. The first test converts the same resources once with
 * tags and once with --no-tags, then compares the two: the tags must carry the title, encoder and
 * source name, and the audio must be unchanged. The other tests read the warning and failure lines
 * on standard error. bytesOf, wavSamples and hiddenFiles read outputs by their bytes, pull samples
 * from a WAV, and confirm that no dot-named temporary file is left behind.
 */
#include "../convert/AudioFixture.h"
#include "CliFixture.h"

#include "ConvertNames.h"

#include <QRegularExpression>
#include <QtEndian>

namespace
{

using ConvertTags = CliTest;

// The encoder string expected in every tagged format: the MP3 encoder frame, the WAV INFO software
// field and the FLAC encoder comment.
const QString kEncoder = QStringLiteral("Palvex Audio Tools " PALVEX_VERSION);

// By the path's bytes: QFile cannot name a file whose name is not UTF-8.
QByteArray bytesOf(const QString &path)
{
    QByteArray data;
    // Returns an empty array when the file cannot be opened, so callers that need content assert
    // it is non-empty.
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buf[65536];
    // Reads 64 KiB at a time until read returns 0 or -1; an error stops the loop and keeps what
    // was read so far.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        data.append(buf, n);
    ::close(fd);
    return data;
}

// The 16-bit samples of a WAV's data chunk.
std::vector<int32_t> wavSamples(const QByteArray &wav)
{
    const QByteArray data = RiffChunk(wav, "data");
    std::vector<int32_t> s;
    // The i + 1 bound drops a trailing odd byte: a 5-byte data chunk gives 2 samples.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        s.push_back(qFromLittleEndian<qint16>(data.constData() + i));
    return s;
}

QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder).entryList(QStringList { ".*" }, QDir::Files | QDir::Hidden);
}

TEST_F(ConvertTags, EveryFormatCarriesTheResourcesFullNameAndKeepsTheDecodersAudio)
{
    useStandIn(root);
    struct TCase {
        QByteArray Name;
        QString Title, Source;
    };
    const QByteArray long60 = "ambience_forest_night_loop_with_distant_owls_and_wind_01.sns";
    // The title is the name without its extension. A byte that is not UTF-8 becomes U+FFFD in the
    // title, while the source name percent-encodes it: 0xE9 becomes %E9, and the literal % becomes
    // %25.
    const TCase cases[] = {
        { long60, QString::fromLatin1(long60.chopped(4)), QString::fromLatin1(long60) },
        { "Th\xC3\xA8me du ch\xC3\xA2teau.snr", QStringLiteral("Thème du château"),
            QStringLiteral("Thème du château.snr") },
        { "porte n\xE9 100%.snr", QStringLiteral("porte n\uFFFD 100%"),
            QStringLiteral("porte n%E9 100%25.snr") },
    };
    const QByteArray demo = bytesOf(QStringLiteral(PALVEX_STAGE_DIR "/PalvexRES/door_creak.snr"));
    ASSERT_FALSE(demo.isEmpty());
    for (const TCase &c : cases)
        file("PalvexRES/" + c.Name, demo);
    // The three --no-tags runs are the reference that the tagged outputs are compared against.
    const QStringList runsOf[] = {
        { "convert", "-q", "-o", root + "mp3" },
        { "convert", "-q", "-f", "wav", "-o", root + "wav" },
        { "convert", "-q", "-j2", "--format", "flac", "-o", root + "flac" },
        { "convert", "-q", "--no-tags", "-m", "-o", root + "plain-mp3" },
        { "convert", "-q", "--no-tags", "-w", "-o", root + "plain-wav" },
        { "convert", "-q", "--no-tags", "-f", "flac", "--flac-level", "0", "-o", root + "plain-flac" },
    };
    for (const QStringList &args : runsOf) {
        EXPECT_EQ(run(args), 0) << err.toStdString();
        EXPECT_FALSE(err.contains("avertissement")) << err.toStdString();
        // The last argument is the output folder; a dot-named file left there would be a leftover
        // temporary file.
        EXPECT_TRUE(hiddenFiles(args.last()).isEmpty()) << args.last().toStdString();
    }
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name.constData());
        const QString base = OutputBaseName(DecodeFileName(c.Name));
        const TReadTags mp3 = ReadMp3Tags(root + "mp3/" + base + ".mp3");
        EXPECT_EQ(mp3.Id3Version, 4);
        EXPECT_FALSE(mp3.Id3v1 || mp3.Ape);
        EXPECT_EQ(mp3.Title, c.Title);
        EXPECT_EQ(mp3.Encoder, kEncoder);
        EXPECT_EQ(mp3.Source, c.Source);
        const QByteArray plainMp3 = bytesOf(root + "plain-mp3/" + base + ".mp3");
        EXPECT_GT(plainMp3.size(), 1000);
        EXPECT_FALSE(plainMp3.startsWith("ID3"));
        // The tagged MP3 ends with exactly the untagged bytes, so tags are only prepended, which
        // matches having no ID3v1 or APE tag.
        EXPECT_TRUE(bytesOf(root + "mp3/" + base + ".mp3").endsWith(plainMp3));

        const TReadTags wav = ReadWavTags(root + "wav/" + base + ".wav");
        EXPECT_EQ(wav.Title, c.Title);
        EXPECT_EQ(wav.InfoTitle, c.Title);
        EXPECT_EQ(wav.InfoSoftware, kEncoder);
        EXPECT_EQ(wav.Source, c.Source);
        const QByteArray plainWav = bytesOf(root + "plain-wav/" + base + ".wav");
        EXPECT_EQ(RiffChunk(bytesOf(root + "wav/" + base + ".wav"), "data"), RiffChunk(plainWav, "data"));

        const std::vector<int32_t> samples = wavSamples(plainWav);
        EXPECT_GT(samples.size(), 1000u);
        // Both FLAC outputs, the tagged one and the one at level 0, must decode to the same
        // samples as the plain WAV.
        for (const char *folder : { "flac/", "plain-flac/" }) {
            const TDecoded flac = DecodeFlac(root + folder + base + ".flac");
            EXPECT_TRUE(flac.Ok) << folder;
            EXPECT_TRUE(flac.Samples == samples) << folder;
        }
        const TReadTags flacTags = ReadFlacTags(root + "flac/" + base + ".flac");
        EXPECT_EQ(flacTags.Title, c.Title);
        EXPECT_EQ(flacTags.Encoder, kEncoder);
        EXPECT_EQ(flacTags.Source, c.Source);
        EXPECT_TRUE(ReadFlacTags(root + "plain-flac/" + base + ".flac").Title.isEmpty());
    }
}

TEST_F(ConvertTags, AnOutputThatCannotBeTaggedIsConvertedWithOneWarningLine)
{
    file("PalvexRES/a.snr");
    file("PalvexRES/b.snr");
    EXPECT_EQ(run({ "convert", "-j1", "-o", root + "out" }), 0) << err.toStdString();
    // MultilineOption lets ^ and $ match at each line of err; root is escaped because it may
    // contain regex characters.
    const QRegularExpression warning("^avertissement " + QRegularExpression::escape(root)
            + "out/(a|b)\\.snr\\.mp3 : tags non écrits \\(.+\\)$",
        QRegularExpression::MultilineOption);
    EXPECT_EQ(err.count("avertissement"), 2) << err.toStdString();
    // With both counts at 2, every warning line has exactly this form.
    EXPECT_EQ(err.count(warning), 2) << err.toStdString();
    EXPECT_TRUE(err.contains("Terminé : 2 converti(s), 0 échec(s)")) << err.toStdString();
    EXPECT_EQ(read("out/a.snr.mp3"), "converted");
    EXPECT_TRUE(hiddenFiles(root + "out").isEmpty());
    // Quiet: the errors and the summary only.
    EXPECT_EQ(run({ "convert", "-q", "-o", root + "out" }), 0);
    EXPECT_FALSE(err.contains("avertissement"));
}

TEST_F(ConvertTags, AFlacThatCannotBeMadeFailsItsFileAndLeavesNothing)
{
    file("PalvexRES/a.snr");
    file("PalvexRES/b.snr");
    // Neither output is a usable WAV: a.snr gives plain text and b.snr gives an MP3, so both files
    // fail.
    decoder("case \"$1\" in *a.snr) printf 'not a wav' > \"$4\";; *) cat '" PALVEX_STAGE_DIR
            "/Lib/jingle.mp3' > \"$4\";; esac");
    EXPECT_EQ(run({ "convert", "-j2", "-f", "flac", "-o", root + "out" }), 1);
    EXPECT_EQ(err.count("échec "), 2) << err.toStdString();
    EXPECT_TRUE(err.contains("WAV illisible")) << err.toStdString();
    EXPECT_TRUE(QDir(root + "out").entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The decoder was asked for WAV, under a temporary name beside the output.
    const QRegularExpression temp("/out/\\.[ab]\\.snr\\.part-[A-Za-z0-9]{6}-[A-Za-z0-9]{6}\\.wav$");
    ASSERT_EQ(runs().size(), 2);
    for (const QList<QByteArray> &args : runs()) {
        EXPECT_EQ(args.value(1), "-w");
        // The temporary name is dot-prefixed, has two six-character groups and ends in .wav.
        EXPECT_TRUE(temp.match(QString::fromUtf8(args.value(3))).hasMatch()) << args.value(3).constData();
    }
}

} // namespace
