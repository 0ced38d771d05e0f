#include "kGradientPattern.h"

#include "MulDiv.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace GradientPatternDetail
{
RadialRoute RadialRows = RadialRoute::Auto;
bool PortableRadialRows = false;
}

namespace
{

// Table entries are copied to the pattern as whole 32-bit words: read on this platform, an entry is
// 0xAARRGGBB with the reserved byte on top, exactly a Format_RGB32 pixel.
static_assert(std::endian::native == std::endian::little, "pattern pixels are stored blue first");

struct Channels {
    int c[3]; // red, green, blue
};

Channels Split(TColor color)
{
    return { { GetRValue(color), GetGValue(color), GetBValue(color) } };
}

// Sets the pattern's size and format (reusing its buffer when they already match) and returns the first
// row, with the row stride in pixels.
quint32 *Prepare(QImage &pattern, int width, int height, qsizetype &stride)
{
    if (pattern.size() != QSize(width, height) || pattern.format() != QImage::Format_RGB32)
        pattern = QImage(width, height, QImage::Format_RGB32);
    uchar *bits = pattern.bits(); // detaches from any copy handed out earlier
    if (!bits)
        throw std::bad_alloc();
    stride = pattern.bytesPerLine() / qsizetype(sizeof(quint32));
    return reinterpret_cast<quint32 *>(bits);
}

// Entry i of the table as a pattern pixel.
inline quint32 Pixel(const TkGradientColors &colors, int i)
{
    return std::bit_cast<quint32>(colors[size_t(i)]);
}

// dst[k] = src[k] for k = 0..n-1. Runs are short (at most 256 pixels) and many, so they are copied
// inline in blocks of eight rather than through a library call each.
typedef quint32 EightPixels __attribute__((vector_size(32), aligned(4), may_alias));
typedef quint32 FourPixels __attribute__((vector_size(16), aligned(4), may_alias));
inline void CopyRun(quint32 *dst, const quint32 *src, int n)
{
    int k = 0;
    for (; k + 8 <= n; k += 8)
        *reinterpret_cast<EightPixels *>(dst + k) = *reinterpret_cast<const EightPixels *>(src + k);
    if (k + 4 <= n) {
        *reinterpret_cast<FourPixels *>(dst + k) = *reinterpret_cast<const FourPixels *>(src + k);
        k += 4;
    }
    // No loop for the last few: the compiler would turn it back into a library call.
    switch (n - k) {
    case 3:
        dst[k + 2] = src[k + 2];
        [[fallthrough]];
    case 2:
        dst[k + 1] = src[k + 1];
        [[fallthrough]];
    case 1:
        dst[k] = src[k];
        break;
    default:
        break;
    }
}

// The generators made of runs are built twice, and the wider one is picked at load time where the
// processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define RUN_BUILDER __attribute__((target_clones("avx2", "default")))
#else
#define RUN_BUILDER
#endif

// dst[k] = src[-k] for k = 0..n-1; the two never overlap, which lets the compiler reverse whole vectors.
inline void ReverseCopy(quint32 *__restrict dst, const quint32 *__restrict src, int n)
{
    for (int k = 0; k < n; ++k)
        dst[k] = src[-k];
}

// Runs of consecutive table entries, rising or falling, copied as whole blocks: the falling runs come
// from a reversed copy of the table made once per build.
class Ramps
{
public:
    explicit Ramps(const TkGradientColors &colors)
    {
        std::memcpy(fForward, colors.data(), sizeof fForward);
        ReverseCopy(fReversed, fForward + 255, 256);
    }
    // dst[k] = entry first + k, for k = 0..n-1.
    void Forward(quint32 *dst, int first, int n) const { CopyRun(dst, fForward + first, n); }
    // dst[k] = entry first - k, for k = 0..n-1.
    void Backward(quint32 *dst, int first, int n) const { CopyRun(dst, fReversed + (255 - first), n); }

private:
    quint32 fForward[256];
    quint32 fReversed[256];
};

// ---- circular radial family ----------------------------------------------------------------------

constexpr int RadialSide = 181; // computed block; mirrored to 362 where the style is 362 wide or high

// The index of a radial pixel: the integer nearest to the square root of n = dx² + dy². Single precision
// gives the same indices as double here: n never exceeds 2 x 180², and the root of an integer in that
// range stays more than 1/2000 away from any half-way point, far above single precision's error.
inline int RadialIndex(int n)
{
    return int(std::sqrt(float(n)) + 0.5f);
}

// One row of the computed block: row[x] = entry RadialIndex(sq[x] + sqy) for x = 0..180, and the same
// value at row[width - 1 - x] when the row is mirrored. The wider routes below compute the same row.
void RadialRowPortable(
    const int *sq, int sqy, const TkGradientColors &colors, quint32 *row, int width, bool mirrorX)
{
    const quint32 *table = reinterpret_cast<const quint32 *>(colors.data());
    quint32 *mirror = row + width - 1;
#if defined(__SSE2__)
    // Four square roots at a time, each group's look-ups and stores done at once so that they overlap
    // the roots of the next group.
    const __m128i y = _mm_set1_epi32(sqy);
    const __m128 half = _mm_set1_ps(0.5f);
    constexpr int last = RadialSide - 4; // the last group overlaps the one before rather than run over
    for (int x = 0;; x += 4) {
        x = std::min(x, last);
        const __m128i n = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(sq + x)), y);
        const __m128i i = _mm_cvttps_epi32(_mm_add_ps(_mm_sqrt_ps(_mm_cvtepi32_ps(n)), half));
        // The indices stay below 256, so the low half of each lane is the whole index.
        const quint32 p0 = table[_mm_extract_epi16(i, 0)], p1 = table[_mm_extract_epi16(i, 2)],
                      p2 = table[_mm_extract_epi16(i, 4)], p3 = table[_mm_extract_epi16(i, 6)];
        row[x] = p0;
        row[x + 1] = p1;
        row[x + 2] = p2;
        row[x + 3] = p3;
        if (mirrorX) {
            mirror[-x] = p0;
            mirror[-x - 1] = p1;
            mirror[-x - 2] = p2;
            mirror[-x - 3] = p3;
        }
        if (x == last)
            break;
    }
