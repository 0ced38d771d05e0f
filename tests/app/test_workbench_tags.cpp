/*
 * Checks the tags the window writes into its outputs. With the bundled decoder, each MP3 and WAV
 * carries the resource's name without extension as title and its full file name as source, read
 * back by the project's readers and by Mutagen. A second test runs a fake decoder whose output is
 * not an MP3: the conversion still counts, and the one tag failure goes out only as a Qt warning,
 * caught by a message handler installed around the job.
 */
#include "../convert/AudioFixture.h"
#include "WorkbenchFixture.h"

#include <QRegularExpression>

namespace
{

using JobTags = WorkbenchTest;

// Warnings caught while recordWarning is installed; cleared before each use.
QStringList gWarnings;

// Keeps only QtWarningMsg text; debug, info, critical and fatal messages are dropped.
void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        gWarnings << text;
}

TEST_F(JobTags, EveryOutputOfTheBundledDecoderCarriesTheResourcesFullName)
{
    // Each file is removed first because QFile::copy does not overwrite an existing file.
    for (const char *lib : { "ealayer3.exe", "libmpg123.dll" }) {
        QFile::remove(root + "Lib/" + lib);
        ASSERT_TRUE(QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Lib/") + lib, root + "Lib/" + lib));
    }
    QFile::setPermissions(root + "Lib/ealayer3.exe", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile demo(PALVEX_STAGE_DIR "/PalvexRES/door_creak.snr");
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray data = demo.readAll();
    struct TCase {
        QByteArray Name;
        QString Title, Source;
    };
    // Exactly 60 characters; chopped(4) drops ".sns" for the expected 56-character title.
    const QByteArray long60 = "ambience_forest_night_loop_with_distant_owls_and_wind_01.sns";
    // The third name holds a byte that is not UTF-8: the title shows it as U+FFFD and the source
    // as "%E9".
    const TCase cases[] = {
        { long60, QString::fromLatin1(long60.chopped(4)), QString::fromLatin1(long60) },
        { "Th\xC3\xA8me du ch\xC3\xA2teau.snr", QStringLiteral("Thème du château"),
            QStringLiteral("Thème du château.snr") },
        { "porte n\xE9.snr", QStringLiteral("porte n\uFFFD"), QStringLiteral("porte n%E9.snr") },
    };
    for (const TCase &c : cases)
        resource(c.Name, data);
    // Two jobs in turn, MP3 then WAV, so each resource gets both outputs.
    for (const bool wav : { false, true }) {
        // A new window lists the resources again: the first job turned its entries into MP3 files.
        w.reset();
        ResList.clear();
        TfrmA &f = window();
        (wav ? f.rdbWav : f.rdbMp3)->click();
        clickRow(0);
        key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
        startJob();
        // Panel 5 counts the conversions of the job: all three resources.
        EXPECT_EQ(panel(5), QStringLiteral("3"));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    for (const TCase &c : cases) {
        // The output name is derived from the decoded resource name, as the window names its
        // files.
        const QString base = OutputBaseName(DecodeFileName(c.Name));
        const TReadTags mp3 = ReadMp3Tags(Mp3Path + base + ".mp3");
        // ID3v2.4 tags, checked per resource name.
        EXPECT_EQ(mp3.Id3Version, 4) << c.Name.constData();
        EXPECT_EQ(mp3.Title, c.Title);
        EXPECT_EQ(mp3.Source, c.Source);
        EXPECT_EQ(mp3.Encoder, QStringLiteral("Palvex Audio Tools " PALVEX_VERSION));
        // Read by another program's reader as well.
        for (const QString &out : { Mp3Path + base + ".mp3", WavePath + base + ".wav" })
            EXPECT_EQ(MutagenTags(out), c.Title + "\n" + c.Source + "\n") << out.toStdString();
        // The WAV carries the title twice, in both Title and InfoTitle, besides the source.
        const TReadTags wav = ReadWavTags(WavePath + base + ".wav");
        EXPECT_EQ(wav.Title, c.Title) << c.Name.constData();
        EXPECT_EQ(wav.InfoTitle, c.Title);
        EXPECT_EQ(wav.Source, c.Source);
    }
}

TEST_F(JobTags, AnOutputThatCannotBeTaggedIsStillAConversionWithAWarningOnStderrOnly)
{
    resource("plain.snr");
    TfrmA &f = window();
    click("plain.snr");
    gWarnings.clear();
    // The handler is swapped in only around the job and the previous one put back right after, so
    // warnings outside this job are not recorded.
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    startJob();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(panel(5), QStringLiteral("1"));
    EXPECT_EQ(names(), QStringList { "plain.snr.mp3" });
    EXPECT_EQ(f.lblMsg->text(), QString()); // the green end message came and went: no failure
    QFile out(Mp3Path + "plain.snr.mp3");
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The file still holds exactly the decoder's bytes: "converted" is no MP3, so nothing was
    // added to it.
    EXPECT_EQ(out.readAll(), "converted");
    // Qt's own warnings (the sound system) may come too: ours is the one line that starts so.
    const QStringList ours = gWarnings.filter(QRegularExpression("^avertissement : "));
    // Exactly one line of ours, whatever other warnings came.
    ASSERT_EQ(ours.size(), 1) << gWarnings.join('\n').toStdString();
    EXPECT_TRUE(ours[0].contains("plain.snr.mp3 : tags non écrits (")) << ours[0].toStdString();
    // No temporary or hidden file is left beside the output.
    EXPECT_EQ(QDir(Mp3Path).entryList(QDir::Files | QDir::Hidden), QStringList { "plain.snr.mp3" });
}

} // namespace
