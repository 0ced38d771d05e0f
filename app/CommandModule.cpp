// The command line's module: everything the program does once its front door has chosen the face. The
// command line runs on QtCore alone, without a display or a sound system; the window's code lives in a module
// of its own, opened only for the window, so that the command line does not even load the libraries of
// widgets and sound.
#include "CommandModule.h"

#include "Command.h"
#include "CommandLine.h"
#include "ProgramModule.h"
#include "StopSignals.h"
#include "Translations.h"
#include "WindowModule.h"

#include <QCoreApplication>

#include <dlfcn.h>
#include <malloc.h>

namespace
{

int runWindow(int argc, char **argv)
{
    // Same process: the program's name, its process number and its window stay those the user started.
    const auto entry = EntryBesideProgram<int (*)(int, char **)>(kWindowModuleName, kWindowEntryName);
    if (!entry) {
        const char *why = ::dlerror();
        QCoreApplication app(argc, argv);
        InstallTranslations();
        ProcessStreams().Err(
            QCoreApplication::translate("Cli", "%1 : la fenêtre ne peut pas être chargée : %2\n")
                .arg(ProgramName(), QString::fromLocal8Bit(why ? why : kWindowModuleName)));
        return esFailed;
    }
    return entry(argc, argv);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int palvex_command_main(int argc, char **argv)
{
    const TFace face = ChooseFace(argc, argv);
    // Before anything slower: a stop in the command's first moments still gets its summary.
    PrepareProcessSignals(face == TFace::Command);
    SetProgramName(argc > 0 ? argv[0] : nullptr);
    switch (face) {
    case TFace::Command: {
        // Nothing to translate and nothing to run: not even an application object.
        if (AsksForVersionOnly(argc, argv)) {
            ProcessStreams().Out(VersionText());
            return esOk;
        }
        // Memory freed is kept for the next use rather than given back and asked for again: a walk of many
        // folders frees and takes its buffers thousands of times, and every page the system hands out anew
        // costs more than the listing put in it.
        ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        QCoreApplication app(argc, argv);
        InstallTranslations(TQtTexts::WhenNeeded);
        return RunCommandLine(CommandArguments(argc, argv), ProcessStreams());
    }
    case TFace::NoDisplay: {
        // Only for the line's language: a core application needs no display.
        QCoreApplication app(argc, argv);
        InstallTranslations(TQtTexts::WhenNeeded);
        ProcessStreams().Err(NoDisplayText());
        return esFailed;
    }
    case TFace::Window:
        break;
    }
    return runWindow(argc, argv);
}
