#include "kGradientPattern.h"

#include "MulDiv.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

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
    if (pattern.width() != width || pattern.height() != height || pattern.format() != QImage::Format_RGB32)
        pattern = QImage(width, height, QImage::Format_RGB32);
    uchar *bits = pattern.bits(); // detaches from any copy handed out earlier
    if (!bits)
        throw std::bad_alloc();
    stride = pattern.bytesPerLine() / qsizetype(sizeof(quint32));
    return reinterpret_cast<quint32 *>(bits);
}

struct Lut {
    quint32 v[256];
    explicit Lut(const TkGradientColors &colors)
    {
        for (int i = 0; i < 256; ++i)
            v[i] = std::bit_cast<quint32>(colors[i]);
    }
};

// dst[k] = lut[first + k] for k = 0..n-1.
inline void Forward(quint32 *dst, const quint32 *lut, int first, int n)
{
    std::memcpy(dst, lut + first, size_t(n) * sizeof(quint32));
}

// dst[k] = lut[first - k] for k = 0..n-1.
inline void Backward(quint32 *dst, const quint32 *lut, int first, int n)
{
    const quint32 *src = lut + first;
    for (int k = 0; k < n; ++k)
        dst[k] = src[-k];
}

// ---- circular radial family ----------------------------------------------------------------------

constexpr int RadialSide = 181; // computed block; mirrored to 362 where the style is 362 wide or high

// Computes the 181x181 block at the top-left with dx = X or 180 - X and dy = Y or 180 - Y, and writes
// every mirrored pixel from the same value.
void BuildRadial(const TkGradientColors &colors, QImage &pattern, bool dxFromRight, bool dyFromBottom,
    bool mirrorX, bool mirrorY)
{
    const int width = mirrorX ? 2 * RadialSide : RadialSide;
    const int height = mirrorY ? 2 * RadialSide : RadialSide;
    qsizetype stride;
    quint32 *bits = Prepare(pattern, width, height, stride);
    const Lut lut(colors);

    int sq[RadialSide];
    for (int k = 0; k < RadialSide; ++k) {
        const int d = dxFromRight ? RadialSide - 1 - k : k;
        sq[k] = d * d;
    }
    int index[RadialSide];
    for (int y = 0; y < RadialSide; ++y) {
        const int dy = dyFromBottom ? RadialSide - 1 - y : y;
        const int sqy = dy * dy;
        // Kept apart from the table look-up so that the square roots run several at a time.
        for (int x = 0; x < RadialSide; ++x)
            index[x] = int(std::sqrt(double(sq[x] + sqy)) + 0.5);
        quint32 *row = bits + y * stride;
        for (int x = 0; x < RadialSide; ++x)
            row[x] = lut.v[index[x]];
        if (mirrorX) {
            for (int x = 0; x < RadialSide; ++x)
                row[width - 1 - x] = row[x];
        }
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

void BuildRadialRect(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 512, 512, stride);
    const Lut lut(colors);
    for (int y = 0; y < 256; ++y) {
        quint32 *row = bits + y * stride;
        std::fill(row + y, row + 512 - y, lut.v[y]);
        for (int x = 0; x < y; ++x) {
            row[x] = lut.v[x];
            row[511 - x] = lut.v[x];
        }
        std::memcpy(bits + (511 - y) * stride, row, 512 * sizeof(quint32));
    }
}

// ---- linear and reflected -------------------------------------------------------------------------

void BuildLinearH(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 1, stride);
    const Lut lut(colors);
    Forward(bits, lut.v, 0, 256);
}

void BuildLinearV(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 1, 256, stride);
    const Lut lut(colors);
    for (int y = 0; y < 256; ++y)
        bits[y * stride] = lut.v[y];
}

void BuildReflectedH(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 1, 512, stride);
    const Lut lut(colors);
    for (int y = 0; y < 256; ++y) {
        bits[y * stride] = lut.v[255 - y];
        bits[(511 - y) * stride] = lut.v[255 - y];
    }
}

void BuildReflectedV(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 512, 1, stride);
    const Lut lut(colors);
    Backward(bits, lut.v, 255, 256);
    Forward(bits + 256, lut.v, 0, 256);
}

