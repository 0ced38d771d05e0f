#pragma once
// The program's icon on every window, and its desktop identity (the name of its desktop entry, which
// Wayland compositors use to find the icon and the menu entry of a window).
#include <QIcon>

// The icon at every size it is drawn in (16 to 256 px).
QIcon ProgramIcon();
// Sets the icon for every window of the program; needs the QGuiApplication to exist.
void SetApplicationIcon();