#else
    for (int x = 0; x < RadialSide; ++x) {
        const quint32 p = table[RadialIndex(sq[x] + sqy)];
        row[x] = p;
        if (mirrorX)
            mirror[-x] = p;
    }
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PALVEX_GRADIENT_AVX512 1
// The same row sixteen pixels at a time on processors with AVX-512. Along a row the index never falls
// (or never rises) and moves by at most one from a pixel to the next (the distances of neighbours
// differ by at most one), so sixteen neighbours take entries from sixteen consecutive ones: one load of
// those and one in-register permute.
__attribute__((target("avx512f"))) void RadialRowAvx512(
    const int *sq, int sqy, const TkGradientColors &colors, quint32 *row, int width, bool mirrorX)
{
    const int *table = reinterpret_cast<const int *>(colors.data());
    // The zero-masking forms with every lane on: GCC 12 warns about the plain forms' undefined source.
    const __mmask16 all = 0xFFFF;
    const __m512i y = _mm512_set1_epi32(sqy);
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512i reversed = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i lane0 = _mm512_setzero_si512(), lane15 = _mm512_set1_epi32(15),
                  top = _mm512_set1_epi32(256 - 16);
    constexpr int last = RadialSide - 16; // the last group overlaps the one before rather than run over
    for (int x = 0;; x += 16) {
        x = std::min(x, last);
        const __m512i n = _mm512_add_epi32(_mm512_loadu_si512(sq + x), y);
        const __m512i i = _mm512_maskz_cvttps_epi32(
            all, _mm512_add_ps(_mm512_maskz_sqrt_ps(all, _mm512_maskz_cvtepi32_ps(all, n)), half));
        // The smallest index is at one end of the group; the window stays inside the table's 256.
        const __m512i first = _mm512_maskz_min_epi32(all,
            _mm512_maskz_min_epi32(all, _mm512_maskz_permutexvar_epi32(all, lane0, i),
                _mm512_maskz_permutexvar_epi32(all, lane15, i)),
            top);
        const __m512i window = _mm512_loadu_si512(table + _mm512_cvtsi512_si32(first));
        const __m512i pixels = _mm512_maskz_permutexvar_epi32(all, _mm512_sub_epi32(i, first), window);
        _mm512_storeu_si512(row + x, pixels);
        if (mirrorX)
            _mm512_storeu_si512(row + width - 16 - x, _mm512_maskz_permutexvar_epi32(all, reversed, pixels));
        if (x == last)
            break;
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define PALVEX_GRADIENT_AVX2 1
// The same row eight pixels at a time on processors with AVX2, from windows of eight entries.
__attribute__((target("avx2"))) void RadialRowAvx2(
    const int *sq, int sqy, const TkGradientColors &colors, quint32 *row, int width, bool mirrorX)
{
    const int *table = reinterpret_cast<const int *>(colors.data());
    const __m256i y = _mm256_set1_epi32(sqy);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i lane7 = _mm256_set1_epi32(7), top = _mm256_set1_epi32(256 - 8);
    constexpr int last = RadialSide - 8; // the last group overlaps the one before rather than run over
    for (int x = 0;; x += 8) {
        x = std::min(x, last);
        const __m256i n = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(sq + x)), y);
        const __m256i i = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_sqrt_ps(_mm256_cvtepi32_ps(n)), half));
        // The smallest index is at one end of the group; the window stays inside the table's 256. Found
        // without leaving the vector registers, but for the load's address.
        const __m256i first
            = _mm256_min_epi32(_mm256_min_epi32(_mm256_broadcastd_epi32(_mm256_castsi256_si128(i)),
                                   _mm256_permutevar8x32_epi32(i, lane7)),
                top);
        const __m256i window
            = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(table + _mm256_cvtsi256_si32(first)));
        const __m256i pixels = _mm256_permutevar8x32_epi32(window, _mm256_sub_epi32(i, first));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + x), pixels);
        if (mirrorX) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + width - 8 - x),
                _mm256_permutevar8x32_epi32(pixels, reversed));
        }
        if (x == last)
            break;
    }
}
#endif

