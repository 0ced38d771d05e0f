/*
 * Builds the program's icon from embedded PNG files and sets it, with the desktop entry name, for
 * every window.
 */
#include "AppIcon.h"

#include <QGuiApplication>

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size loads its own file; 48, for example, reads palvex-audio-tools-48.png.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icon/palvex-audio-tools-%1.png").arg(size), QSize(size, size));
    return icon;
}

void SetApplicationIcon()
{
    QGuiApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(PALVEX_APP_ID));
}
