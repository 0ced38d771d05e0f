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
// Window frames. A window manager is told which caption-bar buttons and handles the frame has and what
// the user may do with the window; without one, or off X, these change nothing.
//
// A tool window's caption bar (title and border) without any button or resize handle: the window can be
// moved only. Close requests from the window system are refused, so the window closes its own way.
void SetToolWindowFrame(QWidget *form);
// A fixed-size window's frame: caption bar with the system menu, minimise and close boxes; no maximise
// box and no resize handles.
void SetFixedWindowFrame(QWidget *form);

// The windows' font, "Lucida Sans Unicode", with a character height of the given pixels.
QFont LucidaFont(int pixels);

// Another program can destroy a window's native window (xdotool windowclose, a session tool); the
// window system then tells only that it is gone, and Qt passes nothing on to the widget. Calls onLost,
// later from the event loop and under the general error handler, when that happens to form's own
// native window. Lasts as long as form.
void OnNativeWindowLost(QWidget *form, std::function<void()> onLost);