using RadialRowFunction = void (*)(const int *, int, const TkGradientColors &, quint32 *, int, bool);

} // namespace

namespace GradientPatternDetail
{
bool RadialRouteAvailable(RadialRoute route)
{
    switch (route) {
    case RadialRoute::Avx512:
#ifdef PALVEX_GRADIENT_AVX512
        return __builtin_cpu_supports("avx512f");
#else
        return false;
#endif
    case RadialRoute::Avx2:
#ifdef PALVEX_GRADIENT_AVX2
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    case RadialRoute::Auto:
    case RadialRoute::Portable:
        break;
    }
    return true;
}

RadialRoute RadialRouteInUse()
{
    static const bool avx512 = RadialRouteAvailable(RadialRoute::Avx512);
    static const bool avx2 = RadialRouteAvailable(RadialRoute::Avx2);
    const RadialRoute asked = PortableRadialRows ? RadialRoute::Portable : RadialRows;
    if (avx512 && (asked == RadialRoute::Auto || asked == RadialRoute::Avx512))
        return RadialRoute::Avx512;
    if (avx2 && asked != RadialRoute::Portable)
        return RadialRoute::Avx2;
    return RadialRoute::Portable;
}
} // namespace GradientPatternDetail

namespace
{

RadialRowFunction RadialRow()
{
    switch (GradientPatternDetail::RadialRouteInUse()) {
#ifdef PALVEX_GRADIENT_AVX512
    case GradientPatternDetail::RadialRoute::Avx512:
        return RadialRowAvx512;
#endif
#ifdef PALVEX_GRADIENT_AVX2
    case GradientPatternDetail::RadialRoute::Avx2:
        return RadialRowAvx2;
#endif
    default:
        return RadialRowPortable;
    }
}

// Computes the 181x181 block at the top-left with dx = X or 180 - X and dy = Y or 180 - Y, and writes
// every mirrored pixel from the same value.
void BuildRadial(const TkGradientColors &colors, QImage &pattern, bool dxFromRight, bool dyFromBottom,
    bool mirrorX, bool mirrorY)
{
    const int width = mirrorX ? 2 * RadialSide : RadialSide;
    const int height = mirrorY ? 2 * RadialSide : RadialSide;
    qsizetype stride;
    quint32 *bits = Prepare(pattern, width, height, stride);
    const RadialRowFunction radialRow = RadialRow();

    int sq[RadialSide];
    for (int k = 0; k < RadialSide; ++k) {
        const int d = dxFromRight ? RadialSide - 1 - k : k;
        sq[k] = d * d;
    }
    for (int y = 0; y < RadialSide; ++y) {
        const int dy = dyFromBottom ? RadialSide - 1 - y : y;
        quint32 *row = bits + y * stride;
        radialRow(sq, dy * dy, colors, row, width, mirrorX);
        if (mirrorY)
            std::memcpy(bits + (height - 1 - y) * stride, row, size_t(width) * sizeof(quint32));
    }
}

void BuildRadialC(const TkGradientColors &c, QImage &p)
{
    BuildRadial(c, p, true, true, true, true);
}
void BuildRadialT(const TkGradientColors &c, QImage &p)
{
    BuildRadial(c, p, true, false, true, false);
}
void BuildRadialB(const TkGradientColors &c, QImage &p)
{
    BuildRadial(c, p, true, true, true, false);
}
void BuildRadialL(const TkGradientColors &c, QImage &p)
{
    BuildRadial(c, p, false, true, false, true);
}
void BuildRadialR(const TkGradientColors &c, QImage &p)
{
    BuildRadial(c, p, true, true, false, true);
}
void BuildRadialTL(const TkGradientColors &c, QImage &p)
{
    BuildRadial(c, p, false, false, false, false);
}
void BuildRadialTR(const TkGradientColors &c, QImage &p)
{
    BuildRadial(c, p, true, false, false, false);
}
void BuildRadialBL(const TkGradientColors &c, QImage &p)
{
    BuildRadial(c, p, false, true, false, false);
}
void BuildRadialBR(const TkGradientColors &c, QImage &p)
{
    BuildRadial(c, p, true, true, false, false);
}

// ---- rectangular radial ---------------------------------------------------------------------------

RUN_BUILDER void BuildRadialRect(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 512, 512, stride);
    const Ramps ramps(colors);
    for (int y = 0; y < 256; ++y) {
        quint32 *row = bits + y * stride;
        ramps.Forward(row, 0, y); // X = 0..Y-1: X
        std::fill(row + y, row + 512 - y, Pixel(colors, y)); // X = Y..511-Y: Y
        ramps.Backward(row + 512 - y, y - 1, y); // X = 512-Y..511: 511 - X
        std::memcpy(bits + (511 - y) * stride, row, 512 * sizeof(quint32));
    }
}

