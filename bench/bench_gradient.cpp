// Gradient patterns: build time of every style against the physical floor, filling the same number of
// 32-bit pixels with one colour; and the time per paint of a 304x134 control.
#include "kGradient.h"
#include "kGradientPattern.h"

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

inline void Clobber()
{
    asm volatile("" ::: "memory");
}
template <class T> inline void Keep(T &value)
{
    asm volatile("" : : "r"(&value) : "memory");
}

// Calls per batch so that a batch lasts about half a millisecond.
int BatchSize(const std::function<void()> &call)
{
    int reps = 1;
    for (;;) {
        const auto start = Clock::now();
        for (int i = 0; i < reps; ++i)
            call();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (ns > 0.5e6 || reps >= (1 << 24))
            return reps;
        reps *= 2;
    }
}

double BatchTime(const std::function<void()> &call, int reps)
{
    const auto start = Clock::now();
    for (int i = 0; i < reps; ++i)
        call();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / reps;
}

// Best time per call in nanoseconds of each of the two, over many short batches taken in turn, so
// that other work on the machine spoils as little as possible and weighs on both alike.
std::pair<double, double> TimePair(const std::function<void()> &a, const std::function<void()> &b)
{
    const int repsA = BatchSize(a), repsB = BatchSize(b);
    double bestA = 1e300, bestB = 1e300;
    for (int batch = 0; batch < 150; ++batch) {
        bestA = std::min(bestA, BatchTime(a, repsA));
        bestB = std::min(bestB, BatchTime(b, repsB));
    }
    return { bestA, bestB };
}

double TimePerCall(const std::function<void()> &call)
{
    return TimePair(call, [] {}).first;
}

const char *const StyleNames[GradientStyleCount] = {
    "gsCustom",
    "gsRadialC",
    "gsRadialT",
    "gsRadialB",
    "gsRadialL",
    "gsRadialR",
    "gsRadialTL",
    "gsRadialTR",
    "gsRadialBL",
    "gsRadialBR",
    "gsLinearH",
    "gsLinearV",
    "gsReflectedH",
    "gsReflectedV",
    "gsDiagonalLF",
    "gsDiagonalLB",
    "gsDiagonalRF",
    "gsDiagonalRB",
    "gsArrowL",
    "gsArrowR",
    "gsArrowU",
    "gsArrowD",
    "gsDiamond",
    "gsButterfly",
    "gsRadialRect",
};

bool Circular(TkGradientStyle s)
{
    return s >= gsRadialC && s <= gsRadialBR;
}

