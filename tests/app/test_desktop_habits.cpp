// What a desktop user expects of the windows besides their described behaviour: the program ends when its
// window is destroyed by another program, a quit is not held up by a pause meant for the eyes, keys of
// the secondary windows and the main menu, full names under the pointer, readable greyed text.
#include "Graphics.h"
#include "WorkbenchFixture.h"
#include "kAbout.h"
#include "kHelp.h"
#include "kscrolling.h"

#include <QAbstractEventDispatcher>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <csignal>
#include <xcb/xcb.h>

namespace
{

// What the X connection hands Qt when another client destroys the window (xdotool windowclose).
void DestroyNativeWindow(quintptr id)
{
    xcb_destroy_notify_event_t event {};
    event.response_type = XCB_DESTROY_NOTIFY;
    event.event = xcb_window_t(id);
    event.window = xcb_window_t(id);
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
}

class DesktopHabits : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        for (const char *tune : { "jingle.mp3", "about.mp3" })
            QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Lib/") + tune, root + "Lib/" + tune);
        // A check that fails before the window is closed would leave a modal loop running for ever.
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "a secondary window was still open after 20 s";
            if (frmAb)
                frmAb->Close();
            if (frmH)
                frmH->Close();
        });
        watchdog.start(20000);
    }
    void TearDown() override
    {
        WorkbenchTest::TearDown();
        // The window's shared state lives for the whole run; the next test starts from the program's start.
        SelCount = 0;
        IsPlaying = false;
        StopAsked = false;
    }

    // A decoder that leaves a partial output, notes its process id, then hangs.
    void hangingDecoder()
    {
        decoder(QStringLiteral("echo $$ > '%1decoder.pid'\nprintf partial > \"$4\"\nexec sleep 30\n")
                    .arg(QString::fromUtf8(EncodeFileName(root))));
    }
    pid_t decoderPid()
    {
        QFile f(root + "decoder.pid");
        return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toInt()) : 0;
    }

    QTimer watchdog;
};

} // namespace

// ---- The main window destroyed by another program

TEST_F(DesktopHabits, TheMainWindowDestroyedFromOutsideIsAQuitWhateverRuns)
{
    resource("r.snr");
    TfrmA &f = window();
    ASSERT_NE(f.internalWinId(), 0u);

    // Another window's end is no concern of the main window.
    DestroyNativeWindow(f.internalWinId() + 1000);
    platformtest::serveFor(30);
    EXPECT_FALSE(Application().Terminated());

    SCOPED_TRACE("idle");
    DestroyNativeWindow(f.internalWinId());
    ASSERT_TRUE(platformtest::serveUntil([] { return Application().Terminated(); }, 2000));
    // The main loop then ends at once.
    Application().Run();
}

