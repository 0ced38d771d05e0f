/*
 * Checks the About and Help windows: captions, fixed sizes and frames, the credits that start
 * below their box and rise one pixel per timer tick while the tune plays, the stop of tune and
 * animation on OK or on a close event, the single message for a tune that cannot be opened, and
 * the Help link's hover look and the address it hands to the desktop. Modal windows are driven by
 * timers that poll until the window is visible. A watchdog closes them after 20 s so that a
 * failing check cannot hang the run. An application-wide event filter reports each Show and Hide
 * of an About window.
 */
#include "AnimatedPicture.h"
#include "AppFixture.h"
#include "MediaPlayer.h"
#include "Timer.h"
#include "Wait.h"
#include "kAbout.h"
#include "kGradient.h"
#include "kHelp.h"
#include "kLinkLabel.h"
#include "kSite.h"
#include "kscrolling.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <functional>
#include <memory>

namespace
{

// Stands in for the desktop's web browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL passed to handle, in the order received.
    QList<QUrl> Opened;
public slots:
    // Must stay a slot named "handle": setUrlHandler names it by string and calls it through the
    // meta-object system.
    void handle(const QUrl &url) { Opened << url; }
};

// Calls back on every Show and Hide of an About window, wherever it was created.
class AboutWatcher : public QObject
{
public:
    // Either callback may be empty; eventFilter checks before calling.
    std::function<void(TfrmAb *)> OnShow;
    std::function<void(TfrmAb *)> OnHide;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // qobject_cast yields null for any other object, so only About windows trigger the
        // callbacks.
        if (auto *w = qobject_cast<TfrmAb *>(watched)) {
            if (event->type() == QEvent::Show && OnShow)
                OnShow(w);
            else if (event->type() == QEvent::Hide && OnHide)
                OnHide(w);
        }
        // False lets every event go on to its target; the filter only observes.
        return false;
    }
};

const QColor Maroon(128, 0, 0);

// Pixels of the credits' text colour (antialiased edges included) in the given rows.
int TextPixels(const QImage &image, int top = 0, int bottom = -1)
{
    // A negative bottom means the image's last row, so the default -1 scans the whole height.
    if (bottom < 0)
        bottom = image.height();
    int n = 0;
    // Rows are clamped to the image, so a computed top that is negative or past the frame reads
    // nothing outside it.
    for (int y = qMax(top, 0); y < qMin(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The red tolerance catches antialiased edges: a pixel (150, 30, 30) counts, since 150
            // - 128 = 22 is below 40.
            if (qAbs(qRed(p) - Maroon.red()) < 40 && qGreen(p) < 100 && qBlue(p) < 100)
                ++n;
        }
    return n;
}

void PressKey(QWidget *w, int key)
{
    // sendEvent delivers synchronously, so the key's effects have happened when PressKey returns.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void ClickOn(QWidget *w)
{
    // The centre in widget coordinates; mapToGlobal supplies the screen position.
    const QPointF at(w->width() / 2, w->height() / 2);
    QMouseEvent press(
        QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Runs body once, as soon as the window about to be shown modally is on screen. Events are served
// before that too (the player's loading), so the timer keeps looking until then.
template <class Form> void WhenShown(Form *const &form, std::function<void()> body)
{
    // Parented to qApp, so the timer outlives the caller's frame while the modal loop runs.
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    // form is captured by reference: frmAb or frmH is still null at the call and is only set once
    // the window is created inside ShowAbout or ShowHelp.
    QObject::connect(poll, &QTimer::timeout, [poll, &form, body = std::move(body)] {
        // Keeps polling while the window does not exist yet or is not yet on screen.
        if (!form || !form->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        // Runs after stop, so a body that itself serves events (ProcessMessagesFor) does not
        // trigger it a second time.
        body();
    });
    poll->start();
}

class AboutWindow : public AppFolderTest
{
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        makeCompleteLib();
        SetupFolders();
        // Installed on qApp, so windows created inside ShowAbout are seen too.
        qApp->installEventFilter(&watcher);
        // A check that fails before pressing OK would leave the modal loop running for ever.
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "a window was still open after 20 s";
            // Closing whichever window is open ends its modal loop, so ShowAbout or ShowHelp
            // returns and the test can report.
            if (frmAb)
                frmAb->Close();
            if (frmH)
                frmH->Close();
        });
        watchdog.start(20000);
    }
    void TearDown() override
    {
        // Removed before the base TearDown, since watcher is a member destroyed with the fixture.
        qApp->removeEventFilter(&watcher);
        AppFolderTest::TearDown();
    }
    void installTune()
    {
        // Without this copy LibPath has no about.mp3, the case exercised by
        // ATuneThatCannotBeOpened.
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(PALVEX_SOURCE_DIR "/assets/tunes/about.mp3"), LibPath + "about.mp3"));
    }
    // The block starts one line below the box; the player's loading may already have let a few ticks
    // through, but none that bring text into the box.
    static void ExpectBelowTheBox(int pos, const TfrmAb *w)
    {
        const int h = QFontMetrics(w->font()).size(Qt::TextSingleLine, "A").height();
        EXPECT_LE(pos, w->kScroll->height() + h);
        EXPECT_GE(pos, w->kScroll->height());
    }

    AboutWatcher watcher;
    QTimer watchdog;
};

} // namespace

