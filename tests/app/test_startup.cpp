/*
 * Tests the start-up path. It covers the GroupDigits and PumpDelay helpers, SetupFolders' checks
 * of Lib and its creation of the output folders, the message boxes those checks raise, and the
 * choice between the user's own decoder folder and the program's Lib. It also covers the splash
 * window TfrmSp and the ways it ends. Building a TfrmSp runs SetupFolders, so splash tests prepare
 * Lib before constructing it. A failed prerequisite is recorded as messages plus a termination on
 * Application() instead of ending the process, so tests can reset and check again.
 */
#include "AdvButton.h"
#include "AnimatedPicture.h"
#include "AppFixture.h"
#include "FileNames.h"
#include "MediaPlayer.h"
#include "TempTree.h"
#include "Timer.h"
#include "Wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

TEST(GroupDigits, InsertsASeparatorEveryThreeDigitsFromTheRight)
{
    // The cases sit on the boundaries: 999 and 1000 around the first separator, 100000 where the
    // leading group is full, and the largest quint32.
    const struct {
        quint32 value;
        const char *text;
    } cases[] = { { 0, "0" }, { 7, "7" }, { 999, "999" }, { 1000, "1 000" }, { 12345, "12 345" },
        { 100000, "100 000" }, { 1234567, "1 234 567" }, { 4294967295u, "4 294 967 295" } };
    for (const auto &c : cases)
        EXPECT_EQ(GroupDigits(c.value, QLatin1Char(' ')), QString::fromLatin1(c.text)) << c.value;
    // The separator is a parameter: any character given is inserted in the same places.
    EXPECT_EQ(GroupDigits(1234, QLatin1Char('.')), QStringLiteral("1.234"));
}

TEST(PumpDelay, ZeroProcessesTheQueueOnce)
{
    // Even with a zero delay, PumpDelay must run the pending zero-delay timers once.
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    PumpDelay(0);
    EXPECT_TRUE(ran);
}

// These texts are compared exactly, and in order, with the recorded messages.
const QString kLibMissing = QStringLiteral("Dossier \"Lib\" non trouvé. L'application va se terminer.");
const QString kDecoderMissing
    = QStringLiteral("Fichier \"ealayer3.exe\" non trouvé. L'application va se terminer.");
const QString kLibraryMissing
    = QStringLiteral("Fichier \"libmpg123.dll\" non trouvé. L'application va se terminer.");

using FolderSetup = AppFolderTest;

TEST_F(FolderSetup, CompleteLibCreatesTheOutputFoldersSilently)
{
    makeCompleteLib();
    SetupFolders();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(Application().Terminated());
    EXPECT_TRUE(isDir("PalvexRES") && isDir("Mp3") && isDir("Wave"));
    // Each path global ends in '/' so that file names can be appended directly.
    EXPECT_EQ(AppPath, root);
    EXPECT_EQ(LibPath, root + "Lib/");
    EXPECT_EQ(ResPath, root + "PalvexRES/");
    EXPECT_EQ(Mp3Path, root + "Mp3/");
    EXPECT_EQ(WavePath, root + "Wave/");
}

TEST_F(FolderSetup, MissingLibGivesThreeMessagesInOrderAndStillCreatesTheFolders)
{
    SetupFolders();
    // Each missing prerequisite is reported, and the check does not stop at the first failure. The
    // Lib message comes before the messages for the two files inside it.
    EXPECT_EQ(messages, (QStringList { kLibMissing, kDecoderMissing, kLibraryMissing }));
    EXPECT_TRUE(Application().Terminated());
    EXPECT_TRUE(isDir("PalvexRES") && isDir("Mp3") && isDir("Wave"));
}

TEST_F(FolderSetup, EachMissingPrerequisiteHasItsOwnMessage)
{
    touch("Lib/ealayer3.exe");
    SetupFolders();
    EXPECT_EQ(messages, QStringList { kLibraryMissing });
    EXPECT_TRUE(Application().Terminated());

    // Messages and termination are cleared so that the second SetupFolders is judged on its own. A
    // Lib holding no files gives two messages but no Lib message.
    messages.clear();
    Application().ResetTermination();
    QFile::remove(root + "Lib/ealayer3.exe");
    SetupFolders(); // a Lib folder holding neither file
    EXPECT_EQ(messages, (QStringList { kDecoderMissing, kLibraryMissing }));
}