TEST_F(DesktopHabits, TheWindowLostDuringAJobEndsTheDecoderAndLeavesNothingPartial)
{
    resource("r.snr");
    hangingDecoder();
    TfrmA &f = window();
    click(QStringLiteral("r.snr"));
    When(
        &f, [this] { return decoderPid() != 0 && exists("Mp3/r.snr.mp3"); },
        [&f] { DestroyNativeWindow(f.internalWinId()); });
    window().cmdStart->click(); // returns once the job has ended
    EXPECT_TRUE(Application().Terminated());
    const pid_t pid = decoderPid();
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "the decoder still runs";
    EXPECT_FALSE(exists("Mp3/r.snr.mp3"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(DesktopHabits, TheWindowLostDuringATuneOrWithASecondaryWindowOpenEndsThoseToo)
{
    resource("r.snr");
    TfrmA &f = window();
    const struct {
        const char *name;
        QAction *item;
        std::function<bool()> ready;
    } cases[] = {
        { "jingle", f.mnuJingle, [] { return IsPlaying; } },
        { "About", f.mnuAbout1, [] { return frmAb && frmAb->isVisible(); } },
        { "Help", f.mnuHowTo, [] { return frmH && frmH->isVisible(); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Application().ResetTermination();
        When(&f, c.ready, [&f] { DestroyNativeWindow(f.internalWinId()); });
        c.item->trigger(); // returns once the tune has stopped or the window has closed
        EXPECT_TRUE(Application().Terminated());
        EXPECT_FALSE(IsPlaying);
        EXPECT_EQ(frmAb, nullptr);
        EXPECT_EQ(frmH, nullptr);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// ---- A quit is not held up by a pause meant for the eyes

namespace
{
// The clock runs until a quit is requested and then stands still: any wait still counting its time
// after the quit could only end when the safety net, seconds later, lets the clock run again.
struct ClockStoppedByQuit {
    QElapsedTimer real;
    bool stopped = false;
    quint32 stoppedAt = 0;
    bool released = false;
    QTimer safety;

    ClockStoppedByQuit()
    {
        real.start();
        SetTickSource([this] {
            const quint32 now = quint32(real.elapsed()) + 1000;
            if (released)
                return now + 100000;
            if (Application().Terminated()) {
                if (!stopped)
                    stoppedAt = now;
                stopped = true;
                return stoppedAt;
            }
            return now;
        });
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [this] { released = true; });
        safety.start(5000);
    }
    ~ClockStoppedByQuit() { SetTickSource(nullptr); }
};
} // namespace

TEST_F(DesktopHabits, AQuitRightAfterAFailureBoxEndsTheJobAtOnce)
{
    resource("r.snr");
    decoder(QStringLiteral("echo 'cannot decode' >&2\nexit 1\n"));
    TfrmA &f = window();
    click(QStringLiteral("r.snr"));
    ClockStoppedByQuit clock;
    // The user acknowledges the failure box and clicks Quitter while the red message is held.
    SetMessageRecorder([&](const QString &text) {
        messages << text;
        QTimer::singleShot(20, &f, [&f] { f.cmdQuit->click(); });
    });
    f.cmdStart->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(Application().Terminated());
    EXPECT_FALSE(clock.released) << "a wait went on counting its time after the quit";
}

TEST_F(DesktopHabits, AQuitWhileAConvertedFilePlaysDuringTheEndMessageEndsTheJobAtOnce)
{
    resource("r.snr");
    decoder(
        QStringLiteral("cp '%1' \"$4\"\n").arg(QString::fromUtf8(EncodeFileName(root + "Lib/about.mp3"))));
    TfrmA &f = window();
    click(QStringLiteral("r.snr"));
    ClockStoppedByQuit clock;
    When(
        &f, [&f] { return f.lblMsg->text() == QStringLiteral("Job terminé sans erreur."); },
        [this, &f] {
            click(QStringLiteral("r.snr.mp3"));
            QTimer::singleShot(50, &f, [&f] { f.cmdQuit->click(); });
        });
    f.cmdStart->click();
    EXPECT_TRUE(IsPlaying);
    EXPECT_TRUE(Application().Terminated());
    EXPECT_FALSE(clock.released) << "a wait went on counting its time after the quit";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// ---- Keys

TEST_F(DesktopHabits, InAboutAndHelpThePlainAcceleratorAndEscapePressOk)
{
    TfrmA &f = window();
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        const char *text;
    } keys[] = {
        { "o", Qt::Key_O, Qt::NoModifier, "o" },
        { "O", Qt::Key_O, Qt::ShiftModifier, "O" },
        { "Escape", Qt::Key_Escape, Qt::NoModifier, "" },
    };
    for (const auto &k : keys) {
        for (bool about : { true, false }) {
            SCOPED_TRACE(std::string(k.name) + (about ? " in About" : " in Help"));
            bool stillOpenAfterOtherKey = false;
            bool scrollingWhenOk = false;
            // The keys go where the keyboard is: to OK, which has the focus once the window is up.
            When(
                &f,
                [about] {
                    QWidget *ok = about ? (frmAb ? frmAb->cmdOk : nullptr) : (frmH ? frmH->cmdOk : nullptr);
                    return ok && ok->isVisible() && ok->window()->focusWidget() == ok;
                },
                [&, about] {
                    TModalForm *form = about ? static_cast<TModalForm *>(frmAb) : frmH;
                    QPushButton *ok = about ? frmAb->cmdOk : frmH->cmdOk;
                    // A letter that is no accelerator does nothing.
                    key(ok, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                    stillOpenAfterOtherKey = form->isVisible() && form->ModalResult() == mrNone;
                    if (about)
                        scrollingWhenOk = frmAb->kScroll->Animate();
                    key(ok, k.key, k.mods, QString::fromUtf8(k.text));
                });
            if (about)
                f.mnuAbout1->trigger();
            else
                f.mnuHowTo->trigger();
            // The modal call returned: the key closed the window, as OK does.
            EXPECT_TRUE(stillOpenAfterOtherKey);
            EXPECT_EQ(frmAb, nullptr);
            EXPECT_EQ(frmH, nullptr);
            if (about) {
                EXPECT_TRUE(scrollingWhenOk);
            }
        }
    }
}

TEST_F(DesktopHabits, CtrlQQuitsFromTheMainWindowAndTheMenuShowsIt)
{
    resource("r.snr");
    TfrmA &f = window();
    EXPECT_EQ(f.mnuQuit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    f.activateWindow();
    ASSERT_TRUE(platformtest::serveUntil([&] { return QApplication::activeWindow() == &f; }, 2000));
    f.LsbV->setFocus();
    key(f.LsbV, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("\x11"));
    EXPECT_TRUE(Application().Terminated());
    EXPECT_TRUE(f.isVisible()); // it ends only back in the main loop, as by "&Quitter"
}

// ---- Names and colours

TEST_F(DesktopHabits, AnItemsTooltipIsItsWholePath)
{
    const QByteArray longName = "a_very_long_resource_name_exported_from_the_game_with_all_its_words_"
                                "and_numbers_0123456789_that_no_row_can_hold.snr";
    resource(longName);
    resource("short.snr");
    TfrmA &f = window();
    platformtest::serveFor(30);
    const int longRow = row(QString::fromUtf8(longName));
    const auto tip = [&](int r) { return f.LsbV->model()->index(r, 0).data(Qt::ToolTipRole).toString(); };
    ASSERT_GT(f.LsbV->fontMetrics().horizontalAdvance(f.LsbV->Text(longRow)), f.LsbV->viewport()->width());
    // A path longer than a tooltip's line is wrapped; nothing of it is lost.
    EXPECT_EQ(tip(longRow).remove(QLatin1Char('\n')), ResPath + QString::fromUtf8(longName));
    EXPECT_EQ(tip(row(QStringLiteral("short.snr"))), ResPath + QStringLiteral("short.snr"));

    // Under the pointer the user reads the whole path, the name the row cuts off included.
    const QPoint at = f.LsbV->visualItemRect(longRow).center();
    QHelpEvent help(QEvent::ToolTip, at, f.LsbV->viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.LsbV->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().remove(QLatin1Char('\n')), ResPath + QString::fromUtf8(longName));
    QToolTip::hideText();

    // Once converted, the item shows its output's name and tells where the output is.
    click(QString::fromUtf8(longName));
    f.cmdStart->click();
    const QString converted = OutputBaseName(QString::fromUtf8(longName)) + ".mp3";
    EXPECT_EQ(f.LsbV->Text(longRow), converted);
    EXPECT_EQ(tip(longRow).remove(QLatin1Char('\n')), Mp3Path + converted);
}

TEST_F(DesktopHabits, AVeryLongNamesTooltipWrapsWithinTheScreen)
{
    // 244 characters, the longest a name of the game's exports reaches, without a space to break at.
    const QByteArray longName = QByteArray("ambience_").repeated(26) + "owls__.snr";
    ASSERT_EQ(longName.size(), 244);
    resource(longName);
    TfrmA &f = window();
    platformtest::serveFor(30);
    const QPoint at = f.LsbV->visualItemRect(row(QString::fromUtf8(longName))).center();
    QHelpEvent help(QEvent::ToolTip, at, f.LsbV->viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.LsbV->viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_GE(QToolTip::text().count(QLatin1Char('\n')), 1);
    EXPECT_EQ(QToolTip::text().remove(QLatin1Char('\n')), ResPath + QString::fromUtf8(longName));
    // What the user sees: the tip itself, within the screen's width.
    const QRect screen = f.screen()->availableGeometry();
    QWidget *tip = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    ASSERT_NE(tip, nullptr);
    EXPECT_LE(tip->width(), screen.width());
    QToolTip::hideText();
}

TEST_F(DesktopHabits, GreyedTextIsThePlatformsGreyAndReadableOnSilver)
{
    Application().Initialize();
    TfrmA &f = window(); // no resources: the output choice stays disabled
    ASSERT_FALSE(f.grbSnr->isEnabled());
    f.SetColor(ToQColor(clSilver));
    platformtest::serveFor(30);
    const QImage image = f.Client->grab().toImage();

    // The darkest pixel of the text in a region: the text's own colour, its antialiased edges lighter.
    auto darkest = [&](const QRect &region) {
        int best = 255;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                best = qMin(best, qGray(image.pixel(x, y)));
        return best;
    };
    const QRect group = f.grbSnr->geometry().translated(f.Panel3->pos());
    const QRect caption(group.left() + 8, group.top(), group.width() - 16, f.grbSnr->fontMetrics().height());
    const int labelLeft = 24; // past the round indicator
    QRect mp3 = f.rdbMp3->geometry().translated(group.topLeft());
    mp3.setLeft(mp3.left() + labelLeft);
    QRect wav = f.rdbWav->geometry().translated(group.topLeft());
    wav.setLeft(wav.left() + labelLeft);
    for (const auto &[name, region] : { std::pair { "caption", caption }, { "MP3", mp3 }, { "WAV", wav } }) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(darkest(region), 128, 12);
    }
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, role), QColor(128, 128, 128));
}
