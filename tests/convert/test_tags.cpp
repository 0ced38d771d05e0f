/*
 * These tests check how tag fields are taken from a resource's file name, and how WriteOutputTags
 * writes them into MP3, WAV and FLAC outputs. TagFieldsFor turns a path into a title, a source and
 * an encoder string. WriteOutputTags writes them either beside the file or in place, as chosen by
 * TTagWrite, and ReadMp3Tags, ReadWavTags and ReadFlacTags read them back. The checks compare the
 * decoder's bytes before and after, the files left in the folder, inode numbers and allocated
 * blocks, to show the audio is kept and no temporary copy remains. Failure cases must leave the
 * file byte-for-byte as it was, with a reason given and damaged cleared.
 */
#include "AudioFixture.h"
#include "ConvertFixture.h"
#include "FlacEncoder.h"
#include "OutputTags.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>

namespace
{

using TagsTest = ScriptFolderTest;

// The encoder text every written tag must carry, built from the build's PALVEX_VERSION.
const QString kEncoder = QStringLiteral("Palvex Audio Tools " PALVEX_VERSION);

struct TNameCase {
    // Name holds the raw bytes as on disk. They are turned into a QString with DecodeFileName
    // before tagging.
    QByteArray Name; // the resource's bytes
    QString Title;
    QString Source;
};

TEST(TagFields, TitleIsTheFullNameWithoutItsLastExtensionAndSourceKeepsEveryByte)
{
    const QByteArray long60 = "ambience_forest_night_loop_with_distant_owls_and_wind_01.sns";
    // With 60 bytes, dropping ".sns" leaves exactly left(56), which is the title expected for this
    // case.
    ASSERT_EQ(long60.size(), 60);
    const TNameCase cases[] = {
        { "abc.snr", "abc", "abc.snr" },
        { long60, QString::fromLatin1(long60.left(56)), QString::fromLatin1(long60) },
        { "Th\xC3\xA8me du ch\xC3\xA2teau.snr", QStringLiteral("Thème du château"),
            QStringLiteral("Thème du château.snr") },
        { "a.b.sns", "a.b", "a.b.sns" },
        { "no_extension", "no_extension", "no_extension" },
        { ".snr", ".snr", ".snr" }, // a hidden name, not an extension alone
        // Bytes that are not UTF-8: U+FFFD each in the title, percent-encoded in the source, "%" too.
        { "caf\xE9 \xFF\xFE.snr", QStringLiteral("caf\uFFFD \uFFFD\uFFFD"), "caf%E9 %FF%FE.snr" },
        { "100% \x01tab\t.sns", "100% \x01tab\t", "100%25 \x01tab\t.sns" },
        // Characters outside the basic plane whose low half lies in U+DC80..U+DCFF stay characters; a
        // stray byte right after one is still escaped.
        { "\xF0\x9F\x92\x96.snr", QStringLiteral("\U0001F496"), QStringLiteral("\U0001F496.snr") },
        { "\xF0\x9F\x92\xA9 \xF0\x9F\x93\x81 \xF0\x9D\x92\x9C \xF0\xA0\x82\x80.sns",
            QStringLiteral("\U0001F4A9 \U0001F4C1 \U0001D49C \U00020080"),
            QStringLiteral("\U0001F4A9 \U0001F4C1 \U0001D49C \U00020080.sns") },
        { "\xF0\x9F\x92\x96\x96.snr", QStringLiteral("\U0001F496\uFFFD"),
            QStringLiteral("\U0001F496%96.snr") },
    };
    for (const TNameCase &c : cases) {
        const QString name = DecodeFileName(c.Name);
        const TTagFields f = TagFieldsFor(QStringLiteral("/some/folder/") + name);
        EXPECT_EQ(f.Title, c.Title) << c.Name.constData();
        EXPECT_EQ(f.Source, c.Source) << c.Name.constData();
        EXPECT_EQ(f.Encoder, kEncoder);
        // DecodeTagSource must undo the percent encoding, so that encoding the result back to
        // bytes gives the original name again, including "%" stored as "%25".
        EXPECT_EQ(EncodeFileName(DecodeTagSource(f.Source)), c.Name) << c.Name.constData();
    }
}

TEST_F(TagsTest, Mp3GetsAnId3v24TagInFrontOfTheUntouchedAudioAndNothingElse)
{
    // With and without an ID3v1 tag the decoder may have left: it stays, and no tag of another kind comes.
    for (const bool v1 : { false, true }) {
        const QByteArray audio = SilentMp3(20, v1);
        file("out.mp3", audio);
        // The name mixes a byte that is not UTF-8 with UTF-8 text, so the title and source show
        // both the replacement-character form and the percent form.
        const TTagFields fields = TagFieldsFor(DecodeFileName("caf\xE9 \xC3\xA9t\xC3\xA9.snr"));
        QString reason;
        ASSERT_TRUE(WriteOutputTags(root + "out.mp3", TOutputKind::Mp3, fields, &reason))
            << reason.toStdString();
        const TReadTags t = ReadMp3Tags(root + "out.mp3");
        EXPECT_TRUE(t.Ok);
        EXPECT_EQ(t.Id3Version, 4);
        EXPECT_EQ(t.Title, QStringLiteral("caf\uFFFD été"));
        EXPECT_EQ(t.Encoder, kEncoder);
        EXPECT_EQ(t.Source, QStringLiteral("caf%E9 été.snr"));
        EXPECT_EQ(t.Id3v1, v1);
        EXPECT_FALSE(t.Ape);
        const QByteArray tagged = read("out.mp3");
        // "ID3" followed by the byte 4 is the header of an ID3v2.4 tag placed at the very start of
        // the file.
        ASSERT_TRUE(tagged.startsWith("ID3\x04"));
        // With v1 true, the trailing ID3v1 tag belongs to audio, so this also shows that tag is
        // left where the decoder put it.
        EXPECT_TRUE(tagged.endsWith(audio)) << "the bytes after the tag are the decoder's";
    }
    // No copy is left behind.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList { "out.mp3" });
}

TEST_F(TagsTest, TaggingTwiceReplacesTheFramesInsteadOfAddingMore)
{
    file("out.mp3", SilentMp3(10));
    ASSERT_TRUE(WriteOutputTags(root + "out.mp3", TOutputKind::Mp3, TagFieldsFor("first.snr"), nullptr));
    ASSERT_TRUE(WriteOutputTags(root + "out.mp3", TOutputKind::Mp3, TagFieldsFor("second.snr"), nullptr));
    const TReadTags t = ReadMp3Tags(root + "out.mp3");
    EXPECT_EQ(t.Title, "second");
    EXPECT_EQ(t.Source, "second.snr");
    const QByteArray bytes = read("out.mp3");
    // One TIT2 frame and one PALVEX_SOURCE text after two writes shows the second write replaced
    // the first tag's frames rather than adding to them.
    EXPECT_EQ(bytes.count("TIT2"), 1);
    EXPECT_EQ(bytes.count("PALVEX_SOURCE"), 1);
}

TEST_F(TagsTest, WavGetsAnInfoListAndAnId3ChunkWithItsSamplesUntouched)
{
    const QByteArray wav = WavBytes(Tone(2, 2, 16, 500));
    file("out.wav", wav);
    // The long accented name checks that the INFO title and the ID3 title are both expected in
    // full.
    const QString name = QStringLiteral("Thème du château – version longue de plus de 37 signes.snr");
    ASSERT_TRUE(WriteOutputTags(root + "out.wav", TOutputKind::Wav, TagFieldsFor(name), nullptr));
    const TReadTags t = ReadWavTags(root + "out.wav");
    EXPECT_TRUE(t.Ok);
    // chopped(4) drops ".snr", giving the title.
    const QString title = name.chopped(4);
    EXPECT_EQ(t.InfoTitle, title);
    EXPECT_EQ(t.InfoSoftware, kEncoder);
    EXPECT_EQ(t.Id3Version, 4);
    EXPECT_EQ(t.Title, title);
    EXPECT_EQ(t.Encoder, kEncoder);
    EXPECT_EQ(t.Source, name);
    const QByteArray tagged = read("out.wav");
    // The data and fmt chunks must be identical before and after tagging, so only the tag chunks
    // differ.
    EXPECT_EQ(RiffChunk(tagged, "data"), RiffChunk(wav, "data"));
    EXPECT_EQ(RiffChunk(tagged, "fmt "), RiffChunk(wav, "fmt "));
    // TagLib names it "ID3 "; readers take either case.
    EXPECT_FALSE(RiffChunk(tagged, "ID3 ").isNull() && RiffChunk(tagged, "id3 ").isNull());
}

TEST_F(TagsTest, FlacGetsVorbisComments)
{
    file("in.wav", WavBytes(Tone(1, 2, 16, 3000)));
    ASSERT_TRUE(EncodeWavToFlac(root + "in.wav", root + "out.flac", 5, nullptr, nullptr));
    const QString name = DecodeFileName("r\xE9sum\xC3\xA9.sns");
    ASSERT_TRUE(WriteOutputTags(root + "out.flac", TOutputKind::Flac, TagFieldsFor(name), nullptr));
    const TReadTags t = ReadFlacTags(root + "out.flac");
    EXPECT_EQ(t.Title, QStringLiteral("r\uFFFDsumé"));
    EXPECT_EQ(t.Encoder, kEncoder);
    EXPECT_EQ(t.Source, QStringLiteral("r%E9sumé.sns"));
    // The tagged FLAC must still decode.
    EXPECT_TRUE(DecodeFlac(root + "out.flac").Ok);
}

TEST_F(TagsTest, AnOutputThatCannotBeTaggedStaysAsTheDecoderMadeIt)
{
    struct TCase {
        const char *Name;
        TOutputKind Kind;
        QByteArray Bytes;
    };
    // Each output has content its extension does not match: text as MP3, a RIFX header as WAV, MP3
    // bytes as WAV, and WAV bytes as FLAC.
    const TCase cases[] = {
        { "text.mp3", TOutputKind::Mp3, QByteArray("not audio at all, only words\n").repeated(40) },
        { "text.wav", TOutputKind::Wav, QByteArray("RIFX....WAVEnothing") },
        { "mp3.wav", TOutputKind::Wav, SilentMp3(5) },
        { "wav.flac", TOutputKind::Flac, WavBytes(Tone(1, 2, 16, 100)) },
    };
    for (const TTagWrite write : { TTagWrite::Beside, TTagWrite::InPlace })
        for (const TCase &c : cases) {
            file(c.Name, c.Bytes);
            QString reason;
            // damaged starts out true so the test can see that WriteOutputTags cleared it.
            bool damaged = true;
            EXPECT_FALSE(
                WriteOutputTags(root + c.Name, c.Kind, TagFieldsFor("x.snr"), &reason, write, &damaged))
                << c.Name;
            EXPECT_FALSE(reason.isEmpty()) << c.Name;
            EXPECT_FALSE(damaged);
            // Under both write modes a refused file must keep every byte.
            EXPECT_EQ(read(c.Name), c.Bytes) << c.Name;
        }
    QString reason;
    EXPECT_FALSE(WriteOutputTags(root + "missing.mp3", TOutputKind::Mp3, TagFieldsFor("x.snr"), &reason));
    EXPECT_FALSE(reason.isEmpty());
    // Only the outputs themselves are there: every copy went.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden).size(), qsizetype(std::size(cases)));
}

} // namespace

