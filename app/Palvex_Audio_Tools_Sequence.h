#pragma once
#include <QStringList>

// The program's fixed start-up sequence, then the message loop until termination is requested.
// Needs the QApplication to exist; returns the program's exit code. With Paths, the main window lists the
// resources of those files and folders instead of the resource folder's.
int StartUpAndRun(const QStringList &Paths = {});
