// Decoder profiles: the built-in ones, a user's files in every form, broken ones refused with their line.
#include "ConvertFixture.h"
#include "DecoderProfile.h"
#include "ScopedEnv.h"

#include <QStandardPaths>

namespace
{

class ProfileTest : public ScriptFolderTest
{
protected:
    void SetUp() override
    {
        ScriptFolderTest::SetUp();
        // The config home is set to a folder under the test's root, so every profile path the
        // tests expect starts with root + "config/". It runs after the base SetUp because it needs
        // root.
        config.Set("XDG_CONFIG_HOME", EncodeFileName(root + "config"));
    }

    // Writes a profile file into the decoders folder under the config home. The name is encoded as
    // file-name bytes and ".conf" is added, so profile("wav", …) writes decoders/wav.conf, the
    // file Load("wav") reads.
    void profile(const QString &name, const QByteArray &text)
    {
        file("config/palvex-audio-tools/decoders/" + EncodeFileName(name) + ".conf", text);
    }
    // Kept as a member so the XDG_CONFIG_HOME value set in SetUp stays in force for the whole
    // test.
    TScopedEnv config;
};

// The two built-in profiles put the input in different places. Ealayer3 puts the input first and
// chooses -m or -w from the output kind. Wav puts "-o output" before the input and writes no MP3.
TEST_F(ProfileTest, BuiltInsGiveTheirCommandLines)
{
    const TDecoderProfile ea = TDecoderProfile::Ealayer3();
    EXPECT_EQ(ea.ArgumentsFor("/r/a b.snr", "/o/a.mp3", TOutputKind::Mp3),
        QStringList({ "/r/a b.snr", "-m", "-o", "/o/a.mp3" }));
    EXPECT_EQ(ea.ArgumentsFor("/r/a.snr", "/o/a.wav", TOutputKind::Wav),
        QStringList({ "/r/a.snr", "-w", "-o", "/o/a.wav" }));
    const TDecoderProfile wav = TDecoderProfile::Wav();
    EXPECT_FALSE(wav.WritesMp3);
    EXPECT_EQ(wav.ArgumentsFor("/r/a.snr", "/o/a.wav", TOutputKind::Wav),
        QStringList({ "-o", "/o/a.wav", "/r/a.snr" }));
    // A name holding a placeholder's text is never replaced in turn.
    TDecoderProfile p;
    p.Arguments = { "--in={input}", "--out={output}" };
    // {input} becomes "/r/{output}.snr", and that text is not scanned again. Only the second
    // argument receives "/o/x.wav".
    EXPECT_EQ(p.ArgumentsFor("/r/{output}.snr", "/o/x.wav", TOutputKind::Wav),
        QStringList({ "--in=/r/{output}.snr", "--out=/o/x.wav" }));
}

// Each case writes a profile, loads it by name and checks four things: where the program resolves,
// the output mode, which formats are written, and the argument list per format, with "IN" and
// "OUT" standing for the paths.
TEST_F(ProfileTest, EachFormOfAUsersFileIsRead)
{
    const QString program = script("bin/dec", "exit 0");
    struct TCase {
        const char *Name;
        QByteArray Text;
        QStringList Mp3Args, WavArgs; // empty: the format is not written
        TDecoderOutput Output;
    };
    // The cases cover several forms of file. One has no [decoder] header and starts with a ";"
    // comment line. One quotes an argument that holds commas, which stays a single argument. One
    // uses {switch}, filled from switch-mp3 or switch-wav. In "stdout-wav", a file without writes=
    // is read as writing WAV only, and output=stdout means no {output} is needed.
    const TCase cases[] = {
        { "file-wav", "[decoder]\nprogram=bin/dec\narguments=-o, {output}, {input}\nwrites=wav\n", {},
            { "-o", "OUT", "IN" }, TDecoderOutput::File },
        { "stdout-wav", "[decoder]\nprogram=bin/dec\narguments=--decode, {input}\noutput=stdout\n", {},
            { "--decode", "IN" }, TDecoderOutput::Stdout },
        { "mp3-only",
            "; the described command line, MP3 only\nprogram=bin/dec\narguments={input}, -m, -o, "
            "{output}\nwrites=mp3\n",
            { "IN", "-m", "-o", "OUT" }, {}, TDecoderOutput::File },
        { "both-stdout",
            "[decoder]\nprogram=bin/dec\narguments=\"--name=a,b\", {input}, {switch}\nwrites=mp3, wav\n"
            "switch-mp3=-m\nswitch-wav=-w\noutput=stdout\n",
            { "--name=a,b", "IN", "-m" }, { "--name=a,b", "IN", "-w" }, TDecoderOutput::Stdout },
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        profile(c.Name, c.Text);
        TDecoderProfile p;
        QString error;
        // Load takes a profile name, not a path. On failure the error text is streamed into the
        // assertion message.
        ASSERT_TRUE(TDecoderProfile::Load(c.Name, &p, &error)) << error.toStdString();
        // A relative program lies beside the profile's file.
        EXPECT_EQ(p.Program, root + "config/palvex-audio-tools/decoders/bin/dec");
        EXPECT_EQ(p.Output, c.Output);
        // Which formats a case expects is inferred from whether it lists arguments for them, so an
        // empty list also means "not written".
        EXPECT_EQ(p.WritesMp3, !c.Mp3Args.isEmpty());
        EXPECT_EQ(p.WritesWav, !c.WavArgs.isEmpty());
        if (p.WritesMp3) {
            EXPECT_EQ(p.ArgumentsFor("IN", "OUT", TOutputKind::Mp3), c.Mp3Args);
        }
        if (p.WritesWav) {
            EXPECT_EQ(p.ArgumentsFor("IN", "OUT", TOutputKind::Wav), c.WavArgs);
        }
    }
    // A user's file takes a built-in's place; a bare name is looked up in PATH.
    profile("wav", "program=sh\narguments=-o, {output}, {input}\n");
    TDecoderProfile p;
    QString error;
    // A user file named "wav" is loaded instead of the built-in of that name.
    ASSERT_TRUE(TDecoderProfile::Load("wav", &p, &error)) << error.toStdString();
    // The bare name "sh" must resolve to the same executable QStandardPaths finds in PATH.
    EXPECT_EQ(p.Program, QStandardPaths::findExecutable("sh"));
    // Source is expected to be set for a profile read from a user file, as this one is.
    EXPECT_FALSE(p.Source.isEmpty());
}

// Each broken text is saved as "broken.conf". Loading it must fail with an error that begins
// "path:line: " and contains the expected phrase.
TEST_F(ProfileTest, ABrokenProfileIsRefusedWithItsFileAndLine)
{
    struct TCase {
        QByteArray Text;
        int Line;
        const char *Says;
    };
    const TCase cases[] = {
        { "[decoder]\nprogram=/bin/true\narguments=-o, {out}, {input}\n", 3, "marque inconnue « {out} »" },
        { "[decoder]\nprogram=/bin/true\n\narguments=-o, {output}\n", 4, "arguments sans {input}" },
        { "program=/bin/true\narguments={input}\n", 2, "arguments sans {output}" },
        { "program=/bin/true\narguments={input}, {output}\noutput=stdout\n", 2,
            "{output} avec output=stdout" },
        { "[decoder]\nprogram=/bin/true\nprogramme=x\narguments={input}, {output}\n", 3,
            "clé inconnue « programme »" },
        { "[decoder]\nprogram=/bin/true\narguments={input}, {output}\nwrites=ogg\n", 4, "writes attend" },
        { "[decoder]\nprogram=/bin/true\narguments={input}, {output}\nwrites=mp3, wav\n", 3,
            "arguments doit contenir {switch}" },
        { "[decoder]\nprogram=/bin/true\narguments={input}, {switch}, {output}\nwrites=mp3, "
          "wav\nswitch-mp3=-m\n",
            1, "pas de switch-wav=" },
        { "[decoder]\nprogram=no-such-decoder-anywhere\narguments={input}, {output}\n", 2,
            "introuvable dans PATH" },
        { "[other]\nprogram=/bin/true\n", 1, "section inconnue" },
        { "[decoder]\nprogram=/bin/true\n", 1, "aucun argument" },
        { "[decoder]\n  just words\n", 2, "ligne sans « clé=valeur »" },
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        profile("broken", c.Text);
        TDecoderProfile p;
        QString error;
        ASSERT_FALSE(TDecoderProfile::Load("broken", &p, &error));
        const QString where
            = root + "config/palvex-audio-tools/decoders/broken.conf:" + QString::number(c.Line) + ": ";
        EXPECT_TRUE(error.startsWith(where)) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Says))) << error.toStdString();
    }
    // A profile with no program serves only with --decoder, which its users are told.
    profile("noprogram", "\n[decoder]\narguments={input}, {output}\n");
    TDecoderProfile p;
    QString error;
    EXPECT_TRUE(TDecoderProfile::Load("noprogram", &p, &error)) << error.toStdString();
    EXPECT_TRUE(p.Program.isEmpty());
    EXPECT_TRUE(
        p.NoProgram.startsWith(root + "config/palvex-audio-tools/decoders/noprogram.conf:2: aucun programme"))
        << p.NoProgram.toStdString();
}