TEST_F(FolderSetup, LinksCountAsPresentAndAFileWhereAFolderBelongsDoesNot)
{
    QDir().mkpath(tmp.path() + "/realLib");
    // A linked Lib folder and a linked library both count as present. The plain file named Mp3
    // makes the folder's creation fail, and that failure is silent.
    ASSERT_TRUE(QFile::link(tmp.path() + "/realLib", root + "Lib"));
    touch("Lib/ealayer3.exe");
    ASSERT_TRUE(QFile::link(root + "Lib/ealayer3.exe", root + "Lib/libmpg123.dll"));
    touch("Mp3"); // a plain file named like the folder
    SetupFolders();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(isDir("Mp3")); // its creation fails; that is not reported at start
}

namespace
{
// Plays the user in front of real message boxes: reads each one for a while, then presses its OK button.
class MessageReader : public QObject
{
public:
    MessageReader(int readingMs, std::function<void()> afterFirst)
        : fReadingMs(readingMs)
        , fAfterFirst(std::move(afterFirst))
    {
        // The reader checks the screen every 10 ms from the nested loop each box runs.
        connect(&fPoll, &QTimer::timeout, this, [this] { poll(); });
        fPoll.start(10);
    }
    QStringList read; // texts of the boxes, in order of appearance
    QStringList acknowledged; // texts still on screen after the reading time, then acknowledged
    QStringList vanished; // texts of boxes that went away by themselves

private:
    void poll()
    {
        // A text still pending that was never pressed, whose box is gone or hidden, means the box
        // closed by itself. The QPointer is null once the box has been deleted.
        if (fText.size() && !fPressed && (!fBox || !fBox->isVisible())) {
            vanished << fText;
            fText.clear();
        }
        // Only message boxes are handled. Any other modal widget leaves the reader's state
        // unchanged.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box != fBox) {
            fBox = box;
            fText = box->text();
            fPressed = false;
            read << fText;
            fShownFor.start();
        }
        // After the reading time, OK is clicked once per box. std::exchange empties fAfterFirst,
        // so its action runs only after the first box.
        if (fBox && !fPressed && fShownFor.elapsed() >= fReadingMs) {
            fPressed = true;
            acknowledged << fText;
            fBox->button(QMessageBox::Ok)->click();
            if (auto after = std::exchange(fAfterFirst, nullptr))
                after();
        }
    }

    int fReadingMs;
    std::function<void()> fAfterFirst;
    QTimer fPoll;
    // A QPointer, so a deleted box is seen as null instead of being touched.
    QPointer<QMessageBox> fBox;
    QString fText;
    bool fPressed = false;
    QElapsedTimer fShownFor;
};

