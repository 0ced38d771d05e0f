// The window's face, built as a module of its own that the program opens only when a window is to be shown:
// the command line then starts on QtCore alone, without the widget, multimedia, OpenGL or D-Bus libraries.
#include "WindowModule.h"

#include "Command.h"
#include "CommandLine.h"
#include "Palvex_Audio_Tools_Sequence.h"
#include "Translations.h"

#include <QApplication>

extern "C" __attribute__((visibility("default"))) int palvex_window_main(int argc, char **argv)
{
    // The module holds its own copy of what the entry set up before opening it.
    SetProgramName(argc > 0 ? argv[0] : nullptr);
    // Debian's ffmpeg media backend crashes when there is no audio device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // Qt sees only its own options: a file named like one of them, given after "--", stays a file.
    TWindowArguments args = WindowArguments(argc, argv);
    int qtArgc = int(args.QtArguments.size()) - 1;
    QApplication app(qtArgc, args.QtArguments.data());
    InstallTranslations();
    return StartUpAndRun(args.Paths);
}