// With no decoder.conf, LoadChosen falls back to ealayer3. A profile= line picks another profile.
// An unknown name or any other key fails, with the choice file's path and line in the error.
TEST_F(ProfileTest, TheChoiceFileNamesTheProfile)
{
    TDecoderProfile p;
    QString error;
    ASSERT_TRUE(TDecoderProfile::LoadChosen(&p, &error));
    EXPECT_EQ(p.Name, "ealayer3");
    file("config/palvex-audio-tools/decoder.conf", "; chosen by hand\nprofile=wav\n");
    ASSERT_TRUE(TDecoderProfile::LoadChosen(&p, &error)) << error.toStdString();
    EXPECT_EQ(p.Name, "wav");
    file("config/palvex-audio-tools/decoder.conf", "\nprofile=nowhere\n");
    EXPECT_FALSE(TDecoderProfile::LoadChosen(&p, &error));
    EXPECT_TRUE(
        error.startsWith(root + "config/palvex-audio-tools/decoder.conf:2: profil de décodeur inconnu"))
        << error.toStdString();
    file("config/palvex-audio-tools/decoder.conf", "decoder=wav\n");
    EXPECT_FALSE(TDecoderProfile::LoadChosen(&p, &error));
    EXPECT_TRUE(error.contains("decoder.conf:1: attendu : profile=NOM")) << error.toStdString();
    // A name is never a path.
    EXPECT_FALSE(TDecoderProfile::Load("../decoder", &p, &error));
}

