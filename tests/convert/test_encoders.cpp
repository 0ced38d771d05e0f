// The program's own encodings of a decoder's WAV, read back by other programs' readers.
#include "AudioFixture.h"
#include "ConvertFixture.h"
#include "FlacEncoder.h"
#include "Mp3Encoder.h"
#include "OpusEncoder.h"
#include "OutputFinish.h"

#include <QProcess>
#include <fcntl.h>
#include <unistd.h>

namespace
{

class EncoderTest : public ScriptFolderTest
{
protected:
    // Encodes in.wav into out with Encode(inFd, outFd); false with the reason.
    template <typename F> bool encode(const QByteArray &wav, const QString &out, F encodeFn, QString *reason)
    {
        // Writes the WAV into the fixture folder as in.wav, so each call overwrites the previous
        // call's input.
        file("in.wav", wav);
        // The encoders take raw descriptors, not paths. The input is opened read-only, and the
        // output is created or truncated with mode 0644 so a repeated name starts empty.
        const int in = ::open(EncodeFileName(root + "in.wav").constData(), O_RDONLY);
        const int o = ::open(EncodeFileName(root + out).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        // The encoder function reports its own success and fills reason on failure. encode passes
        // both through unchanged.
        const bool ok = encodeFn(in, o, reason);
        ::close(in);
        ::close(o);
        // Both descriptors are closed before returning, whatever the outcome, so the file is
        // complete on disk before an outside tool reads it.
        return ok;
    }
};

// mpg123 gives back exactly the WAV's samples: LAME's delay and padding are in its tag.
TEST_F(EncoderTest, LameMp3DecodesToTheWavsNumberOfSamples)
{
    // Bytes is each sample's container width and Bits its significant bits, so the 8-bit case uses
    // one byte per sample.
    struct TCase {
        const char *What;
        unsigned Channels, Bytes, Bits, Rate;
        int Quality;
    };
    const TCase cases[] = {
        { "16-bit stereo, quality 2", 2, 2, 16, 44100, 2 },
        { "16-bit mono, quality 0", 1, 2, 16, 44100, 0 },
        { "24-bit stereo at 48 kHz, quality 9", 2, 3, 24, 48000, 9 },
        { "8-bit mono at 22 050 Hz", 1, 1, 8, 22050, 2 },
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TPcm pcm = Tone(c.Channels, c.Bytes, c.Bits, 30011);
        // Tone's result is given the case's rate afterwards, so the encoder sees 48000 or 22050
        // where a case asks for it.
        pcm.Rate = c.Rate;
        TEncodeSettings settings;
        settings.Mp3Quality = c.Quality;
        QString reason;
        ASSERT_TRUE(encode(
            WavBytes(pcm), "out.mp3",
            [&](int in, int out, QString *r) { return EncodeWavToMp3(in, out, settings, nullptr, r); },
            &reason))
            << reason.toStdString();
        // Raw 16-bit samples on stdout, in the file's own channels.
        const TToolRun decoded = RunTool("mpg123", { "-q", "-s", root + "out.mp3" });
        ASSERT_EQ(decoded.Code, 0) << decoded.Err.toStdString();
        // mpg123 -s writes 16-bit samples, so the expected size is twice the sample count whatever
        // the WAV's width. The 8-bit mono case's N one-byte samples must come back as 2N bytes,
        // with no encoder delay or padding added.
        EXPECT_EQ(decoded.Out.size(), qsizetype(pcm.Samples.size()) * 2);
    }
    // LAME holds two channels at most: refused with the reason, nothing half-made counts.
    QString reason;
    // Six channels with default settings: the encoder must refuse before encoding.
    EXPECT_FALSE(encode(
        WavBytes(Tone(6, 2, 16, 1000)), "six.mp3",
        [&](int in, int out, QString *r) { return EncodeWavToMp3(in, out, TEncodeSettings(), nullptr, r); },
        &reason));
    // The reason text carries the actual channel count, here 6.
    EXPECT_EQ(reason, QStringLiteral("le MP3 ne porte qu'un ou deux canaux, pas 6"));
}

TEST_F(EncoderTest, OpusCarriesItsTagsAndLength)
{
    // The expected tags below are the resource name without its extension, then the full name.
    const TTagFields fields = TagFieldsFor(QStringLiteral("Thème du château.snr"));
    for (const unsigned channels : { 1u, 2u, 6u }) {
        SCOPED_TRACE(channels);
        TEncodeSettings settings;
        // The six-channel case gets the larger bitrate setting; the mono and stereo cases share
        // the smaller one.
        settings.OpusBitrate = channels == 6 ? 256 : 64;
        QString reason;
        ASSERT_TRUE(encode(
            WavBytes(Tone(channels, 2, 16, 44100)), "out.opus",
            [&](int in, int out, QString *r) {
                return EncodeWavToOpus(in, out, settings, &fields, nullptr, r);
            },
            &reason))
            << reason.toStdString();
        const TToolRun info = RunTool("opusinfo", { root + "out.opus" });
        EXPECT_EQ(info.Code, 0) << info.Out.toStdString();
        EXPECT_TRUE(info.Out.contains("Channels: " + QByteArray::number(channels))) << info.Out.toStdString();
        // An Opus stream decodes at 48 kHz, so the WAV's 44100 Hz can only show up as the header's
        // original rate.
        EXPECT_TRUE(info.Out.contains("Original sample rate: 44100")) << info.Out.toStdString();
        // MutagenTags returns one line per tag: the title, then the resource's full name.
        EXPECT_EQ(MutagenTags(root + "out.opus"), QStringLiteral("Thème du château\nThème du château.snr\n"));
    }
}

TEST_F(EncoderTest, VerifiedFlacPassesFlacsOwnTest)
{
    TEncodeSettings settings;
    settings.FlacVerify = true;
    QString reason;
    ASSERT_TRUE(encode(
        WavBytes(Tone(2, 3, 24, 40000)), "out.flac",
        [&](int in, int out, QString *r) { return EncodeWavToFlac(in, out, settings, nullptr, r); }, &reason))
        << reason.toStdString();
    // flac -t decodes the whole file and checks it, exiting nonzero on any error. -s keeps it
    // quiet, so Err holds only real complaints.
    const TToolRun test = RunTool("flac", { "-t", "-s", root + "out.flac" });
    EXPECT_EQ(test.Code, 0) << test.Err.toStdString();
}

// The finishing step makes every format from the decoder's WAV under its name, tags included.
TEST_F(EncoderTest, EveryFormatIsMadeFromTheWavWithItsTags)
{
    const QByteArray wav = WavBytes(Tone(2, 2, 16, 20000));
    for (const TOutputKind kind : { TOutputKind::Mp3, TOutputKind::Flac, TOutputKind::Opus }) {
        // Each kind's file name comes from its format's extension, so the three outputs never
        // share a name.
        const QString name = QStringLiteral("out") + QLatin1String(OutputFormat(kind).Ext);
        SCOPED_TRACE(name.toStdString());
        file(EncodeFileName(name), wav);
        TFinishRequest request;
        request.Kind = kind;
        request.Encode = true;
        request.Resource = root + "Thème du château.snr";
        request.Private = true;
        // FinishOutput works in place: the WAV under the output's name must become the encoded
        // file under that same name.
        const TFinishResult r = FinishOutput(root + name, request, nullptr);
        EXPECT_TRUE(r.Failure.isEmpty()) << r.Failure.toStdString();
        EXPECT_TRUE(r.Warning.isEmpty()) << r.Warning.toStdString();
        const QByteArray head = read(name).left(4);
        // Each format's leading signature: an ID3v2.4 tag header for MP3, which proves the tags
        // went in first, then fLaC for FLAC and OggS for Opus.
        EXPECT_EQ(head,
            kind == TOutputKind::Mp3        ? QByteArray("ID3\x04", 4)
                : kind == TOutputKind::Flac ? "fLaC"
                                            : "OggS");
        EXPECT_EQ(MutagenTags(root + name), QStringLiteral("Thème du château\nThème du château.snr\n"));
    }
    // Hidden files are listed too, so a dot-named temporary left by any of the three finishes
    // would make the count exceed 3.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file stays";
}

} // namespace
