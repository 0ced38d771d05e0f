/*
 * Converts between packed colour values and QColor, resolving system colours against the
 * application's palette. ToQColor first passes its value through ColorToRGB, which hands any value
 * with bit 31 set to GetSysColor; that maps the low byte to a palette role.
 */
#include "Graphics.h"

#include <QGuiApplication>
#include <QPalette>

// Alpha is dropped; red lands in the low byte, so QColor(255, 0, 0) gives 0x0000FF, which is
// clRed.
TColor FromQColor(const QColor &c) { return RGB(quint8(c.red()), quint8(c.green()), quint8(c.blue())); }

QColor ToQColor(TColor color)
{
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor GetSysColor(int index)
{
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case COLOR_ACTIVECAPTION:
        return FromQColor(pal.color(QPalette::Active, QPalette::Highlight));
    case COLOR_GRADIENTACTIVECAPTION:
        // A factor of 150 makes the highlight half again as bright.
        return FromQColor(pal.color(QPalette::Active, QPalette::Highlight).lighter(150));
    case COLOR_ACTIVEBORDER:
        return FromQColor(pal.color(QPalette::Active, QPalette::Window));
    case COLOR_WINDOW:
        return FromQColor(pal.color(QPalette::Base));
    case COLOR_WINDOWTEXT:
        return FromQColor(pal.color(QPalette::WindowText));
    case COLOR_HIGHLIGHT:
        return FromQColor(pal.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT:
        return FromQColor(pal.color(QPalette::HighlightedText));
    case COLOR_BTNFACE:
        return FromQColor(pal.color(QPalette::Button));
    case COLOR_BTNSHADOW:
        return FromQColor(pal.color(QPalette::Dark));
    case COLOR_BTNTEXT:
        return FromQColor(pal.color(QPalette::ButtonText));
    case COLOR_BTNHIGHLIGHT:
        return FromQColor(pal.color(QPalette::Light));
    default:
        // Any index not listed above, such as 0, gets the window colour.
        return FromQColor(pal.color(QPalette::Window));
    }
}

TColor ColorToRGB(TColor color)
{
    // For example, clBtnFace (0xFF00000F) resolves through index 15 to the Button role.
    if (color & 0x80000000u) // not the whole flag: clNone and clDefault have other high bits
        return GetSysColor(int(color & 0xFF));
    return color;
}