// ---- linear and reflected -------------------------------------------------------------------------

void BuildLinearH(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 1, stride);
    std::memcpy(bits, colors.data(), 256 * sizeof(quint32));
}

void BuildLinearV(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 1, 256, stride);
    if (stride == 1) { // one-pixel rows lie end to end
        std::memcpy(bits, colors.data(), 256 * sizeof(quint32));
        return;
    }
    for (int y = 0; y < 256; ++y)
        bits[y * stride] = Pixel(colors, y);
}

// The 512 values of a reflected pattern in a row: entries 255 down to 0, then 0 up to 255.
void WriteReflected(quint32 *dst, const TkGradientColors &colors)
{
    quint32 forward[256];
    std::memcpy(forward, colors.data(), sizeof forward);
    ReverseCopy(dst, forward + 255, 256);
    std::memcpy(dst + 256, forward, sizeof forward);
}

void BuildReflectedH(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 1, 512, stride);
    if (stride == 1) { // one-pixel rows lie end to end
        WriteReflected(bits, colors);
        return;
    }
    for (int y = 0; y < 256; ++y) {
        bits[y * stride] = Pixel(colors, 255 - y);
        bits[(511 - y) * stride] = Pixel(colors, 255 - y);
    }
}

void BuildReflectedV(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 512, 1, stride);
    WriteReflected(bits, colors);
}

// ---- diagonal -------------------------------------------------------------------------------------

RUN_BUILDER void BuildDiagonalLF(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 128, 129, stride);
    const Ramps ramps(colors);
    for (int y = 0; y < 129; ++y)
        ramps.Forward(bits + y * stride, y, 128); // X + Y
}

