// The gradient control on real widgets, headless.
#include "kGradient.h"

#include "Application.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPalette>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace
{

// Counts the rebuilds that really produced a pattern.
class CountingGradient : public TkGradient
{
public:
    using TkGradient::TkGradient;
    // Counts only rebuilds after which PatternReady holds, so a rebuild put off by an open update
    // bracket or ended by a failing custom handler is not counted.
    int builds = 0;

protected:
    // The base rebuild runs first; the count is taken only after it, from whether it left a
    // pattern.
    void RebuildPattern() override
    {
        TkGradient::RebuildPattern();
        if (PatternReady())
            ++builds;
    }
};

// Gives a TColor as the QRgb that QImage::pixel returns, so pattern pixels can be compared with
// resolved system colours.
QRgb Rgb(TColor c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Defaults of a fresh control; the pattern is ready at once, with no bracket and no paint needed.
TEST(GradientControl, NewControl)
{
    TkGradient g;
    EXPECT_EQ(g.size(), QSize(100, 100));
    EXPECT_EQ(g.Style(), gsRadialC);
    EXPECT_EQ(g.ColorBegin(), clWhite);
    EXPECT_EQ(g.ColorEnd(), clBtnFace);
    EXPECT_FALSE(g.UseSysColors());
    EXPECT_EQ(g.Shift(), 0);
    EXPECT_EQ(g.Rotation(), 0);
    EXPECT_FALSE(g.Reverse());
    EXPECT_EQ(g.Shape(), stRectangle);
    EXPECT_EQ(g.BorderColor(), clActiveBorder);
    EXPECT_EQ(g.BorderWidth(), 0);
    EXPECT_EQ(g.UpdateCount(), 0);
    EXPECT_TRUE(g.PatternReady());
    EXPECT_TRUE(g.testAttribute(Qt::WA_OpaquePaintEvent));

    // The radial pattern is 362x362 whatever the control's 100x100 size: its centre (180,180)
    // holds ColorBegin, white, and its corner (0,0) ColorEnd already resolved through
    // GetSysColor(COLOR_BTNFACE).
    QImage p;
    ASSERT_TRUE(g.CopyPatternTo(&p));
    ASSERT_EQ(p.size(), QSize(362, 362));
    EXPECT_EQ(p.pixel(180, 180), qRgb(255, 255, 255));
    EXPECT_EQ(p.pixel(0, 0), Rgb(GetSysColor(COLOR_BTNFACE)));
}

// System colours carry the flag 0xFF in their top byte; bit 31 alone is what marks them.
TEST(GradientControl, SystemColourDefaultsHoldTheFlagAndRewritingThemRebuildsNothing)
{
    EXPECT_EQ(clBtnFace, 0xFF00000Fu);
    EXPECT_EQ(clActiveBorder, 0xFF00000Au);
    EXPECT_EQ(clActiveCaption, 0xFF000002u);
    EXPECT_EQ(clGradientActiveCaption, 0xFF00001Bu);
    CountingGradient g;
    EXPECT_EQ(g.ColorEnd(), 0xFF00000Fu);
    EXPECT_EQ(g.BorderColor(), 0xFF00000Au);
    // Both values equal the defaults, so the setters' comparison stops them before any rebuild.
    g.SetColorEnd(0xFF00000F);
    g.SetBorderColor(0xFF00000A);
    EXPECT_EQ(g.builds, 0);
    EXPECT_EQ(g.ColorEnd(), 0xFF00000Fu);
    // Resolution looks at bit 31 only: the short flag still names a system colour, and values with other
    // high bits (clNone, clDefault) are not system colours.
    EXPECT_EQ(ColorToRGB(0xFF00000F), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ColorToRGB(0x8000000F), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ColorToRGB(0xFF00000A), GetSysColor(COLOR_ACTIVEBORDER));
    EXPECT_EQ(ColorToRGB(clNone), clNone);
    EXPECT_EQ(ColorToRGB(clDefault), clDefault);
    EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456u);
}

// One setter tried twice: same writes the value the control already has, changed a different one
// (null where no other value is tried); rebuilds says whether that setting feeds the pattern.
struct Write {
    const char *name;
    std::function<void(TkGradient &)> same, changed;
    bool rebuilds;
};

// For each setting: the same value builds nothing, the first change builds once if the setting
// feeds the pattern, and writing that change again builds nothing more because the setter compares
// first. Shape, border and size never rebuild: the pattern does not depend on them.
TEST(GradientControl, WritersCompareFirstAndOnlyGradientSettingsRebuild)
{
    const std::vector<Write> writes = {
        { "ColorBegin", [](TkGradient &g) { g.SetColorBegin(clWhite); },
            [](TkGradient &g) { g.SetColorBegin(clRed); }, true },
        { "ColorEnd", [](TkGradient &g) { g.SetColorEnd(clBtnFace); },
            [](TkGradient &g) { g.SetColorEnd(clRed); }, true },
        { "Style", [](TkGradient &g) { g.SetStyle(gsRadialC); }, [](TkGradient &g) { g.SetStyle(gsDiamond); },
            true },
        { "Shift", [](TkGradient &g) { g.SetShift(0); }, [](TkGradient &g) { g.SetShift(-7); }, true },
        { "Rotation", [](TkGradient &g) { g.SetRotation(0); }, [](TkGradient &g) { g.SetRotation(9); },
            true },
        { "Reverse", [](TkGradient &g) { g.SetReverse(false); }, [](TkGradient &g) { g.SetReverse(true); },
            true },
        { "UseSysColors", [](TkGradient &g) { g.SetUseSysColors(false); }, nullptr, false },
        { "Shape", [](TkGradient &g) { g.SetShape(stRectangle); },
            [](TkGradient &g) { g.SetShape(stCircle); }, false },
        { "BorderColor", [](TkGradient &g) { g.SetBorderColor(clActiveBorder); },
            [](TkGradient &g) { g.SetBorderColor(clRed); }, false },
        { "BorderWidth", [](TkGradient &g) { g.SetBorderWidth(0); },
            [](TkGradient &g) { g.SetBorderWidth(3); }, false },
        { "size", [](TkGradient &g) { g.resize(100, 100); }, [](TkGradient &g) { g.resize(300, 40); },
            false },
    };
    for (const Write &w : writes) {
        SCOPED_TRACE(w.name);
        CountingGradient g;
        w.same(g);
        EXPECT_EQ(g.builds, 0);
        if (w.changed) {
            w.changed(g);
            EXPECT_EQ(g.builds, w.rebuilds ? 1 : 0);
            w.changed(g);
            EXPECT_EQ(g.builds, w.rebuilds ? 1 : 0);
        }
        EXPECT_TRUE(g.PatternReady());
    }
}

TEST(GradientControl, ShiftAndRotationAreClampedBeforeTheComparison)
{
    // Pairs of written and stored values: both settings are clamped to -100..100, so 127 and 1000
    // store 100, -128 stores -100, and in-range values are kept.
    const std::vector<std::pair<int, int>> cases
        = { { 127, 100 }, { -128, -100 }, { 1000, 100 }, { 50, 50 }, { -100, -100 }, { 0, 0 } };
    for (const auto &[written, stored] : cases) {
        TkGradient g;
        g.SetShift(written);
        g.SetRotation(written);
        EXPECT_EQ(g.Shift(), stored) << written;
        EXPECT_EQ(g.Rotation(), stored) << written;
    }
    // 100 and -100 give two builds; 127 and -128 then clamp to those same stored values and
    // compare equal, so the count stays at 2.
    CountingGradient g;
    g.SetShift(100);
    g.SetRotation(-100);
    EXPECT_EQ(g.builds, 2);
    g.SetShift(127);
    g.SetRotation(-128);
    EXPECT_EQ(g.builds, 2);
}

// Any explicit colour write drops UseSysColors, whichever of the two colours is written.
TEST(GradientControl, ColourWritesTurnUseSysColorsOff)
{
    TkGradient g;
    g.SetUseSysColors(true);
    ASSERT_TRUE(g.UseSysColors());
    g.SetColorEnd(clRed);
    EXPECT_FALSE(g.UseSysColors());
    g.SetUseSysColors(true);
    g.SetColorBegin(clRed);
    EXPECT_FALSE(g.UseSysColors());
}

// Inside a bracket the three writes build nothing and leave PatternReady false; EndUpdate rebuilds
// once, giving the 256x1 horizontal linear pattern.
TEST(GradientControl, UpdateBracketsGiveOneRebuild)
{
    CountingGradient g;
    g.BeginUpdate();
    g.SetStyle(gsLinearH);
    g.SetShift(30);
    g.SetColorEnd(clBlack);
    EXPECT_EQ(g.builds, 0);
    EXPECT_FALSE(g.PatternReady());
    g.EndUpdate();
    EXPECT_EQ(g.builds, 1);
    EXPECT_TRUE(g.PatternReady());
    QImage p;
    ASSERT_TRUE(g.CopyPatternTo(&p));
    EXPECT_EQ(p.size(), QSize(256, 1));

    // An empty bracket changes nothing, so closing it builds nothing.
    g.BeginUpdate();
    g.EndUpdate();
    EXPECT_EQ(g.builds, 1);

    // Nested brackets: only the outermost EndUpdate rebuilds; after the inner one UpdateCount is 1
    // and builds is still 1.
    g.BeginUpdate();
    g.BeginUpdate();
    g.SetReverse(true);
    g.EndUpdate();
    EXPECT_EQ(g.builds, 1);
    EXPECT_EQ(g.UpdateCount(), 1);
    g.EndUpdate();
    EXPECT_EQ(g.builds, 2);
    EXPECT_EQ(g.UpdateCount(), 0);

    // InvalidatePattern rebuilds even though no setting changed.
    g.InvalidatePattern();
    EXPECT_EQ(g.builds, 3);
}

// CopyPatternTo refuses a null target and refuses while a bracket is open; on success it replaces
// the target with the pattern's size and format.
TEST(GradientControl, CopyPatternTo)
{
    TkGradient g;
    g.SetStyle(gsLinearH);
    g.SetColorBegin(clBlack);
    g.SetColorEnd(clWhite);
    EXPECT_FALSE(g.CopyPatternTo(nullptr));

    QImage target(7, 7, QImage::Format_RGB32);
    target.fill(qRgb(1, 2, 3));
    const QImage untouched = target.copy();
    // No setting is written inside this bracket, so the pattern is still ready; the open bracket
    // alone makes the copy fail and leave the target as it was.
    g.BeginUpdate(); // the pattern stays ready, but a bracket is open
    EXPECT_FALSE(g.CopyPatternTo(&target));
    EXPECT_EQ(target, untouched);
    g.EndUpdate();

    ASSERT_TRUE(g.CopyPatternTo(&target));
    EXPECT_EQ(target.size(), QSize(256, 1));
    EXPECT_EQ(target.format(), QImage::Format_RGB32);
    // Horizontal linear pattern from black to white: column 0 is black and column 255 white.
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(255, 0), qRgb(255, 255, 255));
    // The copy is the caller's: later rebuilds leave it alone.
    g.SetReverse(true);
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 0));
}

