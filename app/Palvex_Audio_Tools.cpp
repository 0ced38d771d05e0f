// Program entry: the window without arguments or with files and folders, the command line otherwise. The face
// is chosen before any application object exists, so that the command line needs no display and no sound
// system; the window's code lives in a module opened only for the window, so that the command line does not
// even load the libraries of widgets and sound.
#include "Command.h"
#include "CommandLine.h"
#include "ProgramModule.h"
#include "StopSignals.h"
#include "Translations.h"
#include "WindowModule.h"

#include <QCoreApplication>

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace
{

int runWindow(int argc, char **argv)
{
    const std::string path = ModuleBesideProgram(kWindowModuleName);
    // Same process: the program's name, its process number and its window stay those the user started.
    void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using TEntry = int (*)(int, char **);
    auto entry = module ? reinterpret_cast<TEntry>(::dlsym(module, kWindowEntryName)) : nullptr;
    if (!entry) {
        const char *why = ::dlerror();
        QCoreApplication app(argc, argv);
        InstallTranslations();
        ProcessStreams().Err(
            QCoreApplication::translate("Cli", "%1 : la fenêtre ne peut pas être chargée : %2\n")
                .arg(ProgramName(), QString::fromLocal8Bit(why ? why : path.c_str())));
        return esFailed;
    }
    return entry(argc, argv);
}

// "--version" alone, for the program or for its command: nothing to translate and nothing to run, so not even
// an application object.
bool asksForVersionOnly(int argc, char **argv)
{
    const auto version
        = [](const char *a) { return std::strcmp(a, "--version") == 0 || std::strcmp(a, "-v") == 0; };
    return (argc == 2 && version(argv[1]))
        || (argc == 3 && std::strcmp(argv[1], "convert") == 0 && version(argv[2]));
}

} // namespace

int main(int argc, char *argv[])
{
    OpenClosedStandardDescriptors();
    const TFace face = ChooseFace(argc, argv);
    // Before anything slower: a stop in the command's first moments still gets its summary.
    PrepareProcessSignals(face == TFace::Command);
    SetProgramName(argc > 0 ? argv[0] : nullptr);
    switch (face) {
    case TFace::Command: {
        if (asksForVersionOnly(argc, argv)) {
            ProcessStreams().Out(VersionText());
            return esOk;
        }
        // Memory freed is kept for the next use rather than given back and asked for again: a walk of many
        // folders frees and takes its buffers thousands of times, and every page the system hands out anew
        // costs more than the listing put in it.
        ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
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
    return runWindow(argc, argv);
}