RUN_BUILDER void BuildDiagonalLB(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 128, 129, stride);
    const Ramps ramps(colors);
    for (int y = 0; y < 129; ++y)
        ramps.Backward(bits + y * stride, 127 + y, 128); // 127 + Y - X
}

// valley[j] = entry |j - 255| for j = 0..510: a row of either folded diagonal is one stretch of it, so
// each row is written in one run from its own start, never from an odd place in the row.
struct Valley {
    quint32 v[512]; // the last one is spare room for the reflected row written first
    explicit Valley(const TkGradientColors &colors)
    {
        WriteReflected(v, colors); // entries 255..0, then 0..255: one 0 too many
        std::memmove(v + 256, v + 257, 255 * sizeof(quint32));
    }
};

RUN_BUILDER void BuildDiagonalRF(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 256, stride);
    const Valley valley(colors);
    for (int y = 0; y < 256; ++y)
        CopyRun(bits + y * stride, valley.v + y, 256); // |X + Y - 255|
}

RUN_BUILDER void BuildDiagonalRB(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 256, stride);
    const Valley valley(colors);
    for (int y = 0; y < 256; ++y)
        CopyRun(bits + y * stride, valley.v + 255 - y, 256); // |X - Y|
}

// ---- folded: arrows, diamond, butterfly -----------------------------------------------------------

RUN_BUILDER void BuildArrowL(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 129, 256, stride);
    const Ramps ramps(colors);
    for (int y = 0; y < 128; ++y)
        ramps.Backward(bits + y * stride, 255 - y, 129); // 255 - X - Y
    for (int y = 128; y < 256; ++y)
        ramps.Backward(bits + y * stride, y, 129); // Y - X
}

RUN_BUILDER void BuildArrowR(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 129, 256, stride);
    const Ramps ramps(colors);
    for (int y = 0; y < 128; ++y)
        ramps.Forward(bits + y * stride, 127 - y, 129); // X - Y + 127
    for (int y = 128; y < 256; ++y)
        ramps.Forward(bits + y * stride, y - 128, 129); // X + Y - 128
}

RUN_BUILDER void BuildArrowU(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 129, stride);
    const Ramps ramps(colors);
    for (int y = 0; y < 129; ++y) {
        quint32 *row = bits + y * stride;
        ramps.Backward(row, 255 - y, 128); // X = 0..127: 255 - X - Y
        ramps.Forward(row + 128, 128 - y, 128); // X = 128..255: X - Y
    }
}

RUN_BUILDER void BuildArrowD(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 129, stride);
    const Ramps ramps(colors);
    for (int y = 0; y < 129; ++y) {
        quint32 *row = bits + y * stride;
        ramps.Backward(row, y + 127, 128); // X = 0..127: Y - X + 127
        ramps.Forward(row + 128, y, 128); // X = 128..255: Y + X - 128
    }
}

RUN_BUILDER void BuildDiamond(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 256, stride);
    const Ramps ramps(colors);
    for (int y = 0; y < 128; ++y) {
        quint32 *row = bits + y * stride;
        ramps.Backward(row, 255 - y, 128); // 255 - X - Y
        ramps.Forward(row + 128, 128 - y, 128); // X - Y
    }
    for (int y = 128; y < 256; ++y) {
        quint32 *row = bits + y * stride;
        ramps.Backward(row, y, 128); // Y - X
        ramps.Forward(row + 128, y - 127, 128); // X + Y - 255
    }
}

RUN_BUILDER void BuildButterfly(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 256, stride);
    const Ramps ramps(colors);
    for (int y = 0; y < 128; ++y) {
        quint32 *row = bits + y * stride;
        ramps.Forward(row, 128 - y, 128); // X - Y + 128
        ramps.Backward(row + 128, 255 - y, 128); // 383 - X - Y
    }
    for (int y = 128; y < 256; ++y) {
        quint32 *row = bits + y * stride;
        ramps.Forward(row, y - 127, 128); // X + Y - 127
        ramps.Backward(row + 128, y, 128); // Y - X + 128
    }
}

