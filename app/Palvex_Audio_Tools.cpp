// Program entry: the window without arguments or with files and folders, the command line otherwise. The face is chosen before any
// application object exists, so that the command line needs no display and no sound system.
#include "CommandLine.h"
#include "Palvex_Audio_Tools_Sequence.h"
#include "StopSignals.h"
#include "Translations.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    OpenClosedStandardDescriptors();
    const TFace face = ChooseFace(argc, argv);
    // Before anything slower: a stop in the command's first moments still gets its summary.
    PrepareProcessSignals(face == TFace::Command);
    SetProgramName(argc > 0 ? argv[0] : nullptr);
    switch (face) {
    case TFace::Command: {
        QCoreApplication app(argc, argv);
        InstallTranslations();
        return RunCommandLine(CommandArguments(argc, argv), ProcessStreams());
    }
    case TFace::NoDisplay: {
        // Only for the line's language: a core application needs no display.
        QCoreApplication app(argc, argv);
        InstallTranslations();
        ProcessStreams().Err(NoDisplayText());
        return esFailed;
    }
    case TFace::Window:
        break;
    }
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