// A throwing custom handler's exception leaves SetStyle: the style is stored anyway, the pattern
// is not ready and copies fail until a later rebuild succeeds.
TEST(GradientControl, FailingCustomHandlerLeavesNoPatternUntilTheNextRebuild)
{
    TkGradient g;
    QObject *sender = nullptr;
    bool fail = true;
    g.OnCustom = [&](QObject *s, const TkGradientColors &, QImage &pattern) {
        sender = s;
        if (fail)
            throw std::runtime_error("no pattern");
        pattern = QImage(4, 4, QImage::Format_RGB32);
        pattern.fill(Qt::black);
    };
    EXPECT_THROW(g.SetStyle(gsCustom), std::runtime_error);
    EXPECT_EQ(g.Style(), gsCustom);
    EXPECT_EQ(sender, &g);
    EXPECT_FALSE(g.PatternReady());
    QImage p;
    EXPECT_FALSE(g.CopyPatternTo(&p));

    fail = false;
    g.InvalidatePattern();
    // With the handler succeeding, the next rebuild takes the 4x4 image it wrote.
    ASSERT_TRUE(g.CopyPatternTo(&p));
    EXPECT_EQ(p.size(), QSize(4, 4));

    // With no handler the custom style still yields a pattern, 2x2.
    g.OnCustom = nullptr;
    g.InvalidatePattern();
    ASSERT_TRUE(g.CopyPatternTo(&p));
    EXPECT_EQ(p.size(), QSize(2, 2));
}