void BuildChecker(TColor start, TColor finish, QImage &pattern)
{
    if (pattern.width() != 2 || pattern.height() != 2 || pattern.format() != QImage::Format_RGB32)
        pattern = QImage(2, 2, QImage::Format_RGB32);
    if (pattern.isNull())
        throw std::bad_alloc();
    const QRgb s = qRgb(GetRValue(start), GetGValue(start), GetBValue(start));
    const QRgb f = qRgb(GetRValue(finish), GetGValue(finish), GetBValue(finish));
    pattern.setPixel(0, 0, s);
    pattern.setPixel(1, 0, f);
    pattern.setPixel(0, 1, f);
    pattern.setPixel(1, 1, s);
}

} // namespace

const std::array<TPatternBuilder, GradientStyleCount> PatternBuilders = {
    nullptr, // gsCustom
    BuildRadialC,
    BuildRadialT,
    BuildRadialB,
    BuildRadialL,
    BuildRadialR,
    BuildRadialTL,
    BuildRadialTR,
    BuildRadialBL,
    BuildRadialBR,
    BuildLinearH,
    BuildLinearV,
    BuildReflectedH,
    BuildReflectedV,
    BuildDiagonalLF,
    BuildDiagonalLB,
    BuildDiagonalRF,
    BuildDiagonalRB,
    BuildArrowL,
    BuildArrowR,
    BuildArrowU,
    BuildArrowD,
    BuildDiamond,
    BuildButterfly,
    BuildRadialRect,
};

TGradientTable BuildGradientColors(TColor ColorBegin, TColor ColorEnd, bool Reverse, int Shift, int Rotation)
{
    Shift = std::clamp(Shift, -100, 100);
    Rotation = std::clamp(Rotation, -100, 100);

    TGradientTable table;
    const TColor begin = ColorToRGB(ColorBegin) & 0xFFFFFF;
    const TColor end = ColorToRGB(ColorEnd) & 0xFFFFFF;
    table.StartColor = Reverse ? end : begin;
    table.FinishColor = Reverse ? begin : end;

    Channels s = Split(table.StartColor);
    Channels f = Split(table.FinishColor);
    for (int k = 0; k < 3; ++k) {
        if (Shift > 0)
            s.c[k] += MulDiv(f.c[k] - s.c[k], Shift, 100);
        else if (Shift < 0)
            f.c[k] += MulDiv(f.c[k] - s.c[k], Shift, 100);
    }

    const int r = MulDiv(255, Rotation, 100);
    int v[3][256];
    for (int k = 0; k < 3; ++k) {
        const int sc = s.c[k], fc = f.c[k], d = fc - sc;
        int *out = v[k];
        // C++ division truncates towards zero, as the table's arithmetic requires.
        if (r == 0) {
            for (int i = 0; i < 256; ++i)
                out[i] = sc + (i * d) / 255;
        } else if (r > 0) {
            const int p = 255 - r;
            for (int i = 0; i < p; ++i)
                out[i] = sc + (i * d) / p;
            for (int i = p; i < 256; ++i)
                out[i] = sc + ((255 - i) * d) / r;
        } else {
            const int q = -r;
            for (int i = 0; i <= q; ++i)
                out[i] = fc - (i * d) / q;
            for (int i = q + 1; i < 256; ++i)
                out[i] = fc - ((255 - i) * d) / (255 - q);
        }
    }
    for (int i = 0; i < 256; ++i) {
        // The reserved byte is set opaque so that a pattern pixel is a valid Format_RGB32 word.
        table.Colors[i] = { quint8(v[2][i]), quint8(v[1][i]), quint8(v[0][i]), 0xFF };
    }
    return table;
}

void BuildGradientPattern(TkGradientStyle Style, const TGradientTable &Table, QImage &Pattern,
    QObject *Sender, const TCustomGradientEvent &OnCustom)
{
    if (Style < GradientStyleCount && PatternBuilders[Style]) {
        PatternBuilders[Style](Table.Colors, Pattern);
        return;
    }
    if (OnCustom)
        OnCustom(Sender, Table.Colors, Pattern);
    else
        BuildChecker(Table.StartColor, Table.FinishColor, Pattern);
}
