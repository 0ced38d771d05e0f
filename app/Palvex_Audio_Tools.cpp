// Program entry.
#include "Palvex_Audio_Tools_Sequence.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Debian's ffmpeg media backend crashes when there is no audio device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    return StartUpAndRun();
}