// Puts a known highlight colour into the application palette for one test and restores it after.
class SysColours : public ::testing::Test
{
protected:
    // The application palette is shared by the whole process, so it is saved before each test and
    // put back after, leaving later tests the palette they expect.
    void SetUp() override { fSaved = QApplication::palette(); }
    void TearDown() override { QApplication::setPalette(fSaved); }
    static void SetHighlight(const QColor &c)
    {
        QPalette pal = QApplication::palette();
        pal.setColor(QPalette::Highlight, c);
        SetPalette(pal);
    }
    // Widgets hear of palette changes once polished, which the event loop does for them.
    static void SetPalette(const QPalette &pal)
    {
        QApplication::setPalette(pal);
        QApplication::processEvents();
    }
    QPalette fSaved;
};

// With UseSysColors on, ColorBegin follows the palette's Highlight and ColorEnd is
// GetSysColor(COLOR_GRADIENTACTIVECAPTION).
TEST_F(SysColours, UseSysColorsFollowsThePalette)
{
    SetHighlight(QColor(10, 40, 100));
    QWidget parent;
    auto *g = new CountingGradient(&parent);
    g->SetUseSysColors(true);
    EXPECT_TRUE(g->UseSysColors());
    EXPECT_EQ(g->ColorBegin(), RGB(10, 40, 100));
    EXPECT_EQ(g->ColorEnd(), GetSysColor(COLOR_GRADIENTACTIVECAPTION));
    EXPECT_NE(g->ColorEnd(), g->ColorBegin());
    EXPECT_EQ(g->builds, 1); // both colours in one rebuild

    // A new Highlight moves ColorBegin and costs exactly one more rebuild.
    SetHighlight(QColor(200, 20, 20));
    EXPECT_EQ(g->ColorBegin(), RGB(200, 20, 20));
    EXPECT_EQ(g->ColorEnd(), GetSysColor(COLOR_GRADIENTACTIVECAPTION));
    EXPECT_EQ(g->builds, 2);

    // A palette change that leaves the title-bar colours alone rebuilds nothing.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Base, QColor(1, 2, 3));
    SetPalette(pal);
    EXPECT_EQ(g->builds, 2);

    // Turning it off keeps the colours, and the palette is no longer followed.
    g->SetUseSysColors(false);
    EXPECT_EQ(g->ColorBegin(), RGB(200, 20, 20));
    EXPECT_EQ(g->builds, 2);
    SetHighlight(QColor(0, 90, 0));
    EXPECT_EQ(g->ColorBegin(), RGB(200, 20, 20));
    EXPECT_EQ(g->builds, 2);
}

