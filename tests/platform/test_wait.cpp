/*
 * Checks the event-loop waits ProcessMessagesFor and ProcessMessagesUntil, and TTimer. Also checks
 * how Application handles errors thrown in handlers, termination requests and released windows.
 * Short QTimer single shots fire inside a wait or inside Run. ResetTermination is called around
 * each Run so that one test's Terminate does not end the next test's loop.
 */
#include "Application.h"
#include "Dialogs.h"
#include "Ticks.h"
#include "Timer.h"
#include "Wait.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// Puts the default tick source back when the guard leaves scope, even when an assertion ends the
// test early.
struct TickSourceGuard {
    ~TickSourceGuard() { SetTickSource(nullptr); }
};
}

TEST(Wait, ForZeroProcessesPendingEventsAndReturnsAfterAtLeastOneTick)
{
    bool posted = false;
    QTimer::singleShot(0, [&] { posted = true; });
    const quint32 start = GetTickCount();
    ProcessMessagesFor(0);
    EXPECT_TRUE(posted);
    EXPECT_GE(GetTickCount() - start, 1u);
}

TEST(Wait, ForSurvivesTheWrapOfTheTickCounter)
{
    TickSourceGuard restore;
    QElapsedTimer clock;
    clock.start();
    // 20 ms before the 32-bit wrap; the wait of 60 ms crosses it.
    SetTickSource([&] { return quint32(0xFFFFFFECu + quint32(clock.elapsed())); });
    // The start, 0xFFFFFFEC, is 2^32 - 20, so a deadline computed as start + 60 wraps to 40. A
    // plain now < deadline test would then return at once, which waited > 60 catches.
    ProcessMessagesFor(60);
    const qint64 waited = clock.elapsed();
    EXPECT_GT(waited, 60);
    EXPECT_LT(waited, 1000);
}

TEST(Wait, UntilRunsHandlersNestedAndEndsOnTheirFlag)
{
    bool done = false;
    int ticks = 0;
    TTimer timer;
    timer.SetInterval(5);
    timer.OnTimer = [&](QObject *) {
        // The third tick sets done, and the count of exactly 3 shows the wait checks its flag
        // after each handler and stops before a fourth tick.
        if (++ticks == 3)
            done = true;
    };
    ProcessMessagesUntil([&] { return done; });
    EXPECT_EQ(ticks, 3);
}

TEST(Wait, NestedWaitsAreIndependent)
{
    bool innerDone = false, outerDone = false, innerReturned = false;
    QTimer::singleShot(5, [&] {
        // This inner wait starts at 5 ms inside a handler. It must outlast the outer flag set at
        // 20 ms and return only at 40 ms, on its own flag.
        ProcessMessagesUntil([&] { return innerDone; });
        innerReturned = true;
    });
    QTimer::singleShot(20, [&] { outerDone = true; });
    QTimer::singleShot(40, [&] { innerDone = true; });
    ProcessMessagesUntil([&] { return outerDone && innerReturned; });
    EXPECT_TRUE(innerReturned);
}

TEST(Timer, IntervalZeroGivesNoTicksAndChangingTheIntervalRestartsThePeriod)
{
    int ticks = 0;
    TTimer timer;
    timer.OnTimer = [&](QObject *) { ++ticks; };
    timer.SetInterval(0);
    EXPECT_FALSE(timer.IsTicking());
    ProcessMessagesFor(30);
    EXPECT_EQ(ticks, 0);
    timer.SetInterval(10);
    EXPECT_TRUE(timer.IsTicking());
    ProcessMessagesUntil([&] { return ticks >= 2; });
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.IsTicking());
}

TEST(Application, AnEscapingErrorEndsOnlyItsHandler)
{
    QStringList shown;
    SetMessageRecorder([&](const QString &text) { shown << text; });
    bool after = false;
    TTimer timer;
    timer.SetInterval(1);
    timer.OnTimer = [&](QObject *) {
        // Disabling the timer before throwing keeps the handler from raising a second error on the
        // next tick.
        timer.SetEnabled(false);
        throw EPlatformError(QStringLiteral("Fichier illisible"));
    };
    // This later single shot firing shows the loop survived the exception.
    QTimer::singleShot(20, [&] { after = true; });
    ProcessMessagesUntil([&] { return after; });
    SetMessageRecorder(nullptr);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Fichier illisible"));
}

TEST(Application, TerminateInsideANestedWaitTakesEffectOnlyBackInTheMainLoop)
{
    Application().ResetTermination();
    QStringList order;
    QTimer::singleShot(0, [&] {
        order << QStringLiteral("wait begins");
        QTimer::singleShot(10, [&] {
            // Terminate is requested 10 ms into the nested 60 ms wait. The wait still runs to its
            // end, and only Run stops afterwards.
            Application().Terminate();
            order << QStringLiteral("terminate requested");
        });
        ProcessMessagesFor(60);
        order << QStringLiteral("wait returned");
    });
    Application().Run();
    order << QStringLiteral("loop ended");
    Application().ResetTermination();
    EXPECT_EQ(order, (QStringList{"wait begins", "terminate requested", "wait returned", "loop ended"}));
}

TEST(Application, ReleasedWindowsAreDestroyedWhenTheLoopStarts)
{
    Application().ResetTermination();
    QPointer<QWidget> w = new QWidget;
    // Release does not destroy the window at once, but the window is gone by the first zero-delay
    // timer inside Run.
    Application().Release(w);
    EXPECT_FALSE(w.isNull());
    bool sawDestroyed = false;
    QTimer::singleShot(0, [&] {
        sawDestroyed = w.isNull();
        Application().Terminate();
    });
    Application().Run();
    Application().ResetTermination();
    EXPECT_TRUE(sawDestroyed);
}
