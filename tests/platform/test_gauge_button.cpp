/*
 * Tests two painted controls against fixed inputs: the segmented gauge's lit count and drawing,
 * and the gradient button's states, keyboard activation, painting and caption. Gauge tests either
 * query LitItems on an unparented gauge or paint one through GaugeFixture and count colour runs
 * along pixel rows. Button tests share AdvButtonTest, whose SetUp gives each of the four states
 * its own colours and routes errors from click handlers into the handled list until TearDown
 * unhooks it. Pixel checks grab the widget after each state change, so each expectation reads the
 * state set just before it.
 */
#include "AdvButton.h"
#include "Application.h"
#include "Graphics.h"
#include "InputHelpers.h"
#include "SimpleGauge.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace
{

using namespace platformtest;

// The main window's gauge: 121 x 24, green/lime lit segments, grey/silver unlit ones.
struct GaugeFixture {
    // Each bevel added is black, lowered and 3 pixels wide; the painting test builds the fixture
    // with 1 and then 4 bevels and expects the same segment rows both times, so the bevel count
    // must not move the segments vertically.
    explicit GaugeFixture(int bevels)
    {
        gauge.setGeometry(0, 0, 121, 24);
        for (int i = 0; i < bevels; ++i)
            gauge.Bevels.push_back(TGaugeBevel { clBlack, clBlack, 3, bcLowered });
        window.resize(200, 100);
        window.show();
    }
    // Runs of one colour along a row of the painted gauge.
    int runsOf(const QImage &shot, int y, const QColor &colour) const
    {
        // Counts the places where a matching pixel follows a non-matching one, so a row reading
        // green, green, grey, green gives 2; the comparison is exact, so blended edge pixels never
        // start a run.
        int runs = 0;
        bool inside = false;
        for (int x = 0; x < shot.width(); ++x) {
            const bool match = shot.pixelColor(x, y) == colour;
            if (match && !inside)
                ++runs;
            inside = match;
        }
        return runs;
    }
    // window is declared first so it is built before the gauge that names it as parent and
    // destroyed after it; the reverse order would let the window delete its child and then the
    // member destructor delete it again.
    QWidget window;
    TcySimpleGauge gauge { &window };
};

TEST(SimpleGauge, LitSegmentsFollowPositionOverMax)
{
    // Expected counts follow ten segments times position over max, truncated and clamped to 0..10:
    // 1 of 3 gives 3.33, so 3, and 2 of 3 gives 6.67, so 6, not 7; positions past max stay at 10,
    // negative ones give 0, and a max of 0 or below lights nothing.
    const struct {
        double max, position;
        int lit;
    } cases[] = {
        { 100, 0, 0 },
        { 100, 9, 0 },
        { 100, 10, 1 },
        { 100, 99, 9 },
        { 100, 100, 10 },
        { 100, 250, 10 },
        { 100, -5, 0 },
        { 0, 0, 0 },
        { 0, 3, 0 },
        { -4, 2, 0 },
        { 3, 1, 3 },
        { 3, 2, 6 },
        { 3, 3, 10 },
        { 7, 0.7, 1 },
        { 1, 0.7, 7 },
    };
    TcySimpleGauge gauge;
    EXPECT_EQ(gauge.LitItems(), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " of " << c.max);
        gauge.SetMax(c.max);
        gauge.SetPosition(c.position);
        EXPECT_EQ(gauge.LitItems(), c.lit);
    }
    gauge.SetMax(5);
    gauge.SetPosition(5);
    // ItemsCount scales the count: with position equal to max all 4 segments are lit, and with no
    // segments the count is 0.
    gauge.ItemsCount = 4;
    EXPECT_EQ(gauge.LitItems(), 4);
    gauge.ItemsCount = 0;
    EXPECT_EQ(gauge.LitItems(), 0);
}

TEST(SimpleGauge, PaintsTheSegmentsLitAndUnlitCentredInsideTheBevels)
{
    // Pixels are compared exactly, so these values must match the painted lit inside, unlit inside
    // and lit outline bit for bit.
    const QColor green(0, 128, 0), lime(0, 255, 0), grey(128, 128, 128), black(0, 0, 0);
    for (int bevels : { 1, 4 }) {
        SCOPED_TRACE(bevels);
        GaugeFixture f(bevels);
        f.gauge.SetMax(10);
        f.gauge.SetPosition(3);
        QImage shot = f.gauge.grab().toImage();
        // The middle row crosses every segment's inside: 3 green, 7 grey, each on its own.
        EXPECT_EQ(f.runsOf(shot, 12, green), 3);
        EXPECT_EQ(f.runsOf(shot, 12, grey), 7);
        // Segments are 12 high and centred: outline on rows 6 and 17, nothing of them outside.
        EXPECT_EQ(f.runsOf(shot, 6, lime), 3);
        EXPECT_EQ(f.runsOf(shot, 17, lime), 3);
        // Rows 5 and 18 lie just outside the 12-row band, so no lime may show there.
        EXPECT_EQ(f.runsOf(shot, 5, lime) + f.runsOf(shot, 18, lime), 0);
        EXPECT_EQ(shot.pixelColor(0, 0), black) << "outer bevel";

        // At the top of the range every segment is green; with max set to 0 nothing is lit, yet
        // all 10 segments are still drawn in grey.
        f.gauge.SetPosition(10);
        shot = f.gauge.grab().toImage();
        EXPECT_EQ(f.runsOf(shot, 12, green), 10);
        EXPECT_EQ(f.runsOf(shot, 12, grey), 0);
        f.gauge.SetMax(0);
        shot = f.gauge.grab().toImage();
        EXPECT_EQ(f.runsOf(shot, 12, grey), 10);
    }
}