namespace
{

// A run's own temporary output is tagged where it lies: the same bytes as through a copy, the same file.
TEST_F(TagsTest, InPlaceGivesWhatACopyGivesWithoutANewFile)
{
    file("in.wav", WavBytes(Tone(2, 2, 16, 3000)));
    // decoded.flac is made once here to supply the bytes for the FLAC case.
    ASSERT_TRUE(EncodeWavToFlac(root + "in.wav", root + "decoded.flac", 5, nullptr, nullptr));
    // WAVs whose tags are appended, and others TagLib rewrites: the same bytes either way.
    const QByteArray wav = WavBytes(Tone(2, 2, 16, 700));
    // Appends a chunk to wav: its id, a 4-byte size, the data, and one pad byte when the size is
    // odd. It then sets the RIFF size at offset 4 to the total length minus 8. For "123" that adds
    // 4 + 4 + 3 + 1 = 12 bytes, with a stored chunk size of 3.
    auto withChunk = [&](const QByteArray &id, const QByteArray &data) {
        QByteArray w = wav + id + QByteArray(4, '\0') + data + QByteArray(data.size() & 1, '\0');
        // The chunk size goes right after the four id bytes, which start at wav.size().
        qToLittleEndian<quint32>(quint32(data.size()), w.data() + wav.size() + 4);
        qToLittleEndian<quint32>(quint32(w.size() - 8), w.data() + 4);
        return w;
    };
    const struct {
        const char *Name;
        TOutputKind Kind;
        QByteArray Bytes;
    } cases[] = {
        { "a.mp3", TOutputKind::Mp3, SilentMp3(20) },
        { "a.wav", TOutputKind::Wav, wav },
        { "mono8.wav", TOutputKind::Wav, WavBytes(Tone(1, 1, 8, 701)) },
        { "other-chunk.wav", TOutputKind::Wav, withChunk("junk", "1234") },
        { "odd-chunk.wav", TOutputKind::Wav, withChunk("junk", "123") },
        { "decoder-info.wav", TOutputKind::Wav,
            withChunk("LIST", QByteArray("INFOINAM") + char(4) + QByteArray(3, '\0') + "old" + '\0') },
        { "a.flac", TOutputKind::Flac, read("decoded.flac") },
    };
    const TTagFields fields = TagFieldsFor(DecodeFileName("ThÃ¨me ÿ du chÃ¢teau trÃ¨s long.snr"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Two identical files are made: "copy-" is tagged the default way and the other in place,
        // so their results can be compared.
        file(QByteArray("copy-") + c.Name, c.Bytes);
        file(c.Name, c.Bytes);
        struct stat before {
        }, after {};
        ASSERT_EQ(::stat(QFile::encodeName(root + c.Name).constData(), &before), 0);
        ASSERT_TRUE(WriteOutputTags(root + "copy-" + c.Name, c.Kind, fields, nullptr));
        bool damaged = true;
        ASSERT_TRUE(WriteOutputTags(root + c.Name, c.Kind, fields, nullptr, TTagWrite::InPlace, &damaged));
        EXPECT_FALSE(damaged);
        ASSERT_EQ(::stat(QFile::encodeName(root + c.Name).constData(), &after), 0);
        // An unchanged inode shows the in-place write changed the same file rather than putting
        // another one in its place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(read(c.Name), read(QString("copy-") + c.Name));
        // The bytes must differ from the original, so tags were really added.
        EXPECT_NE(read(c.Name), c.Bytes);
    }
}

// A run's own WAV keeps every byte the decoder wrote but the RIFF size: the tags follow the samples.
TEST_F(TagsTest, AnInPlaceWavTagIsAppendedAfterTheDecodersBytes)
{
    const QByteArray wav = WavBytes(Tone(2, 2, 16, 900));
    file("out.wav", wav);
    bool damaged = true;
    ASSERT_TRUE(WriteOutputTags(
        root + "out.wav", TOutputKind::Wav, TagFieldsFor("x.snr"), nullptr, TTagWrite::InPlace, &damaged));
    EXPECT_FALSE(damaged);
    const QByteArray tagged = read("out.wav");
    ASSERT_GT(tagged.size(), wav.size());
    // Everything from byte 8 onward matches the original, so of the decoder's bytes only the RIFF
    // size at bytes 4–7 changed.
    EXPECT_EQ(tagged.mid(8, wav.size() - 8), wav.mid(8));
    // The new RIFF size must equal the file length minus 8, counting the appended tags.
    EXPECT_EQ(qFromLittleEndian<quint32>(tagged.constData() + 4), quint32(tagged.size() - 8));
    // The ID3 chunk starts exactly where the decoder's bytes ended.
    EXPECT_EQ(tagged.mid(wav.size(), 4), "ID3 ");
    const TReadTags t = ReadWavTags(root + "out.wav");
    EXPECT_EQ(t.Title, "x");
    EXPECT_EQ(t.InfoTitle, "x");
    EXPECT_EQ(t.Source, "x.snr");

    // Samples left as a hole stay one: they are neither read back nor written again.
    const quint32 dataSize = 16u << 20;
    QByteArray head = wav.left(wav.indexOf("data") + 4);
    head += QByteArray(reinterpret_cast<const char *>(&dataSize), 4);
    // The RIFF size is set to the header plus 16 MiB minus 8, as if all the samples had been
    // written.
    qToLittleEndian<quint32>(quint32(head.size()) + dataSize - 8, head.data() + 4);
    file("hole.wav", head);
    const QByteArray path = EncodeFileName(root + "hole.wav");
    // Truncating up to the header plus 16 MiB makes the samples a hole with no blocks allocated.
    ASSERT_EQ(::truncate(path.constData(), off_t(head.size()) + dataSize), 0);
    ASSERT_TRUE(WriteOutputTags(
        root + "hole.wav", TOutputKind::Wav, TagFieldsFor("x.snr"), nullptr, TTagWrite::InPlace));
    struct stat st {
    };
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    // A larger size shows the tags were appended after the hole's end.
    EXPECT_GT(st.st_size, off_t(head.size()) + dataSize);
    // st_blocks counts 512-byte units. Less than 1 MiB allocated means the 16 MiB of samples were
    // neither read nor written back.
    EXPECT_LT(st.st_blocks * 512, 1 << 20);
    EXPECT_EQ(ReadWavTags(root + "hole.wav").Title, "x");
}

// A disk that cannot take the tag's bytes (here a file size limit) is met before any old byte changes.
TEST_F(TagsTest, AnInPlaceTagThatDoesNotFitLeavesTheDecodersBytes)
{
    for (const auto &[name, kind, audio] : { std::tuple { "out.mp3", TOutputKind::Mp3, SilentMp3(20) },
             std::tuple { "out.wav", TOutputKind::Wav, WavBytes(Tone(2, 2, 16, 900)) } }) {
        SCOPED_TRACE(name);
        file(name, audio);
        rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // test process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // This leaves room for only 16 more bytes, too few for the tag, so the write must fail.
        small.rlim_cur = rlim_t(audio.size() + 16);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QString reason;
        bool damaged = true;
        const bool ok = WriteOutputTags(
            root + name, kind, TagFieldsFor("x.snr"), &reason, TTagWrite::InPlace, &damaged);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(reason.isEmpty());
        // damaged must be false when the failure left the file intact, which the next line
        // confirms byte by byte.
        EXPECT_FALSE(damaged);
        EXPECT_EQ(read(name), audio);
    }
}

TEST_F(TagsTest, ALargeWavIsTaggedThroughACopyOnDiskWithItsSamplesUntouched)
{
    // Past what is tagged in memory: a header, then 80 MiB of samples left as a hole.
    TPcm pcm = Tone(2, 2, 16, 4);
    const QByteArray head = WavBytes(pcm);
    // 80u << 20 is 80 MiB, a sample area above the in-memory tagging size described in the comment
    // above.
    const quint32 dataSize = 80u << 20;
    QByteArray wav = head.left(head.indexOf("data") + 4);
    wav += QByteArray(reinterpret_cast<const char *>(&dataSize), 4);
    file("big.wav", wav);
    const QByteArray path = EncodeFileName(root + "big.wav");
    // The truncate leaves the 80 MiB of samples as a hole after the header.
    ASSERT_EQ(::truncate(path.constData(), off_t(wav.size()) + dataSize), 0);
    // The RIFF size as a writer would set it.
    const quint32 riff = quint32(wav.size()) + dataSize - 8;
    const int fd = ::open(path.constData(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, &riff, 4, 4), 4);
    ::close(fd);
    QString reason;
    // The default mode here is expected to go through a copy on disk and still leave only big.wav.
    ASSERT_TRUE(WriteOutputTags(root + "big.wav", TOutputKind::Wav, TagFieldsFor("grand.snr"), &reason))
        << reason.toStdString();
    const TReadTags t = ReadWavTags(root + "big.wav");
    EXPECT_EQ(t.Title, "grand");
    EXPECT_EQ(t.InfoTitle, "grand");
    // Everything up to the samples is as it was (but the RIFF size), the samples follow unmoved, and the
    // tags come after them.
    QFile f(root + "big.wav");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_GT(f.size(), qint64(wav.size()) + dataSize);
    // Reading the header plus 1 MiB is enough to check both the header and the start of the
    // samples.
    const QByteArray start = f.read(wav.size() + (1 << 20));
    EXPECT_EQ(start.mid(8, wav.size() - 8), wav.mid(8));
    // The first MiB of samples must still be zeros, so the sample data did not move.
    EXPECT_EQ(start.mid(wav.size()), QByteArray(1 << 20, '\0'));
    f.seek(qint64(wav.size()) + dataSize - 4);
    // The last 4 bytes of the sample area must still be zeros, so the tags begin after the samples
    // and not inside them.
    EXPECT_EQ(f.read(4), QByteArray(4, '\0'));
    // Only big.wav remains, so the copy used for tagging was removed.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList { "big.wav" });
}

} // namespace
