/*
 * Exercises the main window's two tunes, the jingle and the intro, each started from its menu item
 * and played inside a wait that the menu handler leaves only when the tune ends. Each test first
 * queues an action with whilePlaying, which fires from inside that wait, and then triggers the
 * menu item. The action ends the tune with an s key press, a tick at the limit, the other tune or
 * the About box. expectIdle then checks that the window is back to its idle list view. The action
 * must be queued before the trigger, because the trigger returns only after the tune has ended.
 */
#include "Timer.h"
#include "WorkbenchFixture.h"
#include "kAbout.h"

#include <QMenu>

namespace
{

class Tunes : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        // All three tunes are copied so each menu item can open its file; one test deletes
        // Intro.mp3 afterwards so that only the intro's open fails.
        for (const char *tune : {"jingle.mp3", "Intro.mp3", "about.mp3"})
            QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Lib/") + tune, root + "Lib/" + tune);
        resource("r.snr");
        window();
    }

    // Runs action once the tune's wait has begun, from inside it (looking now and then, without
    // nesting a wait inside the player's opening).
    void whilePlaying(const std::function<void()> &action, bool (*ready)() = [] { return IsPlaying; })
    {
        // The ready test is checked repeatedly, so a nested call can pass a stricter condition
        // when IsPlaying is already true from an outer tune.
        When(w.get(), ready, action);
    }
    void pressKey(int k, Qt::KeyboardModifiers mods, const QString &text) { key(w.get(), k, mods, text); }

    void expectIdle(const char *where)
    {
        // Labels each failed expectation with the caller's stage, since the same checks run after
        // several different endings.
        SCOPED_TRACE(where);
        TfrmA &f = *w;
        EXPECT_TRUE(f.GrbA->isVisible());
        EXPECT_TRUE(f.lblInfo->isVisible());
        for (auto *pic : {f.ImgS, f.ImgB, f.Hpg, f.Hpd}) {
            EXPECT_TRUE(pic->isHidden()) << pic->objectName().toStdString();
            EXPECT_FALSE(pic->Animate()) << pic->objectName().toStdString();
        }
        EXPECT_EQ(f.lblMsg->text(), QString());
        EXPECT_TRUE(f.panBot->isEnabled());
        EXPECT_TRUE(f.cmdQuit->isEnabled());
        EXPECT_TRUE(f.grbSnr->isEnabled());
        EXPECT_TRUE(f.mnuQuit->isEnabled());
        EXPECT_TRUE(f.mnuJingle->isEnabled());
        EXPECT_TRUE(f.mnuIntro->isEnabled());
        // The play flag, the timer and the player must all be released, not only the widgets
        // restored.
        EXPECT_FALSE(IsPlaying);
        EXPECT_FALSE(f.TimerS->Enabled());
        EXPECT_FALSE(f.MPlayer->IsOpen());
        EXPECT_FALSE(f.MPlayer->isEnabled());
    }
};

} // namespace

TEST_F(Tunes, TheJingleReplacesTheListUntilSStopsIt)
{
    TfrmA &f = *w;
    // Set inside the action just before the stop key, so the test fails if the wait was never
    // entered.
    bool checked = false;
    whilePlaying([&] {
        EXPECT_TRUE(f.GrbA->isHidden());
        EXPECT_TRUE(f.lblInfo->isHidden());
        for (auto *pic : {f.ImgS, f.ImgB, f.Hpg, f.Hpd}) {
            EXPECT_TRUE(pic->isVisible()) << pic->objectName().toStdString();
            EXPECT_TRUE(pic->Animate()) << pic->objectName().toStdString();
        }
        EXPECT_EQ(f.ImgS->AnimationSpeed(), 160);
        EXPECT_EQ(f.ImgB->AnimationSpeed(), 150);
        EXPECT_EQ(f.lblMsg->text(), QStringLiteral("Ecoute : jingle, touche \"s\" pour arrêter..."));
        EXPECT_FALSE(f.panBot->isEnabled());
        EXPECT_FALSE(f.grbSnr->isEnabled());
        EXPECT_FALSE(f.mnuQuit->isEnabled());
        EXPECT_FALSE(f.mnuJingle->isEnabled());
        // The intro item stays enabled during the jingle so that it can take over, as another test
        // checks.
        EXPECT_TRUE(f.mnuIntro->isEnabled());
        EXPECT_EQ(TuneKind, 1);
        EXPECT_TRUE(f.TimerS->Enabled());
        // Waits up to 5 s for the player to report playing before any key is sent.
        EXPECT_TRUE(platformtest::serveUntil([&] { return f.MPlayer->Mode() == mpPlaying; }, 5000));
        // Other keys are ignored; Shift+S stops it as s does.
        pressKey(Qt::Key_A, Qt::NoModifier, "a");
        pressKey(Qt::Key_Q, Qt::NoModifier, "q");
        platformtest::serveFor(50);
        EXPECT_TRUE(IsPlaying);
        EXPECT_FALSE(StopAsked);
        checked = true;
        pressKey(Qt::Key_S, Qt::ShiftModifier, "S");
    });
    f.mnuJingle->trigger();
    EXPECT_TRUE(checked);
    expectIdle("after S");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // Lower case, the intro this time.
    whilePlaying([&] {
        EXPECT_EQ(f.lblMsg->text(), QStringLiteral("Ecoute : Mirabo, touche \"s\" pour arrêter..."));
        // TuneKind is 0 for the intro here and 1 for the jingle above.
        EXPECT_EQ(TuneKind, 0);
        pressKey(Qt::Key_S, Qt::NoModifier, "s");
    });
    f.mnuIntro->trigger();
    expectIdle("after s");
}

