// The window converting through the decoder profile the user chose in their configuration: the stand-in
// decoder's WAV-only face, whose WAV the window keeps for a WAV and encodes with LAME for an MP3.
#include "../convert/AudioFixture.h"
#include "ScopedEnv.h"
#include "WorkbenchFixture.h"

#include <QProcess>
#include <QtEndian>

namespace
{

class ProfileJob : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        config.Set("XDG_CONFIG_HOME", EncodeFileName(root + "config"));
    }
    void TearDown() override
    {
        config.Restore();
        WorkbenchTest::TearDown();
    }
    TScopedEnv config;
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What mpg123 decodes from an MP3, as raw 16-bit samples.
QByteArray decodedSamples(const QString &mp3)
{
    QProcess p;
    p.start(QStringLiteral("mpg123"), { "-q", "-s", mp3 });
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "<mpg123 failed>";
    return p.readAllStandardOutput();
}

TEST_F(ProfileJob, TheChosenWavOnlyDecoderServesTheWindowsMp3AndWav)
{
    const QString standIn = root + "bin/standin";
    QDir().mkpath(root + "bin");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Lib/ealayer3.exe"), standIn));
    QFile::setPermissions(standIn, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    touch("config/palvex-audio-tools/decoders/mine.conf",
        "[decoder]\nprogram=" + standIn.toUtf8()
            + "\narguments=--wav-only, -o, {output}, {input}\nwrites=wav\n");
    touch("config/palvex-audio-tools/decoder.conf", "profile=mine\n");
    SetupFolders();
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    const QByteArray demo = contents(QStringLiteral(PALVEX_STAGE_DIR "/PalvexRES/door_creak.snr"));
    ASSERT_FALSE(demo.isEmpty());
    resource("porte é.snr", demo);
    // The decoder's own WAV of it, and its own MP3 frames, to compare with.
    ASSERT_EQ(
        QProcess::execute(standIn, { root + "PalvexRES/porte é.snr", "-w", "-o", root + "ref.wav" }), 0);
    ASSERT_EQ(
        QProcess::execute(standIn, { root + "PalvexRES/porte é.snr", "-m", "-o", root + "ref.mp3" }), 0);
    const QByteArray refWav = contents(root + "ref.wav");
    // 16-bit samples, as mpg123 gives them.
    ASSERT_EQ(qFromLittleEndian<quint16>(RiffChunk(refWav, "fmt ").constData() + 14), 16);
    const QByteArray refData = RiffChunk(refWav, "data");
    ASSERT_GT(refData.size(), 4000);

    for (const bool wav : { false, true }) {
        SCOPED_TRACE(wav ? "WAV" : "MP3");
        // A new window lists the resources again.
        w.reset();
        ResList.clear();
        TfrmA &f = window();
        (wav ? f.rdbWav : f.rdbMp3)->click();
        click("porte é.snr");
        startJob();
        EXPECT_EQ(panel(5), QStringLiteral("1"));
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }
    // The MP3 is LAME's, made from the decoder's WAV: mpg123 gives back exactly its samples (the decoder's
    // own frames would not), and it carries the resource's tags like any output of the window.
    const QString mp3 = root + "Mp3/porte é.snr.mp3";
    EXPECT_FALSE(contents(mp3).endsWith(contents(root + "ref.mp3")));
    EXPECT_EQ(decodedSamples(mp3).size(), refData.size());
    EXPECT_EQ(MutagenTags(mp3), QStringLiteral("porte é\nporte é.snr\n"));
    // The WAV is the decoder's own, tagged.
    const QString wavOut = root + "Wave/porte é.snr.wav";
    EXPECT_EQ(RiffChunk(contents(wavOut), "data"), refData);
    EXPECT_EQ(MutagenTags(wavOut), QStringLiteral("porte é\nporte é.snr\n"));
    // Nothing went through the Lib folder's decoder, nor was left under a temporary name.
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_EQ(QDir(root + "Mp3").entryList(QDir::Files | QDir::Hidden), QStringList { "porte é.snr.mp3" });
}

} // namespace
