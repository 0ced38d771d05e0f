#pragma once
#include <QString>
#include <functional>

// The plain modal message box with one OK button; returns once the user has acknowledged it, whatever
// termination or quit is pending meanwhile.
void ShowMessage(const QString &text);
// The general error handler's box (same box, error icon).
void ShowErrorMessage(const QString &text);

// Tests install a recorder: it receives each text and the box is acknowledged at once.
void SetMessageRecorder(std::function<void(const QString &)> recorder);