TEST_F(Tunes, EachTuneEndsAtTheFirstTickAtOrAfterItsLimit)
{
    TfrmA &f = *w;
    quint32 now = 0;
    // The clock is driven by hand through now, so each tick sees an exact elapsed time.
    SetTickSource([&now] { return now; });
    // In the wrapping case, 0xFFFFF000 + 16660 wraps to 12564, so the tune must still end at the
    // limit across the wrap.
    const struct {
        QAction *item;
        quint32 start, limit;
    } cases[] = {
        {f.mnuJingle, 1000, 16660},
        {f.mnuIntro, 1000, 248500},
        {f.mnuJingle, 0xFFFFF000u, 16660}, // the counter wraps during the tune
    };
    for (const auto &c : cases) {
        now = c.start;
        std::vector<quint32> ticksWhilePlaying;
        whilePlaying([&] {
            // The timer's own ticks are delivered by hand, with the clock set for each.
            for (quint32 at : {c.limit - 1500, c.limit - 1}) {
                now = c.start + at;
                f.TimerS->Tick();
                if (!StopAsked)
                    ticksWhilePlaying.push_back(at);
            }
            now = c.start + c.limit;
            // The tick exactly at the limit must end the tune and let trigger return.
            f.TimerS->Tick();
        });
        c.item->trigger();
        EXPECT_EQ(ticksWhilePlaying, (std::vector<quint32>{c.limit - 1500, c.limit - 1})) << c.limit;
        expectIdle("after the limit");
    }
}

TEST_F(Tunes, TheOtherTuneChosenDuringATuneTakesOver)
{
    TfrmA &f = *w;
    QStringList order;
    whilePlaying([&] {
        order << "jingle playing";
        EXPECT_TRUE(f.mnuIntro->isEnabled());
        // The inner condition also checks TuneKind, since IsPlaying is already true from the
        // jingle.
        whilePlaying([&] {
            order << "intro playing";
            EXPECT_TRUE(f.MPlayer->FileName().endsWith("Intro.mp3"));
            EXPECT_TRUE(f.mnuJingle->isEnabled());
            EXPECT_FALSE(f.mnuIntro->isEnabled());
            pressKey(Qt::Key_S, Qt::NoModifier, "s");
        }, [] { return TuneKind == 0 && IsPlaying; });
        f.mnuIntro->trigger(); // runs inside the jingle's wait
        order << "intro handler returned";
    });
    f.mnuJingle->trigger();
    order << "jingle handler returned";
    // The intro's handler returns first, inside the jingle's wait, and the jingle's handler
    // returns last.
    EXPECT_EQ(order, (QStringList{"jingle playing", "intro playing", "intro handler returned",
                         "jingle handler returned"}));
    expectIdle("after both");
}

TEST_F(Tunes, AStopAfterPauseStillRestoresTheIdleWindow)
{
    TfrmA &f = *w;
    whilePlaying([&] {
        ASSERT_TRUE(platformtest::serveUntil([&] { return f.MPlayer->Mode() == mpPlaying; }, 5000));
        // Pausing stops the animations but leaves the tune inside its wait.
        f.MPlayer->Button(btPause)->click();
        EXPECT_FALSE(f.ImgS->Animate());
        EXPECT_FALSE(f.Hpg->Animate());
        EXPECT_NE(f.MPlayer->Mode(), mpPlaying);
        pressKey(Qt::Key_S, Qt::NoModifier, "s");
    });
    f.mnuJingle->trigger();
    expectIdle("after pause and S");
    // The timer no longer fires into an idle window.
    EXPECT_FALSE(f.TimerS->IsTicking());
}

TEST_F(Tunes, AMissingTuneIsReportedAndTheWindowRestored)
{
    TfrmA &f = *w;
    // Removed after SetUp copied it, so this one open fails.
    QFile::remove(root + "Lib/Intro.mp3");
    f.mnuIntro->trigger();
    ASSERT_EQ(errors.size(), 1);
    // The report names the full library path of the missing file.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Impossible d'ouvrir le fichier \"") + LibPath + "Intro.mp3\""))
        << errors[0].toStdString();
    expectIdle("after the failed open");
}

TEST_F(Tunes, OpeningAboutDuringATuneStopsItFirst)
{
    TfrmA &f = *w;
    bool tuneStoppedWhenAboutOpened = false;
    whilePlaying([&] {
        // The condition checks frmAb for null before asking whether it is shown.
        whilePlaying([&] {
            // Read while About is shown: by then the tune must be stopped, the player closed and
            // the list shown again.
            tuneStoppedWhenAboutOpened = !IsPlaying && !f.MPlayer->IsOpen() && f.GrbA->isVisible();
            frmAb->cmdOkClick();
        }, [] { return frmAb != nullptr && frmAb->isVisible(); });
        // Triggered from inside the jingle's wait; the inner action then closes About through its
        // OK handler.
        f.mnuAbout1->trigger();
    });
    f.mnuJingle->trigger();
    EXPECT_TRUE(tuneStoppedWhenAboutOpened);
    expectIdle("after About");
}
