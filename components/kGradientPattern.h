#pragma once
// Gradient maths: the 256-entry colour table and the small fixed-size patterns built from it. No widget
// code here; the control (kGradient) only scales the finished pattern when it paints.
#include "Graphics.h"

#include <QImage>
#include <QObject>
#include <array>
#include <functional>

// One table entry, laid out as a 32-bit pixel of the pattern: blue, green, red, reserved.
struct alignas(4) TRGBQuad {
    quint8 rgbBlue;
    quint8 rgbGreen;
    quint8 rgbRed;
    quint8 rgbReserved;
};
static_assert(sizeof(TRGBQuad) == 4);

using TkGradientColors = std::array<TRGBQuad, 256>;
using TkGradientShift = qint8; // -100..100
using TkGradientRotation = qint8; // -100..100

enum TkGradientStyle : quint8 {
    gsCustom,
    gsRadialC,
    gsRadialT,
    gsRadialB,
    gsRadialL,
    gsRadialR,
    gsRadialTL,
    gsRadialTR,
    gsRadialBL,
    gsRadialBR,
    gsLinearH,
    gsLinearV,
    gsReflectedH,
    gsReflectedV,
    gsDiagonalLF,
    gsDiagonalLB,
    gsDiagonalRF,
    gsDiagonalRB,
    gsArrowL,
    gsArrowR,
    gsArrowU,
    gsArrowD,
    gsDiamond,
    gsButterfly,
    gsRadialRect,
};
constexpr int GradientStyleCount = gsRadialRect + 1;

// A generator: sets the pattern to its style's size (32 bits per pixel) and fills every pixel with one
// table entry.
using TPatternBuilder = void (*)(const TkGradientColors &Colors, QImage &Pattern);
// Indexed by style; the gsCustom entry is empty.
extern const std::array<TPatternBuilder, GradientStyleCount> PatternBuilders;

// The user's generator for gsCustom: the control as Sender, the table (read only) and the pattern.
using TCustomGradientEvent
    = std::function<void(QObject *Sender, const TkGradientColors &Colors, QImage &Pattern)>;

struct TGradientTable {
    TkGradientColors Colors;
    // The resolved start and finish colours after Reverse and before Shift (the gsCustom fallback's).
    TColor StartColor;
    TColor FinishColor;
};

// Builds the colour table. Shift and Rotation outside -100..100 are clamped.
TGradientTable BuildGradientColors(TColor ColorBegin, TColor ColorEnd, bool Reverse, int Shift, int Rotation);

// Fills Pattern for Style from Table: the style's generator, or for gsCustom the handler when assigned,
// else the 2x2 checkerboard of the start and finish colours.
void BuildGradientPattern(TkGradientStyle Style, const TGradientTable &Table, QImage &Pattern,
    QObject *Sender = nullptr, const TCustomGradientEvent &OnCustom = {});

namespace GradientPatternDetail
{
// The code that computes the rows of the circular styles. Auto takes the widest the processor has;
// tests and benchmarks name one to check or time it. A route the processor lacks falls back to the
// next narrower one.
enum class RadialRoute : quint8 { Auto, Avx512, Avx2, Portable };
extern RadialRoute RadialRows;
// Whether the processor (and this build) has the route; Auto and Portable always exist.
bool RadialRouteAvailable(RadialRoute route);
// The route the circular styles take now, Auto resolved.
RadialRoute RadialRouteInUse();
// Older switch, still honoured: when set, the circular styles take the portable route whatever
// RadialRows says.
extern bool PortableRadialRows;
}