// ---- diagonal -------------------------------------------------------------------------------------

void BuildDiagonalLF(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 128, 129, stride);
    const Lut lut(colors);
    for (int y = 0; y < 129; ++y)
        Forward(bits + y * stride, lut.v, y, 128); // X + Y
}

void BuildDiagonalLB(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 128, 129, stride);
    const Lut lut(colors);
    for (int y = 0; y < 129; ++y)
        Backward(bits + y * stride, lut.v, 127 + y, 128); // 127 + Y - X
}

void BuildDiagonalRF(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 256, stride);
    const Lut lut(colors);
    for (int y = 0; y < 256; ++y) {
        quint32 *row = bits + y * stride;
        Backward(row, lut.v, 255 - y, 256 - y); // X = 0..255-Y: 255 - X - Y
        Forward(row + 256 - y, lut.v, 1, y); // X = 256-Y..255: X + Y - 255
    }
}

void BuildDiagonalRB(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 256, stride);
    const Lut lut(colors);
    for (int y = 0; y < 256; ++y) {
        quint32 *row = bits + y * stride;
        Backward(row, lut.v, y, y + 1); // X = 0..Y: Y - X
        Forward(row + y + 1, lut.v, 1, 255 - y); // X = Y+1..255: X - Y
    }
}

// ---- folded: arrows, diamond, butterfly -----------------------------------------------------------

void BuildArrowL(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 129, 256, stride);
    const Lut lut(colors);
    for (int y = 0; y < 128; ++y)
        Backward(bits + y * stride, lut.v, 255 - y, 129); // 255 - X - Y
    for (int y = 128; y < 256; ++y)
        Backward(bits + y * stride, lut.v, y, 129); // Y - X
}

void BuildArrowR(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 129, 256, stride);
    const Lut lut(colors);
    for (int y = 0; y < 128; ++y)
        Forward(bits + y * stride, lut.v, 127 - y, 129); // X - Y + 127
    for (int y = 128; y < 256; ++y)
        Forward(bits + y * stride, lut.v, y - 128, 129); // X + Y - 128
}

void BuildArrowU(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 129, stride);
    const Lut lut(colors);
    for (int y = 0; y < 129; ++y) {
        quint32 *row = bits + y * stride;
        Backward(row, lut.v, 255 - y, 128); // X = 0..127: 255 - X - Y
        Forward(row + 128, lut.v, 128 - y, 128); // X = 128..255: X - Y
    }
}

void BuildArrowD(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 129, stride);
    const Lut lut(colors);
    for (int y = 0; y < 129; ++y) {
        quint32 *row = bits + y * stride;
        Backward(row, lut.v, y + 127, 128); // X = 0..127: Y - X + 127
        Forward(row + 128, lut.v, y, 128); // X = 128..255: Y + X - 128
    }
}

void BuildDiamond(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 256, stride);
    const Lut lut(colors);
    for (int y = 0; y < 128; ++y) {
        quint32 *row = bits + y * stride;
        Backward(row, lut.v, 255 - y, 128); // 255 - X - Y
        Forward(row + 128, lut.v, 128 - y, 128); // X - Y
    }
    for (int y = 128; y < 256; ++y) {
        quint32 *row = bits + y * stride;
        Backward(row, lut.v, y, 128); // Y - X
        Forward(row + 128, lut.v, y - 127, 128); // X + Y - 255
    }
}

void BuildButterfly(const TkGradientColors &colors, QImage &pattern)
{
    qsizetype stride;
    quint32 *bits = Prepare(pattern, 256, 256, stride);
    const Lut lut(colors);
    for (int y = 0; y < 128; ++y) {
        quint32 *row = bits + y * stride;
        Forward(row, lut.v, 128 - y, 128); // X - Y + 128
        Backward(row + 128, lut.v, 255 - y, 128); // 383 - X - Y
    }
    for (int y = 128; y < 256; ++y) {
        quint32 *row = bits + y * stride;
        Forward(row, lut.v, y - 127, 128); // X + Y - 127
        Backward(row + 128, lut.v, y, 128); // Y - X + 128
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
