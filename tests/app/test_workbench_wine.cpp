// The window's job with a Windows decoder of our own (tests/fixtures/copy_decoder.c) run through Wine, and
// the start-up check on a machine without Wine. Each job starts Wine and ends it with the job; the first
// one makes the prefix in this run's own data folder.
#include "WineRoute.h"
#include "WorkbenchFixture.h"

#include <QThread>

namespace
{

// Paths set by the build; an empty kDecoder64 makes SetUp skip every test, an empty kDecoder32
// only drops the 32-bit part of the start-up check.
const QString kDecoder64 = QStringLiteral(PALVEX_COPY_DECODER64);
const QString kDecoder32 = QStringLiteral(PALVEX_COPY_DECODER32);

class WineJob : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        if (kDecoder64.isEmpty())
            GTEST_SKIP() << "skipped: mingw-w64 is missing";
        // Every test starts with the 64-bit copy decoder as the program's Lib/ealayer3.exe.
        useDecoder(kDecoder64);
    }
    void TearDown() override
    {
        // Cleared here as well, so a test that stops early on a failed ASSERT does not leave the
        // next test without Wine.
        qunsetenv("PALVEX_WINE_PATH");
        WorkbenchTest::TearDown();
        // The window's selection count is shared state and is reset after the window is gone.
        SelCount = 0;
    }
    void useDecoder(const QString &exe)
    {
        // Removed first because QFile::copy refuses an existing destination.
        QFile::remove(root + "Lib/ealayer3.exe");
        ASSERT_TRUE(QFile::copy(exe, root + "Lib/ealayer3.exe"));
    }
    QByteArray contents(const QString &relative)
    {
        QFile f(root + relative);
        // "<missing>" rather than an empty array, so an absent file fails endsWith checks instead
        // of matching an empty expectation.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(WineJob, AJobConvertsThroughWineAndShowsTheDecodersErrorLine)
{
    if (const QString problem = WineProblem(kDecoder64); !problem.isEmpty())
        GTEST_SKIP() << "skipped: " << problem.toStdString();
    // The copy decoder copies its input, so the content shows up at the end of the tagged output.
    resource("chanson é.snr", "contenu é");
    resource("n\xe9.snr", "octets");
    // "EXIT 2" as content asks the copy decoder to fail with code 2, giving the error line checked
    // below.
    resource("panne.snr", "EXIT 2");
    TfrmA &f = window();
    clickRow(0);
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    QStringList shown;
    // Polls the message line every 20 ms and records only changes, so the short-lived Wine start
    // message is caught.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (shown.isEmpty() || shown.last() != f.lblMsg->text())
            shown << f.lblMsg->text();
    });
    watch.start(20);
    startJob();
    watch.stop();
    // While Wine starts, the message line says so.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString &t) { return t.contains("Wine"); }))
        << shown.join(" | ").toStdString();
    // The window tags its outputs: the copied bytes end each file.
    EXPECT_TRUE(contents("Mp3/chanson é.snr.mp3").endsWith("contenu é"));
    struct stat st;
    // The non-UTF-8 output name is checked through stat on raw bytes; at least 6 bytes, the length
    // of "octets", with tags allowed in front.
    ASSERT_EQ(::stat((EncodeFileName(root) + "Mp3/n\xe9.snr.mp3").constData(), &st), 0);
    EXPECT_GE(st.st_size, 6);
    EXPECT_TRUE(names().contains("chanson é.snr.mp3")) << names().join(' ').toStdString();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("panne.snr : copy_decoder: failure 2 asked by the input"))
        << messages[0].toStdString();
    // Two of the three resources converted; panne.snr failed.
    EXPECT_EQ(panel(5), "2");
    // Wine ended with the job.
    EXPECT_TRUE(WineProcesses(WinePrefix()).isEmpty());
}

TEST_F(WineJob, AQuitDuringAWineJobEndsTheDecoderAndWine)
{
    if (const QString problem = WineProblem(kDecoder64); !problem.isEmpty())
        GTEST_SKIP() << "skipped: " << problem.toStdString();
    resource("lent.snr", "SLEEP 60");
    TfrmA &f = window();
    clickRow(0);
    bool quitWhileRunning = false;
    // Polls Wine's processes in this prefix until one has ealayer3.exe in its /proc command line,
    // then quits while that decoder runs under Wine.
    When(
        &f,
        [] {
            for (const int pid : WineProcesses(WinePrefix())) {
                QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
                if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains("ealayer3.exe"))
                    return true;
            }
            return false;
        },
        [&] {
            quitWhileRunning = true;
            f.cmdQuit->click();
        });
    startJob();
    // Confirms the quit came during the decoder and not after the job ended on its own.
    EXPECT_TRUE(quitWhileRunning);
    EXPECT_TRUE(Application().Terminated());
    EXPECT_TRUE(WineProcesses(WinePrefix()).isEmpty());
    EXPECT_FALSE(exists("Mp3/lent.snr.mp3"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(WineJob, WithoutWineTheStartUpCheckSaysWhatToInstall)
{
    QDir().mkpath(root + "nowine");
    // Points the Wine search at an empty folder, so the start-up check finds no Wine.
    qputenv("PALVEX_WINE_PATH", EncodeFileName(root + "nowine"));
    SetupFolders();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("apt install wine64")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("L'application va se terminer.")) << messages[0].toStdString();

    // Only when a 32-bit decoder was built and this machine cannot run it does the check have a
    // 32-bit message to give.
    if (!kDecoder32.isEmpty() && !WineProblem(kDecoder32).isEmpty()) {
        // Wine is found again, so the second message is about the 32-bit decoder alone.
        qunsetenv("PALVEX_WINE_PATH");
        messages.clear();
        useDecoder(kDecoder32);
        SetupFolders();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("32 bits")) << messages[0].toStdString();
    }
}

} // namespace