// The splash window's Start button.
class AdvButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Builds one state from its gradient ends, ramp percentage, balance mode and frame
        // colours; the painting test reads these values back pixel by pixel.
        auto state = [](TColor from, TColor to, int speed, TBalanceMode mode, TColor hi, TColor sh) {
            TcyButtonState s;
            s.FromColor = from;
            s.ToColor = to;
            s.SpeedPercent = speed;
            s.BalanceMode = mode;
            s.FrameHighlight = hi;
            s.FrameShadow = sh;
            return s;
        };
        button.ButtonNormal = state(clYellow, clMaroon, 90, bmNormal, clNavy, clNavy);
        button.ButtonHot = state(clCream, clLime, 100, bmReverseFromColor, clAqua, clBlue);
        button.ButtonPressed = state(clWhite, clWhite, 100, bmNormal, clBlue, clAqua);
        button.ButtonDisabled = state(clWhite, clWhite, 90, bmNormal, clMaroon, clMaroon);
        button.setGeometry(178, 353, 64, 24);
        button.setText("Start");
        window.resize(420, 382);
        window.show();
        // Messages of exceptions thrown by a click handler land in handled; TearDown clears the
        // hook because the lambda holds this fixture, which is gone after the test.
        Application().OnException = [this](const QString &text) { handled << text; };
    }
    void TearDown() override { Application().OnException = nullptr; }

    // Compares each channel separately within the tolerance, for gradient pixels whose exact value
    // depends on interpolation: with tolerance 24, (200, 130, 10) is near (192, 128, 0).
    static bool near(const QColor &a, TColor b, int tolerance = 24)
    {
        const QColor c = ToQColor(b);
        return qAbs(a.red() - c.red()) <= tolerance && qAbs(a.green() - c.green()) <= tolerance
            && qAbs(a.blue() - c.blue()) <= tolerance;
    }

    QWidget window;
    TcyAdvButton button { &window };
    QStringList handled;
};

TEST_F(AdvButtonTest, StateFollowsPointerPressAndEnabling)
{
    int clicks = 0;
    button.OnClick = [&](QObject *sender) {
        EXPECT_EQ(sender, &button);
        ++clicks;
    };
    EXPECT_EQ(&button.CurrentState(), &button.ButtonNormal);
    enter(&button);
    EXPECT_EQ(&button.CurrentState(), &button.ButtonHot);
    press(&button);
    EXPECT_EQ(&button.CurrentState(), &button.ButtonPressed);
    EXPECT_EQ(clicks, 0) << "a click is a press and a release";
    release(&button);
    EXPECT_EQ(clicks, 1);
    // Releasing over the button counts the click and falls back to the hot state, since the
    // pointer is still inside.
    EXPECT_EQ(&button.CurrentState(), &button.ButtonHot);
    leave(&button);
    EXPECT_EQ(&button.CurrentState(), &button.ButtonNormal);

    // Disabled outranks the pointer: entering and clicking change neither the state nor the count.
    button.setEnabled(false);
    EXPECT_EQ(&button.CurrentState(), &button.ButtonDisabled);
    enter(&button);
    click(&button);
    EXPECT_EQ(&button.CurrentState(), &button.ButtonDisabled);
    EXPECT_EQ(clicks, 1);
    button.setEnabled(true);
    // Re-enabled while the pointer is still over it, the button shows hot at once, so the hover is
    // tracked while disabled too.
    EXPECT_EQ(&button.CurrentState(), &button.ButtonHot);

    // An error in the handler goes to the general handler; nothing crosses the event loop.
    button.OnClick = [](QObject *) { throw EPlatformError("bouton en panne"); };
    click(&button);
    // The thrown message reaches Application().OnException, and the click call itself returns
    // normally; with no handler set, a click reports nothing.
    EXPECT_EQ(handled, QStringList { "bouton en panne" });
    button.OnClick = nullptr;
    click(&button);
    EXPECT_EQ(handled.size(), 1);
}