// Build time and one-colour fill time of the same number of pixels, in ns per call.
std::pair<double, double> TimeBuildAndFill(TkGradientStyle style, const TGradientTable &table, QImage &pattern)
{
    BuildGradientPattern(style, table, pattern); // sizes the pattern; rebuilds reuse its buffer
    const qsizetype pixels = qsizetype(pattern.width()) * pattern.height();
    std::vector<quint32> floor(size_t(pixels) + 16);
    quint32 colour = 0xFF000000;
    return TimePair(
        [&] {
            BuildGradientPattern(style, table, pattern);
            Clobber();
        },
        [&] {
            std::fill_n(floor.data(), pixels, ++colour);
            Clobber();
        });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const TGradientTable table = BuildGradientColors(RGB(255, 255, 200), RGB(40, 0, 120), false, 0, 0);
    const double tableNs = TimePerCall([] {
        auto t = BuildGradientColors(clWhite, clBtnFace, false, 20, 30);
        Keep(t);
    });
    std::printf("colour table (BuildGradientColors, with a system colour): %.2f us\n\n", tableNs / 1000);

    std::printf("%-14s %9s %10s %10s %7s %6s\n", "style", "size", "build us", "fill us", "ratio", "goal");
    bool allMet = true;
    for (int i = 0; i < GradientStyleCount; ++i) {
        const auto style = TkGradientStyle(i);
        QImage pattern;
        const auto [buildNs, fillNs] = TimeBuildAndFill(style, table, pattern);
        const double ratio = buildNs / fillNs;
        const double goal = style == gsCustom ? 0 : Circular(style) ? 4 : 2;
        const bool met = goal == 0 || ratio <= goal;
        allMet = allMet && met;
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", pattern.width(), pattern.height());
        std::printf("%-14s %9s %10.2f %10.2f %6.2fx %6s%s\n", StyleNames[i], size, buildNs / 1000,
            fillNs / 1000, ratio, goal == 0 ? "-" : (Circular(style) ? "<=4x" : "<=2x"),
            met ? "" : "  MISSED");
    }
    std::printf("(gsCustom is the 2x2 fallback, written pixel by pixel: no goal)\n\n");

    // The circular styles through each route this processor has, side by side: the route taken above is
    // the widest, and processors without AVX-512 (or without AVX2) take the narrower ones.
    using GradientPatternDetail::RadialRoute;
    struct RouteColumn {
        RadialRoute route;
        const char *name;
    };
    std::vector<RouteColumn> routes;
    for (const RouteColumn r : { RouteColumn { RadialRoute::Avx512, "AVX-512" },
             RouteColumn { RadialRoute::Avx2, "AVX2" }, RouteColumn { RadialRoute::Portable, "portable" } }) {
        if (GradientPatternDetail::RadialRouteAvailable(r.route))
            routes.push_back(r);
    }
    std::printf("circular styles by route: build us / ratio to the fill (goal <= 4x)\n%-14s", "style");
    for (const RouteColumn &r : routes)
        std::printf(" %19s", r.name);
    std::printf("\n");
    std::vector<double> worstByRoute(routes.size(), 0);
    for (int i = gsRadialC; i <= gsRadialBR; ++i) {
        const auto style = TkGradientStyle(i);
        std::printf("%-14s", StyleNames[i]);
        for (size_t r = 0; r < routes.size(); ++r) {
            GradientPatternDetail::RadialRows = routes[r].route;
            QImage pattern;
            const auto [buildNs, fillNs] = TimeBuildAndFill(style, table, pattern);
            const double ratio = buildNs / fillNs;
            worstByRoute[r] = std::max(worstByRoute[r], ratio);
            std::printf(" %9.2f / %6.2fx", buildNs / 1000, ratio);
        }
        std::printf("\n");
    }
    GradientPatternDetail::RadialRows = RadialRoute::Auto;
    std::printf("%-14s", "worst");
    for (size_t r = 0; r < routes.size(); ++r)
        std::printf(" %11s%6.2fx%s", "", worstByRoute[r], worstByRoute[r] <= 4 ? " " : "!");
    std::printf("\n(! marks a route above the goal)\n");
    std::printf("\n");

    // Paint: one scaled copy of the cached pattern, plus clip and outline where the shape asks for them.
    struct PaintCase {
        const char *name;
        TkGradientStyle style;
        TShapeType shape;
        int border;
    };
    const PaintCase paints[] = {
        { "gsRadialC, rectangle, no border (shortcut)", gsRadialC, stRectangle, 0 },
        { "gsRadialRect, rectangle, no border (shortcut)", gsRadialRect, stRectangle, 0 },
        { "gsLinearH, rectangle, no border (shortcut)", gsLinearH, stRectangle, 0 },
        { "gsRadialC, rectangle, border 3", gsRadialC, stRectangle, 3 },
        { "gsRadialC, circle, no border", gsRadialC, stCircle, 0 },
        { "gsRadialC, ellipse, border 2", gsRadialC, stEllipse, 2 },
        { "gsRadialC, round rectangle, border 4", gsRadialC, stRoundRect, 4 },
    };
    QImage target(304, 134, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::gray);
    std::printf("paint of a 304x134 control (goal <= 500 us per paint)\n");
    double worst = 0;
    for (const PaintCase &p : paints) {
        TkGradient g;
        g.resize(304, 134);
        g.SetColorBegin(RGB(255, 255, 200));
        g.SetColorEnd(RGB(40, 0, 120));
        g.SetStyle(p.style);
        g.SetShape(p.shape);
        g.SetBorderWidth(p.border);
        const double ns = TimePerCall([&] {
            g.render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
            Clobber();
        });
        worst = std::max(worst, ns);
        std::printf("  %-48s %8.1f us\n", p.name, ns / 1000);
    }
    std::printf("\nbuild goals %s; slowest paint %.1f us (%s)\n", allMet ? "all met" : "NOT all met",
        worst / 1000, worst <= 500e3 ? "goal met" : "goal MISSED");
    return 0;
}
