#include "kGradient.h"

#include "Application.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

TkGradient::TkGradient(QWidget *parent)
    : QWidget(parent)
    , fColorBegin(clWhite)
    , fColorEnd(clBtnFace)
    , fUseSysColors(false)
    , fStyle(gsRadialC)
    , fShift(0)
    , fRotation(0)
    , fShape(stRectangle)
    , fReverse(false)
    , fBorderColor(clActiveBorder)
    , fBorderWidth(0)
{
    // A rectangle covers its whole bounds, so the parent need not paint behind it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    resize(100, 100);
    RebuildPattern();
}

TkGradient::~TkGradient() = default;

void TkGradient::SetColorBegin(TColor value)
{
    if (value == fColorBegin)
        return;
    fColorBegin = value;
    fUseSysColors = false;
    RebuildPattern();
}

void TkGradient::SetColorEnd(TColor value)
{
    if (value == fColorEnd)
        return;
    fColorEnd = value;
    fUseSysColors = false;
    RebuildPattern();
}

void TkGradient::SetUseSysColors(bool value)
{
    if (value == fUseSysColors)
        return;
    fUseSysColors = value;
    if (value)
        ApplySysColors();
}

void TkGradient::SetStyle(TkGradientStyle value)
{
    if (value == fStyle)
        return;
    fStyle = value;
    RebuildPattern();
}

void TkGradient::SetShift(int value)
{
    value = std::clamp(value, -100, 100);
    if (value == fShift)
        return;
    fShift = TkGradientShift(value);
    RebuildPattern();
}

void TkGradient::SetRotation(int value)
{
    value = std::clamp(value, -100, 100);
    if (value == fRotation)
        return;
    fRotation = TkGradientRotation(value);
    RebuildPattern();
}

void TkGradient::SetReverse(bool value)
{
    if (value == fReverse)
        return;
    fReverse = value;
    RebuildPattern();
}

void TkGradient::SetShape(TShapeType value)
{
    if (value == fShape)
        return;
    fShape = value;
    setAttribute(Qt::WA_OpaquePaintEvent, value == stRectangle);
    update();
}

void TkGradient::SetBorderColor(TColor value)
{
    if (value == fBorderColor)
        return;
    fBorderColor = value;
    update();
}

void TkGradient::SetBorderWidth(int value)
{
    value = std::max(value, 0);
    if (value == fBorderWidth)
        return;
    fBorderWidth = value;
    update();
}

bool TkGradient::CopyPatternTo(QImage *Bitmap) const
{
    if (!fPatternReady || fUpdateCount != 0 || !Bitmap)
        return false;
    *Bitmap = fPattern;
    return true;
}

void TkGradient::InvalidatePattern()
{
    RebuildPattern();
}

void TkGradient::BeginUpdate()
{
    ++fUpdateCount;
}

void TkGradient::EndUpdate()
{
    --fUpdateCount;
    if (fUpdateCount == 0 && !fPatternReady)
        RebuildPattern();
}

void TkGradient::RebuildPattern()
{
    fPatternReady = false;
    if (fUpdateCount != 0)
        return;
    const TGradientTable table = BuildGradientColors(fColorBegin, fColorEnd, fReverse, fShift, fRotation);
    // A copy, so that a handler may reassign OnCustom while it runs.
    const TCustomGradientEvent handler = OnCustom;
    BuildGradientPattern(fStyle, table, fPattern, this, handler);
    fPatternReady = true;
    // Only our bounds, and without erasing: the pattern covers them.
    update();
}

void TkGradient::ApplySysColors()
{
    BeginUpdate();
    try {
        SetColorBegin(GetSysColor(COLOR_ACTIVECAPTION));
    } catch (...) {
        EndUpdate();
        throw;
    }
    try {
        SetColorEnd(GetSysColor(COLOR_GRADIENTACTIVECAPTION));
        fUseSysColors = true;
    } catch (...) {
        // Without the second colour the gradient falls back to a plain first colour.
        if (fColorEnd != fColorBegin) {
            fColorEnd = fColorBegin;
            fPatternReady = false;
        }
        fUseSysColors = false;
    }
    EndUpdate();
}

namespace
{

// The outline of a shape inscribed in r, as a path whose aliased fill takes the pixels with their
// centres inside; corner is the width and height of a rounded corner's ellipse.
QPainterPath ShapePath(TShapeType shape, const QRectF &r, double corner)
{
    QPainterPath path;
    switch (shape) {
    case stRoundRect:
    case stRoundSquare:
        path.addRoundedRect(r, corner / 2, corner / 2);
        break;
    case stEllipse:
    case stCircle:
        path.addEllipse(r);
        break;
    default:
        path.addRect(r);
        break;
    }
    return path;
}

} // namespace

void TkGradient::Paint()
{
    if (!fPatternReady)
        return;
    QPainter painter(this);
    // Scaling takes one source pixel per destination pixel, without smoothing; edges are not blended.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);

    const int b = fBorderWidth;
    if (b == 0 && fShape == stRectangle) {
        painter.drawImage(QRect(0, 0, width(), height()), fPattern);
        return;
    }

    // The box: inset by half the pen and enlarged by one pixel, so that a pen centred on its outline
    // runs along the control's own edges.
    int l = b / 2, t = b / 2;
    int w = b > 0 ? width() - b + 1 : width();
    int h = b > 0 ? height() - b + 1 : height();
    const int s = w < h ? w : h;
    const bool square = fShape == stSquare || fShape == stRoundSquare || fShape == stCircle;
    if (square) {
        l += (w - s) / 2;
        t += (h - s) / 2;
        w = s;
        h = s;
    }
    const QRect box(l, t, w, h); // right and bottom exclusive: (l, t, l + w, t + h)
    const int corner = s / 4;

    // Painting uses control coordinates directly, so the clip needs no move by a window origin.
    if (w > 0 && h > 0) {
        if (fShape == stRectangle) {
            painter.drawImage(box, fPattern);
        } else {
            painter.setClipPath(ShapePath(fShape, QRectF(box), corner));
            painter.drawImage(box, fPattern);
            painter.setClipping(false);
        }
    }
    if (b <= 0)
        return;

    // The border: the pixels a pen of width b centred on the box's outline covers, from half a pen
    // outside each edge line to half a pen inside it. Filled as a ring rather than stroked, so that
    // every side gets the same width and the ring meets the clipped fill without a gap.
    const int ol = l - b / 2, ot = t - b / 2;
    const int orr = l + w - 1 - b / 2 + b, ob = t + h - 1 - b / 2 + b;
    if (orr <= ol || ob <= ot)
        return;
    const QRectF outer(ol, ot, orr - ol, ob - ot);
    const QRectF inner(ol + b, ot + b, orr - ol - 2 * b, ob - ot - 2 * b);
    QPainterPath ring = ShapePath(fShape, outer, corner + b - 1);
    if (inner.width() > 0 && inner.height() > 0)
        ring.addPath(ShapePath(fShape, inner, std::max(corner - b - 1, 0)));
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, ToQColor(fBorderColor));
}

void TkGradient::paintEvent(QPaintEvent *)
{
    Paint();
}

void TkGradient::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The palette change stands in for the system's settings-change message.
    if (event->type() == QEvent::PaletteChange && fUseSysColors)
        Guarded([this] { ApplySysColors(); });
}

void TkGradient::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (const auto handler = OnMouseEnter)
        Guarded([&] { handler(this); });
}

void TkGradient::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (const auto handler = OnMouseLeave)
        Guarded([&] { handler(this); });
}