TEST_F(AdvButtonTest, EnterOrSpaceOnTheFocusedButtonPressesIt)
{
    int clicks = 0;
    button.OnClick = [&](QObject *) { ++clicks; };
    // The focus shows.
    window.activateWindow();
    // hasFocus is true only in the active window, so the test waits up to 2000 ms for activation
    // before moving focus.
    ASSERT_TRUE(serveUntil([&] { return window.isActiveWindow(); }, 2000));
    button.clearFocus();
    const QImage unfocused = button.grab().toImage();
    button.setFocus();
    ASSERT_TRUE(button.hasFocus());
    EXPECT_NE(button.grab().toImage(), unfocused);
    const struct {
        Qt::Key Key;
        int Clicks;
    } keys[] = { { Qt::Key_Return, 1 }, { Qt::Key_Enter, 1 }, { Qt::Key_Space, 1 }, { Qt::Key_A, 0 } };
    for (const auto &k : keys) {
        clicks = 0;
        // Space carries its text as a real key press does; Return and Enter carry none, and A must
        // produce no click.
        QKeyEvent press(QEvent::KeyPress, k.Key, Qt::NoModifier, k.Key == Qt::Key_Space ? " " : "");
        QKeyEvent release(QEvent::KeyRelease, k.Key, Qt::NoModifier, k.Key == Qt::Key_Space ? " " : "");
        // Both press and release are sent before counting, so the click may come from either
        // event, but only one per key.
        QApplication::sendEvent(&button, &press);
        QApplication::sendEvent(&button, &release);
        EXPECT_EQ(clicks, k.Clicks) << k.Key;
    }
}

TEST_F(AdvButtonTest, PaintsTheStatesGradientAndFrame)
{
    button.setText(QString()); // the caption would hide the face
    // x = 10 keeps samples off the left frame column; rows 1 and h - 2 lie just inside the top and
    // bottom frame lines.
    const int x = 10, w = button.width(), h = button.height();

    QImage face = button.grab().toImage();
    EXPECT_TRUE(near(face.pixelColor(x, 1), clYellow, 30));
    // With yellow as (255, 255, 0) and maroon as (128, 0, 0) the straight midpoint is about (192,
    // 128, 0); the tolerance of 40 covers where the 90 percent ramp puts row 12.
    EXPECT_TRUE(near(face.pixelColor(x, h / 2), RGB(192, 128, 0), 40)) << "half way down the gradient";
    EXPECT_EQ(face.pixelColor(x, h - 2), ToQColor(clMaroon)) << "past SpeedPercent: the end colour";
    EXPECT_EQ(face.pixelColor(0, h / 2), ToQColor(clNavy));
    EXPECT_EQ(face.pixelColor(w - 1, h / 2), ToQColor(clNavy));

    // Pointed at: cream to lime and back to cream, aqua highlight, blue shadow.
    enter(&button);
    face = button.grab().toImage();
    EXPECT_TRUE(near(face.pixelColor(x, 1), clCream, 40));
    EXPECT_TRUE(near(face.pixelColor(x, h / 2), clLime, 30));
    EXPECT_TRUE(near(face.pixelColor(x, h - 2), clCream, 40));
    EXPECT_EQ(face.pixelColor(x, 0), ToQColor(clAqua));
    EXPECT_EQ(face.pixelColor(0, h / 2), ToQColor(clAqua));
    EXPECT_EQ(face.pixelColor(x, h - 1), ToQColor(clBlue));
    EXPECT_EQ(face.pixelColor(w - 1, h / 2), ToQColor(clBlue));

    // Pressed swaps the hot frame colours: blue on the left, aqua on the right, over a flat white
    // face.
    press(&button);
    face = button.grab().toImage();
    EXPECT_EQ(face.pixelColor(x, h / 2), ToQColor(clWhite));
    EXPECT_EQ(face.pixelColor(0, h / 2), ToQColor(clBlue));
    EXPECT_EQ(face.pixelColor(w - 1, h / 2), ToQColor(clAqua));
    release(&button);

    button.setEnabled(false);
    face = button.grab().toImage();
    EXPECT_EQ(face.pixelColor(x, h / 2), ToQColor(clWhite));
    EXPECT_EQ(face.pixelColor(0, h / 2), ToQColor(clMaroon));
}

TEST_F(AdvButtonTest, CaptionIsDrawnCentredInTheStatesFont)
{
    // The same 11-pixel Tahoma goes to all four states, so the caption size checked below does not
    // depend on which state is current.
    QFont font("Tahoma");
    font.setPixelSize(11);
    for (TcyButtonState *s :
        { &button.ButtonNormal, &button.ButtonHot, &button.ButtonPressed, &button.ButtonDisabled })
        s->Font = font;
    const QImage blank = [&] {
        button.setText(QString());
        return button.grab().toImage();
    }();
    button.setText("Start");
    const QImage face = button.grab().toImage();

    // The pixels the caption changed lie around the middle of the face.
    QRect changed;
    // Grows the smallest rectangle holding every pixel that differs between the captioned and the
    // blank image.
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            if (face.pixel(x, y) != blank.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    ASSERT_FALSE(changed.isEmpty());
    // The caption's box must be centred within 3 pixels both ways: on the 64 x 24 face its centre
    // lies at x 29..35 and y 9..15.
    EXPECT_LE(qAbs(changed.center().x() - face.width() / 2), 3);
    EXPECT_LE(qAbs(changed.center().y() - face.height() / 2), 3);
    EXPECT_LE(changed.height(), 14) << "an 11-pixel font";
    EXPECT_GE(button.sizeHint().width(), changed.width());
}

} // namespace
