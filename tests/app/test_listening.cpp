// What the user hears: the window's sound recorded from the sink of a sound server of the test's own.
#include "SoundServer.h"
#include "Timer.h"
#include "WorkbenchFixture.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace
{

class Listening : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        if (!soundtest::SoundServer() || !soundtest::SoundServer()->Available())
            GTEST_SKIP() << "no sound server could be started here: "
                         << (soundtest::SoundServer() ? soundtest::SoundServer()->Why().toStdString() : "");
        WorkbenchTest::SetUp();
        for (const char *lib : { "ealayer3.exe", "libmpg123.dll", "jingle.mp3" }) {
            QFile::remove(root + "Lib/" + lib);
            ASSERT_TRUE(QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Lib/") + lib, root + "Lib/" + lib));
        }
        QFile::setPermissions(root + "Lib/ealayer3.exe", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(QFile::copy(
            PALVEX_STAGE_DIR "/PalvexRES/Thème du château.snr", ResPath + "Thème du château.snr"));
    }

    void TearDown() override
    {
        WorkbenchTest::TearDown();
        // The window's globals are left as a later test's fresh window expects them.
        IsPlaying = false;
        SelCount = 0;
    }

    // The loudest stretch heard after action: within ms, or, on a machine too busy for the sound to have
    // started by then, as soon as it is heard within limitMs.
    double heard(const std::function<void()> &action, int ms = 1500, int limitMs = 8000)
    {
        soundtest::TRecorder recorder;
        if (!recorder.WaitUntilRecording()) {
            ADD_FAILURE() << "the recorder does not record";
            return -1;
        }
        action();
        QElapsedTimer clock;
        clock.start();
        platformtest::serveUntil(
            [&] {
                recorder.Collect();
                return clock.elapsed() >= ms && soundtest::TRecorder::LoudestRms(recorder.Data()) > 0.02;
            },
            std::max(ms, limitMs));
        const QByteArray &data = recorder.Stop();
        QString profile;
        for (double rms : soundtest::TRecorder::Profile(data))
            profile += QString::number(rms, 'f', 3) + QLatin1Char(' ');
        std::printf("heard: %s\n", qPrintable(profile));
        return soundtest::TRecorder::LoudestRms(data);
    }
};

} // namespace

TEST_F(Listening, AConvertedEntryIsHeardAgainAndAgainAndAfterATune)
{
    TfrmA &f = window();
    click("Thème du château.snr");
    startJob();
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    const QString converted = QStringLiteral("Thème du château.snr.mp3");
    ASSERT_TRUE(names().contains(converted)) << names().join(", ").toStdString();

    EXPECT_GT(heard([&] { click(converted); }), 0.02) << "first click";
    EXPECT_EQ(f.lblMsg->text(), QStringLiteral("Ecoute : ") + converted);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_GT(heard([&] { click(converted); }), 0.02) << "second click in a row";

    // The jingle, stopped by s after a moment, then the entry once more.
    When(
        w.get(), [&] { return f.TimerS->Enabled(); },
        [&] {
            platformtest::serveFor(700);
            key(w.get(), Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
        });
    EXPECT_GT(heard([&] { f.mnuJingle->trigger(); }, 300), 0.02) << "the jingle";
    EXPECT_FALSE(IsPlaying);
    EXPECT_GT(heard([&] { click(converted); }), 0.02) << "after the jingle";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // Silence is heard as silence: the player's Stop stills the sink.
    f.MPlayer->Button(btStop)->click();
    EXPECT_LT(heard([] {}, 600, 600), 0.001) << "after Stop";
}