// Enter and Leave are sent synchronously; the leave handler's exception must reach
// Application().OnException instead of leaving sendEvent, and both handlers get the control as
// sender.
TEST(GradientControl, MouseEnterAndLeaveReachTheHandlersUnderTheErrorHandler)
{
    TkGradient g;
    std::vector<QString> seen;
    g.OnMouseEnter = [&](QObject *s) { seen.push_back(s == &g ? "enter" : "?"); };
    g.OnMouseLeave = [&](QObject *s) {
        seen.push_back(s == &g ? "leave" : "?");
        throw std::runtime_error("dans le gestionnaire");
    };
    QStringList handled;
    Application().OnException = [&](const QString &text) { handled << text; };
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&g, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&g, &leave);
    // Cleared before the checks so a failing test does not leave later tests reporting into this
    // test's list.
    Application().OnException = nullptr;
    EXPECT_EQ(seen, (std::vector<QString> { "enter", "leave" }));
    EXPECT_EQ(handled, QStringList { "dans le gestionnaire" });
}

// ---- painting ------------------------------------------------------------------------------------

const QRgb Background = qRgb(0, 200, 0);
// Three distinct colours, green background, red fill and blue border, so each probed pixel tells
// which layer painted it; ColorBegin and ColorEnd are both the fill, so every pattern style gives
// a uniform red.
const QRgb Fill = qRgb(220, 0, 0);
const QRgb Border = qRgb(0, 0, 230);

