#pragma once
#include "ShownText.h" // CutForMessage
#include <QFont>
#include <QString>
#include <functional>

class QScreen;

// The plain modal message box with one OK button; returns once the user has acknowledged it, whatever
// termination or quit is pending meanwhile. Its lines break after a space or a "/" only (a path between its
// folders, never inside a name); the text copied from it and the text a screen reader reads are the text
// as given.
void ShowMessage(const QString &text);
// The general error handler's box (same box, error icon).
void ShowErrorMessage(const QString &text);

// The widest a line of a message box's text may be on that screen: a comfortable reading width, and
// never so wide that the box would leave the screen.
int MessageTextWidth(const QScreen *screen);

// The text laid out in lines no wider than width pixels in that font, broken between words where it can
// be and anywhere in a word that alone is wider; the lines joined by "\n" (removing them gives the text
// back). For texts that nothing else wraps, such as a tooltip.
QString WrapToWidth(const QString &text, const QFont &font, int width);
// The widest a tooltip's line may be on that screen.
int ToolTipTextWidth(const QScreen *screen);

// Tests install a recorder: it receives each text and the box is acknowledged at once.
void SetMessageRecorder(std::function<void(const QString &)> recorder);