// Recipe decides what the decoder is asked to write for the wanted output. Encode() is true
// exactly when that differs from what was wanted: for example, Flac wanted from a decoder that
// writes both gives Wav asked and an encoding step. A decoder that writes only MP3 cannot serve
// Flac or Opus.
TEST_F(ProfileTest, WhatIsEncodedFollowsWhatTheDecoderWrites)
{
    struct TCase {
        bool Mp3, Wav;
        TOutputKind Wanted;
        bool Possible;
        TOutputKind Asked; // of the decoder
    };
    const TCase cases[] = {
        { true, true, TOutputKind::Mp3, true, TOutputKind::Mp3 }, // the decoder's frames kept
        { true, true, TOutputKind::Wav, true, TOutputKind::Wav },
        { true, true, TOutputKind::Flac, true, TOutputKind::Wav },
        { true, true, TOutputKind::Opus, true, TOutputKind::Wav },
        { false, true, TOutputKind::Mp3, true, TOutputKind::Wav }, // LAME
        { true, false, TOutputKind::Mp3, true, TOutputKind::Mp3 },
        { true, false, TOutputKind::Opus, false, TOutputKind::Mp3 }, // no second lossy encoding
        { true, false, TOutputKind::Flac, false, TOutputKind::Mp3 },
    };
    for (const TCase &c : cases) {
        // TCase has no name, so the trace is built from its fields.
        SCOPED_TRACE(testing::Message() << c.Mp3 << c.Wav << int(c.Wanted));
        TDecoderProfile p;
        p.Name = "x";
        p.WritesMp3 = c.Mp3;
        p.WritesWav = c.Wav;
        TOutputRecipe r;
        QString why;
        // The return value says whether the output is possible. The reason is only checked when it
        // is not.
        EXPECT_EQ(p.Recipe(c.Wanted, &r, &why), c.Possible);
        if (c.Possible) {
            EXPECT_EQ(r.Decoder, c.Asked);
            EXPECT_EQ(r.Encode(), c.Asked != c.Wanted);
        } else {
            EXPECT_TRUE(why.contains("n'écrit que du MP3")) << why.toStdString();
        }
    }
}

} // namespace
