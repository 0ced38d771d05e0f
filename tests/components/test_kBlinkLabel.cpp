#include "Application.h"
#include "Wait.h"
#include "kBlinkLabel.h"

#include <QElapsedTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

TEST(BlinkLabel, NewLabelIsVisibleSteadyWithItsDefaults)
{
    QWidget form; // a label always sits on a window
    TkBlinkLabel label(&form);
    EXPECT_TRUE(label.Visible());
    EXPECT_FALSE(label.Blink());
    EXPECT_EQ(label.BlinkInterval(), 250);
    EXPECT_TRUE(label.Transparent());
    EXPECT_FALSE(label.Timer()->Enabled());
    EXPECT_EQ(label.font().family(), QStringLiteral("Lucida Sans"));
    EXPECT_EQ(label.font().pointSize(), 11);
    EXPECT_FALSE(label.font().bold());
}

TEST(BlinkLabel, EachTickRaisesOnBlinkBeforeInvertingVisibility)
{
    QWidget form; // a label always sits on a window
    TkBlinkLabel label(&form);
    std::vector<bool> seen;
    label.OnBlink = [&](QObject *sender) {
        EXPECT_EQ(sender, &label);
        seen.push_back(label.Visible());
    };
    label.SetBlink(true);
    EXPECT_TRUE(label.Visible()); // nothing happens before the first period ends
    for (int i = 0; i < 3; ++i)
        label.Timer()->Tick();
    EXPECT_FALSE(label.Visible());
    label.Timer()->Tick();
    EXPECT_TRUE(label.Visible());
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

TEST(BlinkLabel, AFailingOnBlinkLeavesThatTicksInversionUndone)
{
    QWidget form; // a label always sits on a window
    TkBlinkLabel label(&form);
    label.OnBlink = [](QObject *) { throw std::runtime_error("boom"); };
    QString reported;
    Application().OnException = [&](const QString &t) { reported = t; };
    label.SetBlink(true);
    label.Timer()->Tick();
    Application().OnException = nullptr;
    EXPECT_TRUE(label.Visible());
    EXPECT_EQ(reported, QStringLiteral("boom"));
}

TEST(BlinkLabel, SettingBlinkTrueTwiceKeepsTheRhythm)
{
    QWidget form; // a label always sits on a window
    TkBlinkLabel label(&form);
    label.SetBlinkInterval(100);
    int ticks = 0;
    QElapsedTimer clock;
    qint64 firstTick = -1;
    label.OnBlink = [&](QObject *) {
        if (++ticks == 1)
            firstTick = clock.elapsed();
    };
    clock.start();
    label.SetBlink(true);
    ProcessMessagesFor(60);
    label.SetBlink(true); // a restart would push the first tick to ~160 ms
    ProcessMessagesUntil([&] { return ticks >= 1; });
    EXPECT_LT(firstTick, 150);
}

TEST(BlinkLabel, BlinkFalseAlwaysLeavesTheLabelVisible)
{
    QWidget form; // a label always sits on a window
    TkBlinkLabel label(&form);
    label.SetVisible(false); // hidden by its owner, not blinking
    label.SetBlink(false);
    EXPECT_TRUE(label.Visible());

    label.SetBlink(true);
    label.Timer()->Tick();
    EXPECT_FALSE(label.Visible());
    label.SetBlink(false);
    EXPECT_TRUE(label.Visible());
    EXPECT_FALSE(label.Timer()->Enabled());
}

TEST(BlinkLabel, IntervalZeroIdlesTheTimerAndIntervalChangesRestartThePeriod)
{
    QWidget form; // a label always sits on a window
    TkBlinkLabel label(&form);
    int ticks = 0;
    label.OnBlink = [&](QObject *) { ++ticks; };
    label.SetBlinkInterval(0);
    label.SetBlink(true);
    EXPECT_FALSE(label.Timer()->IsTicking());
    ProcessMessagesFor(40);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(label.Visible());

    label.SetBlinkInterval(500);
    EXPECT_EQ(label.Timer()->Interval(), 500u);
    EXPECT_TRUE(label.Timer()->IsTicking());
    label.SetBlinkInterval(500); // unchanged: no-op
    EXPECT_EQ(label.BlinkInterval(), 500);
}
