#pragma once
// Small settings shared by the windows.
#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>

// Paints the control's own background in the colour (a window's or panel's Color).
void SetBackgroundColor(QWidget *control, const QColor &color);
// Places a window in the middle of the primary screen's work area.
void CentreOnScreen(QWidget *form);
// The windows' font, "Lucida Sans Unicode", with a character height of the given pixels.
QFont LucidaFont(int pixels);

// Another program can destroy a window's native window (xdotool windowclose, a session tool); the
// window system then tells only that it is gone, and Qt passes nothing on to the widget. Calls onLost,
// later from the event loop and under the general error handler, when that happens to form's own
// native window. Lasts as long as form.
void OnNativeWindowLost(QWidget *form, std::function<void()> onLost);