// Qt's loops stay told to quit until the application's own loop has run once more.
struct LoopsQuitGuard {
    ~LoopsQuitGuard()
    {
        // The zero-delay exit is queued before exec, so the loop quits as soon as it has started.
        // Running it once clears the quit request the case left behind.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};
}

TEST_F(FolderSetup, EachStartUpMessageStaysOnScreenUntilAcknowledged)
{
    SetMessageRecorder(nullptr); // real boxes
    Application().Initialize();
    const struct {
        const char *name;
        bool loopsToldToQuit;
    } cases[] = {
        { "termination recorded", false },
        // A quit addressed to Qt's event loops (the platform's own way to end a program) ends every modal
        // loop at once and every later one as soon as it starts.
        { "event loops told to quit as well", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Application().ResetTermination();
        // restore is declared before user, so at the end of an iteration the reader is destroyed
        // first, and only then does the guard run its loop. It is emplaced only in the second
        // case.
        std::optional<LoopsQuitGuard> restore;
        MessageReader user(500, [&] {
            if (c.loopsToldToQuit) {
                restore.emplace();
                QCoreApplication::exit(0);
            }
        });
        // SetupFolders blocks inside each box until the reader presses OK.
        SetupFolders();
        const QStringList due { kLibMissing, kDecoderMissing, kLibraryMissing };
        // Joined with newlines so that a failure shows the whole sequence of texts.
        EXPECT_EQ(user.read.join('\n').toStdString(), due.join('\n').toStdString());
        EXPECT_EQ(user.acknowledged, user.read);
        // Even when the loops are told to quit, no box may close before the user acknowledges it.
        EXPECT_TRUE(user.vanished.isEmpty()) << user.vanished.join('\n').toStdString();
        EXPECT_TRUE(Application().Terminated());
    }
}

TEST_F(FolderSetup, FoldersAreFoundAndCreatedByTheExactBytesOfTheirNames)
{
    // A folder name that is not UTF-8: the name the program holds stands for these bytes alone.
    const QByteArray base = EncodeFileName(tmp.path()) + "/Palvex \xE9t\xE9/";
    ASSERT_EQ(::mkdir(base.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((base + "Lib").constData(), 0755), 0);
    for (const char *file : { "Lib/ealayer3.exe", "Lib/libmpg123.dll" }) {
        const int fd = ::open((base + file).constData(), O_WRONLY | O_CREAT, 0755);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // QTemporaryDir cannot name what lies below this folder when it cleans up.
    struct RemoveTree {
        QByteArray path;
        ~RemoveTree() { testtree::RemoveTree(path); }
    } cleanup { base };

    // The program is given the decoded name, and SetupFolders must encode it back to the same
    // bytes to find Lib.
    SetExeFolder(DecodeFileName(base));
    SetupFolders();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    for (const char *sub : { "PalvexRES", "Mp3", "Wave" }) {
        struct stat st;
        EXPECT_TRUE(::stat((base + sub).constData(), &st) == 0 && S_ISDIR(st.st_mode)) << sub;
    }
    // Encoding the derived Mp3Path returns exactly the original bytes followed by "Mp3/".
    EXPECT_EQ(EncodeFileName(Mp3Path), base + "Mp3/");
}

// The user's own decoder folder, when it holds a decoder, is what the start-up checks and the conversion
// use; the tunes stay in the program's Lib/.
TEST_F(FolderSetup, TheUsersOwnDecoderFolderComesBeforeTheProgramsLib)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is pointed into the temporary folder, so the user's decoder folder lies under
    // tmp. The previous value is put back at the end.
    qputenv("XDG_DATA_HOME", EncodeFileName(tmp.path() + QStringLiteral("/data")));
    const QString user = tmp.path() + QStringLiteral("/data/palvex-audio-tools/Lib/");
    auto put = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    const struct {
        const char *name;
        // In userLib, "" makes only the empty folder, a trailing '/' makes a folder with that
        // name, and a trailing '@' makes a link with that name to a file that is never created.
        QStringList programLib, userLib; // files in each
        QString decoderPath;
        QStringList said;
    } cases[] = {
        { "no user folder", { "ealayer3.exe", "libmpg123.dll" }, {}, root + "Lib/", {} },
        { "an empty user folder", { "ealayer3.exe", "libmpg123.dll" }, { "" }, root + "Lib/", {} },
        { "a complete user folder", { "jingle.mp3" }, { "ealayer3.exe", "libmpg123.dll" }, user, {} },
        { "a user decoder without its library", { "ealayer3.exe", "libmpg123.dll" }, { "ealayer3.exe" }, user,
            { QStringLiteral("Fichier \"libmpg123.dll\" non trouvé. L'application va se terminer.") } },
        // A broken one of the user's is said, not passed over for the program's ("@": a link to nothing).
        { "a user decoder that is a folder", { "ealayer3.exe", "libmpg123.dll" }, { "ealayer3.exe/" }, root + "Lib/",
            { "Fichier \"ealayer3.exe\" inutilisable : " + user
                + "ealayer3.exe (c'est un dossier) L'application va se terminer." } },
        { "a user decoder that leads nowhere", { "ealayer3.exe", "libmpg123.dll" }, { "ealayer3.exe@" },
            root + "Lib/",
            { "Fichier \"ealayer3.exe\" inutilisable : " + user
                + "ealayer3.exe (lien qui ne mène à aucun fichier) L'application va se terminer." } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are rebuilt from nothing, so no case sees what the previous case left.
        QDir(root + "Lib").removeRecursively();
        QDir(tmp.path() + QStringLiteral("/data")).removeRecursively();
        QDir().mkpath(root + "Lib");
        for (const QString &f : c.programLib)
            put(root + "Lib/" + f);
        for (const QString &f : c.userLib) {
            QDir().mkpath(user);
            if (f.endsWith('/'))
                QDir().mkpath(user + f);
            else if (f.endsWith('@'))
                QFile::link(user + "nowhere", user + f.chopped(1));
            else if (!f.isEmpty())
                put(user + f);
        }
        messages.clear();
        Application().ResetTermination();
        SetupFolders();
        // LibPath always stays the program's Lib, where the tunes live; only DecoderPath moves. In
        // the third case the program's Lib holds just the jingle, and no message is given because
        // the decoder is found in the user's folder.
        EXPECT_EQ(LibPath, root + "Lib/");
        EXPECT_EQ(DecoderPath, c.decoderPath);
        EXPECT_EQ(messages, c.said);
    }
    qputenv("XDG_DATA_HOME", saved);
}

using SplashWindow = AppFolderTest;

TEST_F(SplashWindow, CreationRunsTheFolderSetupAndShowsTheControls)
{
    makeCompleteLib();
    // Constructing the splash runs the folder setup, so Wave already exists before the splash is
    // shown.
    TfrmSp splash;
    EXPECT_TRUE(isDir("Wave"));
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Palvex Audio Converter v1.0"));
    EXPECT_EQ(splash.size(), QSize(420, 382));
    EXPECT_EQ(splash.cmdStart->text(), QStringLiteral("Start"));
    EXPECT_EQ(splash.cmdStart->geometry(), QRect(178, 353, 64, 24));
    EXPECT_FALSE(splash.MPlayer->isVisibleTo(&splash));
    EXPECT_FALSE(splash.MPlayer->isEnabled());
    EXPECT_EQ(splash.TimerS->Interval(), 1500u);
    EXPECT_FALSE(splash.TimerS->Enabled());
    EXPECT_EQ(splash.ImgDj->FrameCount(), 6);
    EXPECT_EQ(splash.Imgb1->FrameCount(), 150);
    EXPECT_EQ(splash.Imgg1->FrameCount(), 136);
}

TEST_F(SplashWindow, EndsByEscapeStartOrTheTimerAfterItsTime)
{
    makeCompleteLib();
    TfrmSp splash;
    splash.show(); // no jingle here: still pictures, start time recorded
    EXPECT_FALSE(splash.ImgDj->Animate());

    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // Any key other than Escape leaves the splash waiting.
    QCoreApplication::sendEvent(&splash, &other);
    EXPECT_FALSE(SplashDone);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&splash, &esc);
    EXPECT_TRUE(SplashDone);

    SplashDone = false;
    splash.cmdStart->click();
    EXPECT_TRUE(SplashDone);

    SplashDone = false;
    // shownAt + 16660 wraps to 12564. Only an elapsed time taken modulo 2^32 gives 16660, which
    // reaches the limit, while 16659 does not.
    const quint32 shownAt = 0xFFFFF000u; // the limit is reached across the counter's wrap
    SplashStart = shownAt;
    SetTickSource([&] { return quint32(shownAt + 16659u); });
    splash.TimerS->Tick();
    EXPECT_FALSE(SplashDone);
    SetTickSource([&] { return quint32(shownAt + 16660u); });
    splash.TimerS->Tick();
    EXPECT_TRUE(SplashDone);
}

TEST_F(SplashWindow, CloseWaitsRespondingUntilDismissedThenHides)
{
    makeCompleteLib();
    TfrmSp splash;
    splash.show();
    bool tickedDuringWait = false;
    // The timer fires 30 ms into close's wait. It sees that TimerS is still running there, and its
    // Escape ends the wait.
    QTimer::singleShot(30, [&] {
        tickedDuringWait = splash.TimerS->Enabled();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&splash, &esc);
    });
    splash.close();
    EXPECT_TRUE(SplashDone);
    EXPECT_TRUE(tickedDuringWait);
    EXPECT_FALSE(splash.isVisible());
}

TEST_F(SplashWindow, AFailedPrerequisiteStillWaitsTheFullTimeBeforeTheProgramEnds)
{
    TfrmSp splash; // no Lib at all
    EXPECT_EQ(messages.size(), 3);
    EXPECT_TRUE(Application().Terminated());
    // A fake clock that only the tick handler below advances.
    quint32 now = 1000;
    SetTickSource([&] { return now; });
    splash.show();
    EXPECT_EQ(SplashStart, 1000u);
    // Timer ticks before the limit keep the splash; the one after it ends the wait.
    int ticks = 0;
    // Each tick moves the clock forward by the real interval of 1500 before running the splash's
    // own handler, so the tick count measures the wait. An interval of 1 ms keeps the test fast.
    splash.TimerS->OnTimer = [&](QObject *) {
        now += 1500;
        ++ticks;
        splash.TimerSTimer();
    };
    splash.TimerS->SetInterval(1);
    splash.close();
    EXPECT_EQ(ticks, 12); // 12 * 1500 = 18000 >= 16660 > 11 * 1500
}

TEST_F(SplashWindow, PlaysTheJingleWithMovingPicturesWhenItIsThere)
{
    const QString jingle = QStringLiteral(PALVEX_STAGE_DIR "/Lib/jingle.mp3");
    if (!QFile::exists(jingle))
        GTEST_SKIP() << "no staged jingle";
    makeCompleteLib();
    ASSERT_TRUE(QFile::copy(jingle, root + "Lib/jingle.mp3"));
    TfrmSp splash;
    splash.show();
    EXPECT_TRUE(splash.MPlayer->IsOpen());
    EXPECT_TRUE(splash.ImgDj->Animate() && splash.Imgb1->Animate() && splash.Imgg1->Animate());
    // Each picture has its own speed, checked exactly.
    EXPECT_EQ(splash.ImgDj->AnimationSpeed(), 110);
    EXPECT_EQ(splash.Imgb1->AnimationSpeed(), 150);
    EXPECT_EQ(splash.Imgg1->AnimationSpeed(), 120);
    // Waits until the jingle is really playing, so the test ends with the player running.
    ProcessMessagesUntil([&] { return splash.MPlayer->Mode() == mpPlaying; });
}

TEST_F(SplashWindow, AJingleThatCannotBeOpenedIsReportedAndEndsTheSplashAtTheFirstTick)
{
    makeCompleteLib();
    touch("Lib/jingle.mp3", "not audio at all");
    QStringList errors;
    // The failed open must be reported exactly once, through OnException.
    Application().OnException = [&](const QString &t) { errors << t; };
    TfrmSp splash;
    splash.show();
    Application().OnException = nullptr;
    EXPECT_EQ(errors.size(), 1);
    // SplashStart stays 0 instead of being set to the show time, and the first tick then ends the
    // splash.
    EXPECT_EQ(SplashStart, 0u);
    splash.TimerS->Tick();
    EXPECT_TRUE(SplashDone);
}

TEST_F(SplashWindow, StartingAndLeavingItFiftyTimesWhileTheJinglePlaysIsSafe)
{
    // Tearing down a player whose pipeline still runs once crashed the program at start-up.
    const QString jingle = QStringLiteral(PALVEX_STAGE_DIR "/Lib/jingle.mp3");
    if (!QFile::exists(jingle))
        GTEST_SKIP() << "no staged jingle";
    makeCompleteLib();
    ASSERT_TRUE(QFile::copy(jingle, root + "Lib/jingle.mp3"));
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        SplashDone = false;
        auto splash = std::make_unique<TfrmSp>();
        splash->show();
        ASSERT_TRUE(splash->MPlayer->IsOpen());
        ProcessMessagesUntil([&] { return splash->MPlayer->Mode() == mpPlaying; });
        // Left at different moments of the sound, as a user's click comes.
        PumpDelay(quint32(round % 5) * 15);
        // The click is queued before close, so it arrives inside close's wait. With the button as
        // context object, the queued call is dropped if the button is destroyed first.
        QTimer::singleShot(0, splash->cmdStart, [&] { splash->cmdStart->click(); });
        splash->close();
        EXPECT_TRUE(SplashDone);
        // The player is still playing when the splash is destroyed by reset, and that is the
        // condition this test repeats fifty times.
        EXPECT_EQ(splash->MPlayer->Mode(), mpPlaying);
        splash.reset();
    }
}