// A parent with a plain background and one uniform red gradient child covering it.
struct Scene {
    QWidget parent;
    TkGradient *g;
    Scene(int w, int h, TShapeType shape, int border)
    {
        parent.resize(w, h);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, QColor(Background));
        parent.setPalette(pal);
        parent.setAutoFillBackground(true);
        g = new TkGradient(&parent);
        g->setGeometry(0, 0, w, h);
        g->SetColorBegin(RGB(220, 0, 0));
        g->SetColorEnd(RGB(220, 0, 0));
        g->SetBorderColor(RGB(0, 0, 230));
        g->SetShape(shape);
        g->SetBorderWidth(border);
    }
    // Converted to RGB32 so pixel() compares exactly with the qRgb constants.
    QImage Grab() { return parent.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

struct Probe {
    int x, y;
    QRgb colour;
};
struct PaintCase {
    const char *name;
    int w, h;
    TShapeType shape;
    int border;
    std::vector<Probe> probes;
};

// Each case builds a scene and probes pixels; circle and square on 304x134 use a 134-wide box
// centred as (304-134)/2 = 85, hence background at x 84 and 219, and a 40-pixel border on a 10x10
// control covers every pixel.
TEST(GradientPaint, BoxesClipsAndBorders)
{
    const std::vector<PaintCase> cases = {
        { "rectangle, no border: the whole control", 304, 134, stRectangle, 0,
            { { 0, 0, Fill }, { 303, 133, Fill }, { 152, 67, Fill } } },
        { "circle: box (85,0,219,134)", 304, 134, stCircle, 0,
            { { 84, 67, Background }, { 86, 67, Fill }, { 152, 0, Fill }, { 152, 67, Fill },
                { 217, 67, Fill }, { 219, 67, Background }, { 85, 0, Background }, { 218, 133, Background },
                { 0, 0, Background } } },
        { "ellipse: the whole control", 304, 134, stEllipse, 0,
            { { 0, 0, Background }, { 303, 133, Background }, { 1, 67, Fill }, { 152, 1, Fill },
                { 302, 67, Fill } } },
        { "square: box (85,0,219,134) unrounded", 304, 134, stSquare, 0,
            { { 84, 67, Background }, { 85, 0, Fill }, { 218, 133, Fill }, { 219, 67, Background } } },
        { "round rectangle: 33x33 corners", 304, 134, stRoundRect, 0,
            { { 0, 0, Background }, { 1, 1, Background }, { 303, 133, Background }, { 17, 0, Fill },
                { 0, 67, Fill }, { 5, 5, Fill }, { 303, 67, Fill } } },
        { "round square", 304, 134, stRoundSquare, 0,
            { { 85, 0, Background }, { 84, 67, Background }, { 152, 0, Fill }, { 85, 67, Fill },
                { 218, 67, Fill } } },
        { "rectangle, border 4: box (2,2,99,99)", 100, 100, stRectangle, 4,
            { { 0, 50, Border }, { 3, 50, Border }, { 4, 50, Fill }, { 95, 50, Fill }, { 96, 50, Border },
                { 99, 50, Border }, { 50, 0, Border }, { 50, 3, Border }, { 50, 4, Fill }, { 50, 96, Border },
                { 0, 0, Border }, { 99, 99, Border } } },
        { "rectangle, border 1: box is the client rectangle", 100, 100, stRectangle, 1,
            { { 0, 50, Border }, { 1, 50, Fill }, { 98, 50, Fill }, { 99, 50, Border }, { 50, 0, Border },
                { 50, 99, Border } } },
        { "rectangle, border 3", 100, 100, stRectangle, 3,
            { { 2, 50, Border }, { 3, 50, Fill }, { 96, 50, Fill }, { 97, 50, Border },
                { 99, 99, Border } } },
        { "border wider than the control", 10, 10, stRectangle, 40,
            { { 0, 0, Border }, { 5, 5, Border }, { 9, 9, Border } } },
        { "circle with border 3", 100, 100, stCircle, 3,
            { { 0, 0, Background }, { 0, 50, Border }, { 2, 50, Border }, { 50, 50, Fill },
                { 99, 50, Border }, { 50, 99, Border } } },
    };
    for (const PaintCase &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(c.w, c.h, c.shape, c.border);
        // Only the rectangle covers its whole rectangle; every other shape leaves parts of the
        // parent to show, so it must not claim opaque painting.
        EXPECT_EQ(s.g->testAttribute(Qt::WA_OpaquePaintEvent), c.shape == stRectangle);
        const QImage img = s.Grab();
        for (const Probe &p : c.probes)
            EXPECT_EQ(img.pixel(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
}

// Changing the shape toggles WA_OpaquePaintEvent both ways, and the ellipse's corner pixel (0,0)
// then shows the parent's background.
TEST(GradientPaint, ShapeChangeLetsTheParentShowThrough)
{
    Scene s(120, 60, stRectangle, 0);
    EXPECT_EQ(s.Grab().pixel(0, 0), Fill);
    s.g->SetShape(stEllipse);
    EXPECT_FALSE(s.g->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(s.Grab().pixel(0, 0), Background);
    s.g->SetShape(stRectangle);
    EXPECT_TRUE(s.g->testAttribute(Qt::WA_OpaquePaintEvent));
}

// The 2x2 fallback pattern stretched over 101x67: (0,0) and (100,66) show ColorBegin, red, the
// other two corners ColorEnd, blue, and every pixel must be exactly one of the two, so no scaled
// pixel mixes source pixels.
TEST(GradientPaint, ScalingTakesWholeSourcePixelsAndNothingIsDrawnWithoutAPattern)
{
    // The 2x2 checkerboard of the custom fallback, stretched: four blocks, no blended colour anywhere.
    Scene s(101, 67, stRectangle, 0);
    // The bracket makes the three writes a single rebuild, built with the new colours and the
    // custom style together.
    s.g->BeginUpdate();
    s.g->SetColorBegin(RGB(220, 0, 0));
    s.g->SetColorEnd(RGB(0, 0, 230));
    s.g->SetStyle(gsCustom);
    s.g->EndUpdate();
    const QImage img = s.Grab();
    EXPECT_EQ(img.pixel(0, 0), Fill);
    EXPECT_EQ(img.pixel(100, 0), Border);
    EXPECT_EQ(img.pixel(0, 66), Border);
    EXPECT_EQ(img.pixel(100, 66), Fill);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_TRUE(img.pixel(x, y) == Fill || img.pixel(x, y) == Border) << x << "," << y;

    // With no pattern (a failed custom handler) a non-opaque shape paints nothing over the parent.
    s.g->SetShape(stEllipse);
    // The handler now throws, so the rebuild the invalidation forces rethrows and leaves no
    // pattern; the non-opaque ellipse then lets the background show at its centre (50,33).
    s.g->OnCustom = [](QObject *, const TkGradientColors &, QImage &) { throw std::runtime_error("x"); };
    EXPECT_THROW(s.g->InvalidatePattern(), std::runtime_error);
    EXPECT_EQ(s.Grab().pixel(50, 33), Background);
}

} // namespace
