// The colour table and the pattern generators, checked without any widget.
#include "kGradientPattern.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace
{

// Rebuilds a TColor from the entry's named channel fields, so the comparisons do not depend on how
// the entry's bytes are laid out in memory.
TColor EntryColor(const TRGBQuad &e)
{
    return RGB(e.rgbRed, e.rgbGreen, e.rgbBlue);
}
// A grey with all three channels equal to v. With the black-to-white table, Gray(i) is exactly
// what entry i must hold.
TColor Gray(int v)
{
    return RGB(quint8(v), quint8(v), quint8(v));
}

// One BuildGradientColors call, given by its five arguments, together with a sparse list of
// (index, colour) pairs to check; entries that are not listed go unchecked.
struct TableCase {
    const char *name;
    TColor begin, end;
    bool reverse;
    int shift, rotation;
    std::vector<std::pair<int, TColor>> entries; // index, expected colour
};

// Each case builds one table and checks only the entries it lists. Worked numbers from these
// expectations: white to black puts 255 - 100 = 155 at entry 100. Red 200 to black keeps 200 at
// entries 0 and 1 and only reaches 199 at entry 2, so the blend is expected to round down. Shift
// 50 lifts entry 0 to 128, and shift 127 is expected to behave like 100. Rotation 1 peaks at entry
// 252 and then falls through 170 and 85 to 0 over the last three entries.
TEST(GradientColors, TableValues)
{
    const TColor red200 = RGB(200, 0, 0), red100 = RGB(100, 0, 0);
    const std::vector<TableCase> cases = {
        { "black to white", clBlack, clWhite, false, 0, 0,
            { { 0, Gray(0) }, { 1, Gray(1) }, { 128, Gray(128) }, { 255, Gray(255) } } },
        { "white to black", clWhite, clBlack, false, 0, 0,
            { { 0, Gray(255) }, { 100, Gray(155) }, { 255, Gray(0) } } },
        { "reverse", clBlack, clWhite, true, 0, 0, { { 0, Gray(255) }, { 255, Gray(0) } } },
        { "red 200 to 0 truncates", red200, clBlack, false, 0, 0,
            { { 0, red200 }, { 1, red200 }, { 2, RGB(199, 0, 0) }, { 255, clBlack } } },
        { "channels kept apart", RGB(255, 0, 0), RGB(0, 0, 255), false, 0, 0,
            { { 0, RGB(255, 0, 0) }, { 128, RGB(127, 0, 128) }, { 255, RGB(0, 0, 255) } } },
        { "shift 50", clBlack, clWhite, false, 50, 0,
            { { 0, Gray(128) }, { 128, Gray(191) }, { 255, Gray(255) } } },
        { "shift -50", clBlack, clWhite, false, -50, 0, { { 0, Gray(0) }, { 255, Gray(127) } } },
        { "shift 100", clBlack, clWhite, false, 100, 0,
            { { 0, Gray(255) }, { 128, Gray(255) }, { 255, Gray(255) } } },
        { "shift -100", clBlack, clWhite, false, -100, 0,
            { { 0, Gray(0) }, { 128, Gray(0) }, { 255, Gray(0) } } },
        { "shift beyond 100 is clamped", clBlack, clWhite, false, 127, 0,
            { { 0, Gray(255) }, { 255, Gray(255) } } },
        { "rotation 1", clBlack, clWhite, false, 0, 1,
            { { 0, Gray(0) }, { 251, Gray(253) }, { 252, Gray(255) }, { 253, Gray(170) }, { 254, Gray(85) },
                { 255, Gray(0) } } },
        { "rotation 50", clBlack, clWhite, false, 0, 50,
            { { 0, Gray(0) }, { 126, Gray(252) }, { 127, Gray(255) }, { 128, Gray(253) },
                { 255, Gray(0) } } },
        { "rotation -50", clBlack, clWhite, false, 0, -50,
            { { 0, Gray(255) }, { 127, Gray(2) }, { 128, Gray(0) }, { 129, Gray(3) }, { 255, Gray(255) } } },
        { "rotation 100", clBlack, red100, false, 0, 100,
            { { 0, red100 }, { 1, RGB(99, 0, 0) }, { 128, RGB(49, 0, 0) }, { 255, clBlack } } },
        { "rotation -100", clBlack, red100, false, 0, -100,
            { { 0, red100 }, { 1, red100 }, { 128, RGB(50, 0, 0) }, { 255, clBlack } } },
        { "rotation beyond -100 is clamped", clBlack, red100, false, 0, -128,
            { { 1, red100 }, { 128, RGB(50, 0, 0) } } },
        { "one colour with shift and rotation", RGB(10, 20, 30), RGB(10, 20, 30), true, 37, -63,
            { { 0, RGB(10, 20, 30) }, { 77, RGB(10, 20, 30) }, { 200, RGB(10, 20, 30) },
                { 255, RGB(10, 20, 30) } } },
    };
    // SCOPED_TRACE tags every failure inside this iteration with the case name, because one loop
    // runs all the cases.
    for (const TableCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TGradientTable t = BuildGradientColors(c.begin, c.end, c.reverse, c.shift, c.rotation);
        // EXPECT rather than ASSERT, so a wrong entry still lets the remaining entries and cases
        // report.
        for (const auto &[index, colour] : c.entries)
            EXPECT_EQ(EntryColor(t.Colors[index]), colour) << "entry " << index;
    }
}

// Checks the whole black-to-white table, then the raw byte order of one entry. The byte order
// matters because the pattern check below compares pixels against entries copied bit for bit.
TEST(GradientColors, BlackToWhiteIsTheIdentityAndEntriesAreBlueGreenRed)
{
    const TGradientTable t = BuildGradientColors(clBlack, clWhite, false, 0, 0);
    // ASSERT stops at the first wrong entry instead of flooding the output with up to 256
    // failures.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(EntryColor(t.Colors[i]), Gray(i)) << i;

    const TGradientTable c = BuildGradientColors(RGB(10, 20, 30), clBlack, false, 0, 0);
    // Reads entry 0 as raw bytes. RGB(10, 20, 30) must show up as 30, 20, 10: blue first, then
    // green, then red.
    const auto *bytes = reinterpret_cast<const quint8 *>(&c.Colors[0]);
    EXPECT_EQ(bytes[0], 30); // blue
    EXPECT_EQ(bytes[1], 20); // green
    EXPECT_EQ(bytes[2], 10); // red
}

// clBtnFace is expected to be resolved through GetSysColor before blending. With reverse set,
// StartColor and FinishColor hold the swapped ends, white and the face colour, even though shift
// 60 and rotation 40 are also given.
TEST(GradientColors, SystemColoursAreResolvedAndEndsAreTakenBeforeShift)
{
    const TColor face = GetSysColor(COLOR_BTNFACE);
    const TGradientTable t = BuildGradientColors(clBtnFace, clBlack, false, 0, 0);
    EXPECT_EQ(EntryColor(t.Colors[0]), face);
    EXPECT_EQ(t.StartColor, face);

    const TGradientTable r = BuildGradientColors(clBtnFace, clWhite, true, 60, 40);
    EXPECT_EQ(r.StartColor, clWhite);
    EXPECT_EQ(r.FinishColor, face);
}

// Index formulas written the plain way, pixel by pixel, to check the optimised generators against.
int Fold362(int v)
{
    // Makes v and 361 - v give the same value across the 362-pixel span. For example, 0 and 361
    // both give 0, and 180 and 181 both give 180.
    return std::min(v, 361 - v);
}
int Fold256(int v)
{
    // Distance from the middle pair of a 256-pixel span: 127 and 128 give 0, while 0 and 255 both
    // give 127.
    return v <= 127 ? 127 - v : v - 128;
}
int Round(double v)
{
    // Rounds half up. Only square roots reach it, and those are never negative, so truncating
    // after adding 0.5 is enough.
    return int(v + 0.5);
}
int Radial(int dx, int dy)
{
    // Euclidean distance rounded to the nearest index. For dx = dy = 180, the square root of 64800
    // is 254.56, which rounds to 255, the corner entry the Landmarks test expects.
    return Round(std::sqrt(double(dx * dx + dy * dy)));
}

// A style and the width and height its generator is expected to give the pattern.
struct StyleShape {
    TkGradientStyle style;
    int w, h;
};

const std::vector<StyleShape> &Styles()
{
    // Built once on first use and shared by all the tests. Sizes follow the index ranges: 128 by
    // 129 lets x + y in gsDiagonalLF reach exactly 127 + 128 = 255, and 362 = 2 × 181 gives
    // mirrored halves whose distance along an axis stops at 180. gsCustom is not listed.
    static const std::vector<StyleShape> styles = {
        { gsRadialC, 362, 362 },
        { gsRadialT, 362, 181 },
        { gsRadialB, 362, 181 },
        { gsRadialL, 181, 362 },
        { gsRadialR, 181, 362 },
        { gsRadialTL, 181, 181 },
        { gsRadialTR, 181, 181 },
        { gsRadialBL, 181, 181 },
        { gsRadialBR, 181, 181 },
        { gsLinearH, 256, 1 },
        { gsLinearV, 1, 256 },
        { gsReflectedH, 1, 512 },
        { gsReflectedV, 512, 1 },
        { gsDiagonalLF, 128, 129 },
        { gsDiagonalLB, 128, 129 },
        { gsDiagonalRF, 256, 256 },
        { gsDiagonalRB, 256, 256 },
        { gsArrowL, 129, 256 },
        { gsArrowR, 129, 256 },
        { gsArrowU, 256, 129 },
        { gsArrowD, 256, 129 },
        { gsDiamond, 256, 256 },
        { gsButterfly, 256, 256 },
        { gsRadialRect, 512, 512 },
    };
    return styles;
}

int ReferenceIndex(TkGradientStyle style, int x, int y)
{
    switch (style) {
    case gsRadialC:
        // 180 - Fold362 is 0 at columns 180 and 181 and 180 at the edges, so the index is the
        // rounded distance from the centre of the square.
        return Radial(180 - Fold362(x), 180 - Fold362(y));
    case gsRadialT:
        // The centre sits on the top row between columns 180 and 181; y is already the vertical
        // distance from it.
        return Radial(180 - Fold362(x), y);
    case gsRadialB:
        return Radial(180 - Fold362(x), 180 - y);
    case gsRadialL:
        return Radial(x, 180 - Fold362(y));
    case gsRadialR:
        return Radial(180 - x, 180 - Fold362(y));
    case gsRadialTL:
        return Radial(x, y);
    case gsRadialTR:
        return Radial(180 - x, y);
    case gsRadialBL:
        return Radial(x, 180 - y);
    case gsRadialBR:
        return Radial(180 - x, 180 - y);
    case gsLinearH:
        return x;
    case gsLinearV:
        return y;
    case gsReflectedH:
        // 255 at the top and bottom rows and 0 at rows 255 and 256. For example, y = 400 gives
        // min(400, 111) = 111, so the index is 144.
        return 255 - std::min(y, 511 - y);
    case gsReflectedV:
        return 255 - std::min(x, 511 - x);
    case gsDiagonalLF:
        return x + y;
    case gsDiagonalLB:
        // On a 128 by 129 pattern, 127 + y - x runs from 0 at (127, 0) to 255 at (0, 128).
        return 127 + y - x;
    case gsDiagonalRF:
        // 0 along the anti-diagonal x + y = 255, and 255 at the corners (0, 0) and (255, 255).
        return std::abs(x + y - 255);
    case gsDiagonalRB:
        return std::abs(x - y);
    case gsArrowL:
        // The tip is at x = 128 on rows 127 and 128, where the index is 0. At (0, 0) it reaches
        // 128 + 127 = 255.
        return 128 - x + Fold256(y);
    case gsArrowR:
        return x + Fold256(y);
    case gsArrowU:
        return 128 - y + Fold256(x);
    case gsArrowD:
        return y + Fold256(x);
    case gsDiamond:
        // The leading 1 keeps the minimum at 1 and the maximum at 1 + 127 + 127 = 255, so entry 0
        // never appears; Landmarks expects minIndex 1 for this style.
        return 1 + Fold256(x) + Fold256(y);
    case gsButterfly:
        // Ranges from 128 - 127 + 0 = 1 up to 128 + 127 = 255.
        return 128 - Fold256(x) + Fold256(y);
    case gsRadialRect:
        // Distance to the nearest edge: 0 on the border, 255 at the middle pixels 255 and 256. For
        // example, (500, 300) gives 11.
        return std::min({ x, 511 - x, y, 511 - y });
    default:
        // Returns -1 for any style not named in the cases above.
        return -1;
    }
}

// With the black-to-white table, a pixel's grey level is the table index it took.
int IndexAt(const QImage &p, int x, int y)
{
    // Only valid with a grey table. EXPECT is used because gtest's ASSERT macros need a function
    // that returns void.
    const QRgb c = p.pixel(x, y);
    EXPECT_TRUE(qRed(c) == qBlue(c) && qGreen(c) == qBlue(c)) << "not a table entry at " << x << "," << y;
    return qBlue(c);
}

bool IsCircular(TkGradientStyle style)
{
    // Counts every enum value from gsRadialC through gsRadialBR as circular. These are the styles
    // the route loop below runs once per radial route.
    return style >= gsRadialC && style <= gsRadialBR;
}

// Every pixel of the style's pattern against its index formula; the number of mismatches.
int CheckEveryPixel(const StyleShape &s, const TGradientTable &t)
{
    // Starts empty; the generator is expected to set the pattern's size and format itself.
    QImage p;
    if (!PatternBuilders[s.style]) {
        ADD_FAILURE() << "no generator";
        // Returns -1 so that the caller's comparison with 0 fails as well.
        return -1;
    }
    PatternBuilders[s.style](t.Colors, p);
    EXPECT_EQ(p.format(), QImage::Format_RGB32);
    // Stops on a wrong size before the loops read rows or columns the image may not have.
    if (p.size() != QSize(s.w, s.h)) {
        ADD_FAILURE() << "size " << p.width() << "x" << p.height();
        return -1;
    }
    int mismatches = 0;
    for (int y = 0; y < s.h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(p.constScanLine(y));
        for (int x = 0; x < s.w; ++x) {
            // A pixel must be the table entry's 32 bits copied verbatim. With the coloured table,
            // a pixel assembled from the wrong bytes differs from its entry.
            const QRgb expected = std::bit_cast<quint32>(t.Colors[ReferenceIndex(s.style, x, y)]);
            // Every mismatch is counted, but only the first three are described, so that one
            // broken style does not bury the rest of the output.
            if (row[x] != expected && mismatches++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " expected entry "
                              << ReferenceIndex(s.style, x, y);
        }
    }
    return mismatches;
}

// Restores the automatic choice of route when a test ends, whatever it forced.
struct RouteGuard {
    // Runs on every exit from the test, including a failed ASSERT, so the global route settings a
    // test forced cannot leak into later tests.
    ~RouteGuard()
    {
        GradientPatternDetail::RadialRows = GradientPatternDetail::RadialRoute::Auto;
        GradientPatternDetail::PortableRadialRows = false;
    }
};

TEST(GradientPatterns, EveryStyleMatchesItsIndexFormulaAtEveryPixel)
{
    using GradientPatternDetail::RadialRoute;
    // Declared before any route is forced, so the destructor undoes every change made below.
    RouteGuard guard;
    // Grey levels name the entries; in the coloured table red, green and blue differ, so that a pixel
    // put together from the wrong bytes shows too.
    const TGradientTable tables[] = { BuildGradientColors(clBlack, clWhite, false, 0, 0),
        BuildGradientColors(RGB(250, 3, 40), RGB(7, 240, 130), false, 0, 0) };
    for (const TGradientTable &t : tables) {
        for (const StyleShape &s : Styles()) {
            // Circular styles are skipped here because the route loop below covers them.
            if (IsCircular(s.style))
                continue;
            SCOPED_TRACE(testing::Message() << "style " << int(s.style));
            EXPECT_EQ(CheckEveryPixel(s, t), 0);
        }
        // The circular styles through every route this processor has: the widest is taken by
        // default, the others by processors without it.
        for (const RadialRoute route :
            { RadialRoute::Auto, RadialRoute::Avx512, RadialRoute::Avx2, RadialRoute::Portable }) {
            // Routes this processor lacks are skipped. Auto and Portable are always present, as
            // the next test requires.
            if (!GradientPatternDetail::RadialRouteAvailable(route))
                continue;
            // The global setting is read by the generators, so every call after this assignment
            // uses the forced route.
            GradientPatternDetail::RadialRows = route;
            for (const StyleShape &s : Styles()) {
                if (!IsCircular(s.style))
                    continue;
                SCOPED_TRACE(testing::Message() << "style " << int(s.style) << " route " << int(route));
                EXPECT_EQ(CheckEveryPixel(s, t), 0);
            }
        }
    }
    // gsCustom has no table generator; BuildGradientPattern handles it separately, as the
    // GradientCustom tests show.
    EXPECT_EQ(PatternBuilders[gsCustom], nullptr);
}

TEST(GradientPatterns, RouteSelectionFallsBackToWhatTheProcessorHas)
{
    using GradientPatternDetail::RadialRoute;
    RouteGuard guard;
    EXPECT_TRUE(GradientPatternDetail::RadialRouteAvailable(RadialRoute::Auto));
    EXPECT_TRUE(GradientPatternDetail::RadialRouteAvailable(RadialRoute::Portable));
    const bool avx512 = GradientPatternDetail::RadialRouteAvailable(RadialRoute::Avx512);
    const bool avx2 = GradientPatternDetail::RadialRouteAvailable(RadialRoute::Avx2);
    // The route Auto is expected to resolve to: AVX-512 if present, else AVX2, else the portable
    // code.
    const RadialRoute widest = avx512 ? RadialRoute::Avx512
        : avx2                        ? RadialRoute::Avx2
                                      : RadialRoute::Portable;
    // Each case is the route asked for, the state of the portable switch, and the route expected
    // in use.
    const struct {
        RadialRoute asked;
        bool portableSwitch;
        RadialRoute taken;
    } cases[] = {
        { RadialRoute::Auto, false, widest },
        { RadialRoute::Avx512, false, widest },
        { RadialRoute::Avx2, false, avx2 ? RadialRoute::Avx2 : RadialRoute::Portable },
        { RadialRoute::Portable, false, RadialRoute::Portable },
        // The older switch still forces the portable code.
        { RadialRoute::Auto, true, RadialRoute::Portable },
        { RadialRoute::Avx2, true, RadialRoute::Portable },
    };
    for (const auto &c : cases) {
        GradientPatternDetail::RadialRows = c.asked;
        GradientPatternDetail::PortableRadialRows = c.portableSwitch;
        // RouteInUse resolves the two globals set just above into the single route the generators
        // will take.
        EXPECT_EQ(GradientPatternDetail::RadialRouteInUse(), c.taken)
            << "asked " << int(c.asked) << (c.portableSwitch ? " with the portable switch" : "");
    }
}

// A pixel position and the table index its grey level must show.
struct Landmark {
    int x, y, index;
};
struct LandmarkCase {
    TkGradientStyle style;
    std::vector<Landmark> points;
    int minIndex, maxIndex;
    // The minimum and maximum fields give the full range of indices expected across the pattern,
    // not just at the landmarks.
    bool mirrorH, mirrorV; // the pattern equals its left-right / top-bottom mirror image
};

TEST(GradientPatterns, Landmarks)
{
    const std::vector<LandmarkCase> cases = {
        { gsRadialC, { { 180, 180, 0 }, { 181, 181, 0 }, { 0, 0, 255 }, { 361, 361, 255 }, { 0, 180, 180 } },
            0, 255, true, true },
        { gsRadialT, { { 180, 0, 0 }, { 181, 0, 0 }, { 0, 0, 180 }, { 0, 180, 255 }, { 361, 180, 255 } }, 0,
            255, true, false },
        { gsRadialB, { { 180, 180, 0 }, { 181, 180, 0 }, { 0, 180, 180 }, { 361, 0, 255 } }, 0, 255, true,
            false },
        { gsRadialL, { { 0, 180, 0 }, { 0, 181, 0 }, { 0, 0, 180 }, { 180, 361, 255 } }, 0, 255, false,
            true },
        { gsRadialR, { { 180, 180, 0 }, { 180, 181, 0 }, { 180, 0, 180 }, { 0, 0, 255 } }, 0, 255, false,
            true },
        { gsRadialTL, { { 0, 0, 0 }, { 180, 0, 180 }, { 90, 90, 127 }, { 180, 180, 255 }, { 60, 80, 100 } },
            0, 255, false, false },
        { gsRadialTR, { { 180, 0, 0 }, { 0, 0, 180 }, { 0, 180, 255 } }, 0, 255, false, false },
        { gsRadialBL, { { 0, 180, 0 }, { 180, 180, 180 }, { 180, 0, 255 } }, 0, 255, false, false },
        { gsRadialBR, { { 180, 180, 0 }, { 0, 180, 180 }, { 0, 0, 255 } }, 0, 255, false, false },
        { gsRadialRect,
            { { 0, 0, 0 }, { 511, 0, 0 }, { 200, 511, 0 }, { 511, 300, 0 }, { 255, 255, 255 },
                { 256, 256, 255 }, { 10, 300, 10 }, { 500, 300, 11 } },
            0, 255, true, true },
        { gsLinearH, { { 0, 0, 0 }, { 77, 0, 77 }, { 255, 0, 255 } }, 0, 255, false, true },
        { gsLinearV, { { 0, 0, 0 }, { 0, 77, 77 }, { 0, 255, 255 } }, 0, 255, true, false },
        { gsReflectedH, { { 0, 0, 255 }, { 0, 511, 255 }, { 0, 255, 0 }, { 0, 256, 0 }, { 0, 400, 144 } }, 0,
            255, true, true },
        { gsReflectedV, { { 0, 0, 255 }, { 511, 0, 255 }, { 255, 0, 0 }, { 256, 0, 0 }, { 100, 0, 155 } }, 0,
            255, true, true },
        { gsDiagonalLF, { { 0, 0, 0 }, { 127, 0, 127 }, { 0, 128, 128 }, { 127, 128, 255 } }, 0, 255, false,
            false },
        { gsDiagonalLB, { { 127, 0, 0 }, { 0, 0, 127 }, { 127, 128, 128 }, { 0, 128, 255 } }, 0, 255, false,
            false },
        { gsDiagonalRF, { { 0, 0, 255 }, { 255, 255, 255 }, { 128, 127, 0 }, { 128, 128, 1 }, { 255, 0, 0 } },
            0, 255, false, false },
        { gsDiagonalRB, { { 0, 0, 0 }, { 255, 255, 0 }, { 255, 0, 255 }, { 0, 255, 255 }, { 10, 3, 7 } }, 0,
            255, false, false },
        { gsArrowL, { { 128, 127, 0 }, { 128, 128, 0 }, { 128, 0, 127 }, { 0, 0, 255 }, { 0, 255, 255 } }, 0,
            255, false, true },
        { gsArrowR, { { 0, 127, 0 }, { 0, 128, 0 }, { 0, 0, 127 }, { 128, 0, 255 }, { 128, 255, 255 } }, 0,
            255, false, true },
        { gsArrowU, { { 127, 128, 0 }, { 128, 128, 0 }, { 0, 128, 127 }, { 0, 0, 255 }, { 255, 0, 255 } }, 0,
            255, true, false },
        { gsArrowD, { { 127, 0, 0 }, { 128, 0, 0 }, { 0, 0, 127 }, { 0, 128, 255 }, { 255, 128, 255 } }, 0,
            255, true, false },
        { gsDiamond, { { 127, 127, 1 }, { 128, 128, 1 }, { 0, 0, 255 }, { 255, 255, 255 }, { 0, 127, 128 } },
            1, 255, true, true },
        { gsButterfly,
            { { 0, 127, 1 }, { 127, 0, 255 }, { 0, 0, 128 }, { 127, 127, 128 }, { 255, 128, 1 },
                { 128, 255, 255 } },
            1, 255, true, true },
    };
    // A black-to-white table, so every pixel's blue channel is its index.
    const TGradientTable t = BuildGradientColors(clBlack, clWhite, false, 0, 0);
    for (const LandmarkCase &c : cases) {
        SCOPED_TRACE(int(c.style));
        QImage p;
        // A worked landmark for gsRadialC: (0, 180) gives dx = 180 - 0 and dy = 180 - 180 = 0, so
        // the index is 180.
        PatternBuilders[c.style](t.Colors, p);
        for (const Landmark &l : c.points)
            EXPECT_EQ(IndexAt(p, l.x, l.y), l.index) << "at " << l.x << "," << l.y;
        // Scans every pixel to find the lowest and highest index used, so a value out of range
        // anywhere fails the test, not only at the landmarks.
        int lo = 255, hi = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                lo = std::min(lo, qBlue(p.pixel(x, y)));
                hi = std::max(hi, qBlue(p.pixel(x, y)));
            }
        EXPECT_EQ(lo, c.minIndex);
        EXPECT_EQ(hi, c.maxIndex);
        if (c.mirrorH) {
            // mirrored(true, false) flips left to right. Equality with the original means the
            // pattern is symmetric about its vertical centre line.
            EXPECT_EQ(p.mirrored(true, false), p);
        }
        if (c.mirrorV) {
            EXPECT_EQ(p.mirrored(false, true), p);
        }
    }
}

TEST(GradientPatterns, OneColourGivesAUniformPatternInEveryStyle)
{
    const TColor c = RGB(10, 20, 30);
    // With both ends the same colour, every entry is that colour whatever the shift and rotation,
    // so any index pattern must come out as a single flat colour.
    const TGradientTable t = BuildGradientColors(c, c, false, -45, 70);
    for (const StyleShape &s : Styles()) {
        QImage p;
        PatternBuilders[s.style](t.Colors, p);
        // Filling a fresh RGB32 image gives a reference to compare against whole-image with QImage
        // equality.
        QImage uniform(p.size(), QImage::Format_RGB32);
        uniform.fill(qRgb(10, 20, 30));
        EXPECT_EQ(p, uniform) << int(s.style);
    }
}

// QImage is implicitly shared, so copy and p start on the same pixels. Rebuilding must write into
// p's own data: the copy has to keep entry 0 of the old table (0) while p shows the new one (255).
TEST(GradientPatterns, RebuildReusesThePatternWithoutTouchingCopies)
{
    QImage p;
    BuildGradientPattern(gsLinearH, BuildGradientColors(clBlack, clWhite, false, 0, 0), p);
    const QImage copy = p;
    BuildGradientPattern(gsLinearH, BuildGradientColors(clWhite, clBlack, false, 0, 0), p);
    EXPECT_EQ(qBlue(copy.pixel(0, 0)), 0);
    EXPECT_EQ(qBlue(p.pixel(0, 0)), 255);
    // Pixels are stored blue, green, red in memory.
    BuildGradientPattern(gsLinearH, BuildGradientColors(RGB(10, 20, 30), RGB(10, 20, 30), false, 0, 0), p);
    // The first pixel's bytes in memory must come out blue, green, red.
    EXPECT_EQ(p.constBits()[0], 30);
    EXPECT_EQ(p.constBits()[1], 20);
    EXPECT_EQ(p.constBits()[2], 10);
}

TEST(GradientCustom, WithoutHandlerAcheckerboardOfTheUnshiftedEnds)
{
    const TColor a = RGB(200, 10, 10), b = RGB(10, 10, 200);
    // Starts at a different size and format, showing that the build replaces both.
    QImage p(5, 7, QImage::Format_ARGB32);
    // Reverse swaps the ends; shift and rotation have no effect here.
    BuildGradientPattern(gsCustom, BuildGradientColors(a, b, true, 60, -30), p);
    // Reverse makes b the start and a the finish. The start colour fills (0, 0) and (1, 1), and
    // the finish colour fills the other diagonal.
    ASSERT_EQ(p.size(), QSize(2, 2));
    EXPECT_EQ(p.format(), QImage::Format_RGB32);
    EXPECT_EQ(p.pixel(0, 0), qRgb(10, 10, 200));
    EXPECT_EQ(p.pixel(1, 1), qRgb(10, 10, 200));
    EXPECT_EQ(p.pixel(1, 0), qRgb(200, 10, 10));
    EXPECT_EQ(p.pixel(0, 1), qRgb(200, 10, 10));
}

TEST(GradientCustom, HandlerFillsThePatternOrLeavesItAsItWas)
{
    QObject sender;
    const TGradientTable t = BuildGradientColors(clBlack, clWhite, false, 0, 0);
    QObject *seenSender = nullptr;
    int seenLast = -1;
    // Captures the locals by reference so the test can see what the handler was handed. Entry 255
    // of the black-to-white table has red 255.
    const TCustomGradientEvent fill = [&](QObject *s, const TkGradientColors &colors, QImage &pattern) {
        seenSender = s;
        seenLast = colors[255].rgbRed;
        pattern = QImage(3, 1, QImage::Format_RGB32);
        pattern.fill(qRgb(1, 2, 3));
    };
    QImage p;
    BuildGradientPattern(gsCustom, t, p, &sender, fill);
    EXPECT_EQ(seenSender, &sender);
    EXPECT_EQ(seenLast, 255);
    EXPECT_EQ(p.size(), QSize(3, 1));
    EXPECT_EQ(p.pixel(2, 0), qRgb(1, 2, 3));

    const QImage before = p.copy();
    // A handler that writes nothing must leave the pattern as it was. before is a deep copy, so
    // the comparison is against separate pixel data.
    BuildGradientPattern(gsCustom, t, p, &sender, [](QObject *, const TkGradientColors &, QImage &) {});
    EXPECT_EQ(p, before);

    const TCustomGradientEvent fail
        = [](QObject *, const TkGradientColors &, QImage &) { throw std::runtime_error("boom"); };
    // An exception thrown by the handler is expected to reach the caller of BuildGradientPattern
    // rather than be swallowed.
    EXPECT_THROW(BuildGradientPattern(gsCustom, t, p, &sender, fail), std::runtime_error);
}

} // namespace
