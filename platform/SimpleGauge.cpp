#include "SimpleGauge.h"

#include "Graphics.h"

#include <QAccessible>
#include <QPainter>
#include <cmath>

TcySimpleGauge::TcySimpleGauge(QWidget *parent)
    : QWidget(parent)
{
}

void TcySimpleGauge::SetMax(double value)
{
    if (value == fMax)
        return;
    fMax = value;
    update();
    announceValue();
}

void TcySimpleGauge::SetPosition(double value)
{
    if (value == fPosition)
        return;
    fPosition = value;
    update();
    announceValue();
}

void TcySimpleGauge::announceValue()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, fPosition);
    QAccessible::updateAccessibility(&event);
}

int TcySimpleGauge::LitItems() const
{
    if (fMax <= 0 || ItemsCount <= 0 || fPosition <= 0)
        return 0;
    // A hair of tolerance so that exact fractions (3 of 3, 7 of 10) are not lost to rounding.
    const double lit = std::floor(ItemsCount * fPosition / fMax + 1e-9);
    return lit >= ItemsCount ? ItemsCount : int(lit);
}

void TcySimpleGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRect area = rect();

    // Bevels from the outside in; each one narrows the room left for the segments.
    for (const TGaugeBevel &bevel : Bevels) {
        for (int i = 0; i < bevel.Width && area.width() > 0 && area.height() > 0; ++i) {
            if (bevel.Style == bcLowered || bevel.Style == bcRaised) {
                const bool lowered = bevel.Style == bcLowered;
                const QColor topLeft = ToQColor(lowered ? bevel.ShadowColor : bevel.HighlightColor);
                const QColor bottomRight = ToQColor(lowered ? bevel.HighlightColor : bevel.ShadowColor);
                p.setPen(topLeft);
                p.drawLine(area.topLeft(), area.topRight());
                p.drawLine(area.topLeft(), area.bottomLeft());
                p.setPen(bottomRight);
                p.drawLine(area.bottomLeft(), area.bottomRight());
                p.drawLine(area.topRight(), area.bottomRight());
            }
            area.adjust(1, 1, -1, -1);
        }
    }
    if (ItemsCount <= 0 || area.width() <= 0)
        return;

    // Segments side by side across the inner width, one pixel apart, each ItemsHeight high and centred
    // vertically. When the bevels leave less height than that, they stay centred on the whole control.
    const int height = qMax(1, ItemsHeight);
    const QRect band = area.height() >= height ? area : rect();
    const int top = band.top() + (band.height() - height) / 2;
    const int lit = LitItems();
    const int count = ItemsCount;
    for (int i = 0; i < count; ++i) {
        const int left = area.left() + area.width() * i / count;
        const int right = area.left() + area.width() * (i + 1) / count - 1; // the gap to the next one
        if (right - left < 1)
            continue;
        const bool on = i < lit;
        p.setBrush(ToQColor(on ? ItemOnBrushColor : ItemOffBrushColor));
        p.setPen(ToQColor(on ? ItemOnPenColor : ItemOffPenColor));
        p.drawRect(QRect(left, top, right - left, height).adjusted(0, 0, -1, -1));
    }
}
