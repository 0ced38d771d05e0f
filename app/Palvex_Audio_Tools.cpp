// Program entry: the window without arguments or with files and folders, the command line otherwise. The face
// is chosen here, with nothing but the C library loaded: "--version" is answered at once, a window opens the
// window's module, and everything else the command line's module (QtCore and the conversion rules).
#include "CommandModule.h"
#include "ProgramFace.h"
#include "ProgramModule.h"
#include "StopSignals.h"
#include "WindowModule.h"

#include <cstring>
#include <unistd.h>

namespace
{

using TEntry = int (*)(int, char **);

void writeAll(int Fd, const char *Text)
{
    for (size_t left = std::strlen(Text); left > 0;) {
        const ssize_t n = ::write(Fd, Text, left);
        if (n <= 0)
            return;
        Text += n;
        left -= size_t(n);
    }
}

// The name the program was started by, when it is shown as it is: letters, digits and "._+-" only. Any other
// name is shown by the command line's own rules.
const char *plainProgramName(int argc, char **argv)
{
    if (argc < 1 || !argv[0])
        return nullptr;
    const char *slash = std::strrchr(argv[0], '/');
    const char *name = slash ? slash + 1 : argv[0];
    if (*name == '\0' || std::strlen(name) > 255)
        return nullptr;
    for (const char *c = name; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')
                || std::strchr("._+-", *c)))
            return nullptr;
    return name;
}

} // namespace

int main(int argc, char *argv[])
{
    OpenClosedStandardDescriptors();
    const TFace face = ChooseFace(argc, argv);
    if (face == TFace::Command) {
        const char *name = plainProgramName(argc, argv);
        if (name && AsksForVersionOnly(argc, argv)) {
            char line[320];
            line[0] = '\0';
            std::strcat(std::strcat(std::strcat(std::strcat(line, name), " "), PALVEX_VERSION), "\n");
            writeAll(STDOUT_FILENO, line);
            return 0;
        }
        HoldStopSignals();
    } else if (face == TFace::Window) {
        PrepareProcessSignals(false);
        // Same process: the program's name, its process number and its window stay those the user started.
        if (const TEntry window = EntryBesideProgram<TEntry>(kWindowModuleName, kWindowEntryName))
            return window(argc, argv);
        // The command line's module tells why, in the user's language.
    }
    if (const TEntry command = EntryBesideProgram<TEntry>(kCommandModuleName, kCommandEntryName))
        return command(argc, argv);
    const char *why = ::dlerror();
    writeAll(STDERR_FILENO, "Palvex_Audio_Tools : la ligne de commande ne peut pas être chargée : ");
    writeAll(STDERR_FILENO, why ? why : kCommandModuleName);
    writeAll(STDERR_FILENO, "\n");
    return 1;
}