TEST_F(AboutWindow, WindowsHaveTheirExactCaptionsSizesAndFramesAndOkHasTheFocus)
{
    installTune();
    const struct {
        std::function<std::unique_ptr<TModalForm>()> make;
        const char *caption;
        QSize client;
    } cases[] = {
        { [] { return std::make_unique<TfrmAb>(nullptr); }, "A propos...", QSize(304, 134) },
        { [] { return std::make_unique<TfrmH>(nullptr); }, "Aide", QSize(304, 154) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        const auto w = c.make();
        w->show();
        ASSERT_NE(w->windowHandle(), nullptr);
        // What the window manager gets: no application name appended.
        EXPECT_EQ(w->windowHandle()->title(), QString::fromUtf8(c.caption));
        // Equal minimum and maximum sizes make the window unresizable.
        EXPECT_EQ(w->size(), c.client);
        EXPECT_EQ(w->minimumSize(), c.client);
        EXPECT_EQ(w->maximumSize(), c.client);
        const Qt::WindowFlags flags = w->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::Tool));
        // A tool window with no system menu, close or min/max buttons: OK is its only way out.
        EXPECT_FALSE(flags.testAnyFlags(
            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
        auto *ok = w->findChild<QPushButton *>("cmdOk");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
        EXPECT_EQ(w->focusWidget(), ok);
        w->close();
    }
    // Opening and closing either window records no message.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(AboutWindow, CreditsStartBelowTheBoxAndRiseWhileTheTunePlays)
{
    installTune();
    TfrmAb w(nullptr);
    ASSERT_EQ(w.kScroll->Credits().size(), 15);
    EXPECT_EQ(w.kScroll->Credits().first(), QStringLiteral("Palvex Audio Converter v1.0"));
    EXPECT_EQ(w.kScroll->Credits().at(4), SiteAddress);
    EXPECT_EQ(w.kScroll->Credits().at(6), QStringLiteral("Codec EALayer3   décodeur externe"));
    EXPECT_TRUE(w.kScroll->Credits().at(8).startsWith(QStringLiteral("Musique : ")));
    EXPECT_EQ(w.kScroll->size(), QSize(310, 96));
    EXPECT_EQ(w.kScroll->Interval(), 30u);
    EXPECT_EQ(w.kScroll->CreditsFontColor(), clMaroon);
    EXPECT_EQ(w.kScroll->BackgroundColor(), RGB(192, 220, 192));
    EXPECT_EQ(w.kGradient1->ColorBegin(), RGB(192, 220, 192));
    EXPECT_EQ(w.kGradient1->ColorEnd(), RGB(166, 202, 240));
    EXPECT_EQ(w.kGradient1->geometry(), w.rect());
    // The player works unseen: hidden and disabled, only its file set.
    EXPECT_TRUE(w.MPlayer->isHidden());
    EXPECT_FALSE(w.MPlayer->isEnabled());
    EXPECT_EQ(w.MPlayer->FileName(), LibPath + "about.mp3");

    w.show();
    EXPECT_TRUE(w.kScroll->Animate());
    EXPECT_TRUE(w.kScroll->Timer().Enabled());
    ExpectBelowTheBox(w.kScroll->ScrollPos(), &w);
    EXPECT_EQ(TextPixels(w.kScroll->FrameBuffer()), 0);
    EXPECT_EQ(w.MPlayer->Mode(), mpPlaying);

    const int start = w.kScroll->ScrollPos();
    // Calling TimerFired directly moves the credits one tick at a time without waiting on the
    // timer's interval.
    for (int i = 0; i < 40; ++i)
        w.kScroll->TimerFired(nullptr);
    EXPECT_EQ(w.kScroll->ScrollPos(), start - 40);
    // The first line has risen into the box: text only in its lower part.
    const QImage frame = w.kScroll->FrameBuffer();
    EXPECT_GT(TextPixels(frame, start - 40, frame.height()), 0);
    // If start were 100, the first line's top would sit at row 60, with text below it and none
    // above.
    EXPECT_EQ(TextPixels(frame, 0, start - 40), 0);
    w.close();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(AboutWindow, OkPaintsTheStaticLayoutThenClosesStoppingTheTuneAndASecondOpeningStartsAfresh)
{
    installTune();
    // Each field starts at the opposite of the expected value, so a callback that never runs fails
    // the checks instead of passing them.
    struct Seen {
        int textAtShow = -1;
        bool playingAtShow = false;
        bool modal = false;
        int staticTop = -1, aboveTop = -1;
        bool animateAtHide = true, openAtHide = true, timerAtHide = true;
        int textAtHide = 0;
    };
    QList<Seen> seen;
    // OnShow appends a fresh record, so the OnHide and WhenShown writes through seen.last() land
    // in the current opening.
    watcher.OnShow = [&](TfrmAb *w) {
        seen.append(Seen {});
        seen.last().textAtShow = TextPixels(w->kScroll->FrameBuffer());
        ExpectBelowTheBox(w->kScroll->ScrollPos(), w);
        seen.last().playingAtShow = w->MPlayer->Mode() == mpPlaying;
    };
    watcher.OnHide = [&](TfrmAb *w) {
        seen.last().animateAtHide = w->kScroll->Animate();
        seen.last().timerAtHide = w->kScroll->Timer().Enabled();
        seen.last().openAtHide = w->MPlayer->IsOpen();
        seen.last().textAtHide = TextPixels(w->kScroll->FrameBuffer());
    };
    // The first opening is closed with Return, the second with Space; each is a new ShowAbout.
    const int keys[] = { Qt::Key_Return, Qt::Key_Space };
    for (int key : keys) {
        WhenShown(frmAb, [&, key] {
            ASSERT_NE(frmAb, nullptr);
            seen.last().modal = frmAb->isVisible() && QApplication::activeModalWidget() == frmAb;
            // 60 ticks bring credits into the box, so painting the static layout is a visible
            // change.
            for (int i = 0; i < 60; ++i)
                frmAb->kScroll->TimerFired(nullptr);
            PressKey(frmAb->cmdOk, key);
            // The static layout is painted before the window goes: the top line starts 4 pixels down.
            const int h = QFontMetrics(frmAb->kScroll->CreditsFont()).height();
            // Rows 1 to 3 must be blank and rows 4 to 4 + h hold text, proving the static layout
            // was painted.
            seen.last().aboveTop = TextPixels(frmAb->kScroll->FrameBuffer(), 1, 4);
            seen.last().staticTop = TextPixels(frmAb->kScroll->FrameBuffer(), 4, 4 + h);
        });
        // Blocks in the modal loop until OK; afterwards frmAb is null again.
        ShowAbout(nullptr);
        EXPECT_EQ(frmAb, nullptr);
    }

    ASSERT_EQ(seen.size(), 2);
    for (const Seen &s : seen) {
        EXPECT_EQ(s.textAtShow, 0);
        EXPECT_TRUE(s.playingAtShow);
        EXPECT_TRUE(s.modal);
        EXPECT_EQ(s.aboveTop, 0);
        EXPECT_GT(s.staticTop, 0);
        EXPECT_FALSE(s.animateAtHide);
        EXPECT_FALSE(s.timerAtHide);
        EXPECT_FALSE(s.openAtHide);
        EXPECT_GT(s.textAtHide, 0);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(AboutWindow, AClosingByTheWindowManagerStopsTheTuneAtOnce)
{
    installTune();
    TfrmAb w(nullptr);
    w.show();
    ASSERT_EQ(w.MPlayer->Mode(), mpPlaying);
    // Sent directly, as a window manager's close, bypassing OK.
    QCloseEvent close;
    QApplication::sendEvent(&w, &close);
    EXPECT_FALSE(w.kScroll->Animate());
    EXPECT_FALSE(w.MPlayer->IsOpen());
    EXPECT_EQ(w.MPlayer->Mode(), mpNotReady);
}

TEST_F(AboutWindow, ATuneThatCannotBeOpenedGivesOneMessageThenAWorkingSilentWindow)
{
    const struct {
        const char *name;
        const char *contents; // null: no file
    } cases[] = { { "missing", nullptr }, { "not audio", "not audio at all" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed each time, so the first case has no file at all.
        QFile::remove(LibPath + "about.mp3");
        if (c.contents)
            touch("Lib/about.mp3", c.contents);
        messages.clear();
        int messagesAtShow = -1;
        bool scrolled = false, silent = false;
        // The count at show time must be 1: the message comes before the window appears.
        watcher.OnShow = [&](TfrmAb *) { messagesAtShow = messages.size(); };
        WhenShown(frmAb, [&] {
            ASSERT_NE(frmAb, nullptr);
            const int start = frmAb->kScroll->ScrollPos();
            frmAb->kScroll->TimerFired(nullptr);
            // One tick lowering the position by one shows the credits still run without a tune.
            scrolled = frmAb->kScroll->Animate() && frmAb->kScroll->ScrollPos() == start - 1;
            silent = !frmAb->MPlayer->IsOpen();
            // A mouse click on OK, not a key, ends this modal loop.
            ClickOn(frmAb->cmdOk);
        });
        ShowAbout(nullptr);
        EXPECT_EQ(messagesAtShow, 1);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().contains(QStringLiteral("about.mp3"))) << messages.first().toStdString();
        EXPECT_TRUE(scrolled);
        EXPECT_TRUE(silent);
    }
}

class HelpWindow : public AboutWindow
{
protected:
    void SetUp() override
    {
        AboutWindow::SetUp();
        // Both schemes go to browser, so a link click is recorded instead of reaching a real
        // browser.
        QDesktopServices::setUrlHandler("https", &browser, "handle");
        QDesktopServices::setUrlHandler("http", &browser, "handle");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
        AboutWindow::TearDown();
    }
    UrlRecorder browser;
};

TEST_F(HelpWindow, TheLinkTurnsGreenPlainAndCentredUnderThePointerAndComesBack)
{
    TfrmH w(nullptr);
    w.show();
    TkLinkLabel *link = w.kLinkLabel1;
    EXPECT_EQ(link->geometry(), QRect(4, 80, 288, 29));
    EXPECT_EQ(link->Caption(), SiteAddress);
    EXPECT_EQ(link->Url(), SiteAddress);
    EXPECT_TRUE(link->Transparent());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(w.kGradient1->ColorBegin(), clYellow);
    EXPECT_EQ(w.kGradient1->ColorEnd(), clRed);
    // The smiley is drawn unscaled from the box's top-left corner, with its transparency.
    EXPECT_EQ(w.Image1->geometry(), QRect(120, 0, 64, 64));
    EXPECT_EQ(w.Image1->PictureSize(), QSize(62, 61));
    EXPECT_FALSE(w.Image1->Center());
    EXPECT_TRUE(w.Image1->Transparent());

    struct Look {
        TColor colour;
        bool underline;
        int pixels;
        Qt::Alignment align;
    };
    auto look = [link] {
        return Look { link->FontColor(), link->Font().underline(), link->Font().pixelSize(),
            link->alignment() };
    };
    // Both looks keep a 15-pixel font; only colour, underline and vertical alignment change on
    // hover.
    const Look normal { clBlue, true, 15, Qt::AlignHCenter | Qt::AlignTop };
    const Look hover { clGreen, false, 15, Qt::AlignHCenter | Qt::AlignVCenter };
    auto expectLook = [&](const Look &want) {
        const Look got = look();
        EXPECT_EQ(got.colour, want.colour);
        EXPECT_EQ(got.underline, want.underline);
        EXPECT_EQ(got.pixels, want.pixels);
        EXPECT_EQ(got.align, want.align);
        EXPECT_EQ(link->Caption(), SiteAddress);
    };

    expectLook(normal);
    // The pointer enters at (2, 2) in the link's own coordinates.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(link, &enter);
    expectLook(hover);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    expectLook(normal);
}

TEST_F(HelpWindow, AClickHandsTheAddressToTheDesktopAndTheWindowStaysOpenUntilOk)
{
    bool openAfterClick = false;
    WhenShown(frmH, [&] {
        ASSERT_NE(frmH, nullptr);
        ClickOn(frmH->kLinkLabel1);
        // Lets deferred handling of the click run before the window's state is checked.
        ProcessMessagesFor(50);
        // Still visible with no modal result: the link click does not close the window.
        openAfterClick = frmH->isVisible() && frmH->ModalResult() == mrNone;
        PressKey(frmH->cmdOk, Qt::Key_Return);
    });
    ShowHelp(nullptr);
    EXPECT_EQ(frmH, nullptr);
    EXPECT_TRUE(openAfterClick);
    // Exactly one URL, the site address, for one click.
    ASSERT_EQ(browser.Opened.size(), 1);
    EXPECT_EQ(browser.Opened.first(), QUrl(SiteAddress));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

#include "test_about.moc"
