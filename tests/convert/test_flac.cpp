/*
 * Exercises the path-based FLAC encoder, which takes a compression level and an optional stop
 * flag. Each WAV layout must decode back to identical samples, channel count, bit depth and rate.
 * Unreadable, float, missing or stopped input must fail with a reason and leave no output file. A
 * name that already exists, whether a symlink or a plain file, must be refused without being
 * touched.
 */
#include "AudioFixture.h"
#include "ConvertFixture.h"
#include "FlacEncoder.h"

#include <QDir>
#include <unistd.h>

namespace
{

using FlacTest = ScriptFolderTest;

TEST_F(FlacTest, EverySampleLayoutComesBackExactly)
{
    // Extensible and Streamed are passed to WavBytes to vary the header it writes for the same
    // samples.
    struct TCase {
        const char *What;
        unsigned Channels, Bytes, Bits;
        bool Extensible, Streamed;
        int Level;
    };
    const TCase cases[] = {
        { "8-bit mono", 1, 1, 8, false, false, 5 },
        { "16-bit stereo", 2, 2, 16, false, false, 5 },
        { "16-bit stereo, level 0", 2, 2, 16, false, false, 0 },
        { "16-bit stereo, level 8", 2, 2, 16, false, false, 8 },
        { "24-bit stereo", 2, 3, 24, false, false, 5 },
        { "32-bit mono", 1, 4, 32, false, false, 5 },
        { "20 bits in 24, extensible, 6 channels", 6, 3, 20, true, false, 5 },
        { "16-bit stereo written as a stream", 2, 2, 16, false, true, 5 },
    };
    for (const TCase &c : cases) {
        TPcm pcm = Tone(c.Channels, c.Bytes, c.Bits, 10000);
        pcm.Extensible = c.Extensible;
        pcm.Streamed = c.Streamed;
        file("in.wav", WavBytes(pcm));
        // The previous case's output is removed first, because the encoder refuses a name that
        // already exists.
        QFile::remove(root + "out.flac");
        QString reason;
        ASSERT_TRUE(EncodeWavToFlac(root + "in.wav", root + "out.flac", c.Level, nullptr, &reason))
            << c.What << ": " << reason.toStdString();
        const TDecoded back = DecodeFlac(root + "out.flac");
        EXPECT_TRUE(back.Ok) << c.What;
        EXPECT_EQ(back.Channels, c.Channels) << c.What;
        EXPECT_EQ(back.Bits, c.Bits) << c.What;
        EXPECT_EQ(back.Rate, pcm.Rate) << c.What;
        EXPECT_TRUE(back.Samples == pcm.Samples) << c.What;
    }
}

TEST_F(FlacTest, NothingIsLeftWhenTheWavIsUnreadableOrTheStopComes)
{
    file("text.wav", "RIFF....WAVEnot a wav");
    TPcm floats = Tone(1, 4, 32, 100);
    QByteArray floatWav = WavBytes(floats);
    // Setting the format code to 3 marks the same integer data as IEEE float, which the encoder
    // must refuse.
    floatWav[20] = 3; // IEEE float
    file("float.wav", floatWav);
    file("tone.wav", WavBytes(Tone(2, 2, 16, 50000)));
    // Raised before the call, so even a valid input must stop.
    std::atomic<bool> stopped { true };
    struct TCase {
        const char *Input;
        const std::atomic<bool> *Stop;
    };
    for (const TCase &c : { TCase { "text.wav", nullptr }, TCase { "float.wav", nullptr },
             TCase { "missing.wav", nullptr }, TCase { "tone.wav", &stopped } }) {
        QString reason;
        EXPECT_FALSE(EncodeWavToFlac(root + c.Input, root + "out.flac", 5, c.Stop, &reason)) << c.Input;
        EXPECT_FALSE(reason.isEmpty()) << c.Input;
        // No case may leave a partial out.flac behind.
        EXPECT_FALSE(exists("out.flac")) << c.Input;
    }
}

TEST_F(FlacTest, AnExistingNameIsNeverWrittenThroughNorReplaced)
{
    file("tone.wav", WavBytes(Tone(1, 2, 16, 100)));
    file("victim", "keep me");
    // link.flac points at victim, so following the link would write into victim.
    ASSERT_EQ(::symlink("victim", (EncodeFileName(root) + "link.flac").constData()), 0);
    file("there.flac", "already here");
    for (const char *name : { "link.flac", "there.flac" }) {
        QString reason;
        // Both names are refused, neither followed nor overwritten.
        EXPECT_FALSE(EncodeWavToFlac(root + "tone.wav", root + name, 5, nullptr, &reason)) << name;
        EXPECT_FALSE(reason.isEmpty());
    }
    // victim's content is unchanged, so nothing was written through the link.
    EXPECT_EQ(read("victim"), "keep me");
    EXPECT_EQ(read("there.flac"), "already here");
}

} // namespace
