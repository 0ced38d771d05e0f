#pragma once
// Small settings shared by the windows.
#include <QColor>
#include <QFont>
#include <QWidget>

// Paints the control's own background in the colour (a window's or panel's Color).
void SetBackgroundColor(QWidget *control, const QColor &color);
// Places a window in the middle of the primary screen's work area.
void CentreOnScreen(QWidget *form);
// The windows' font, "Lucida Sans Unicode", with a character height of the given pixels.
QFont LucidaFont(int pixels);
