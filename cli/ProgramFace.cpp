#include "ProgramFace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// The options QGuiApplication and QApplication take for themselves, with whether a value follows.
struct TQtOption {
    const char *Name;
    bool Value;
};
constexpr TQtOption kQtOptions[] = {
    { "platform", true },
    { "platformpluginpath", true },
    { "platformtheme", true },
    { "plugin", true },
    { "qmljsdebugger", true },
    { "qwindowgeometry", true },
    { "geometry", true },
    { "qwindowtitle", true },
    { "title", true },
    { "qwindowicon", true },
    { "icon", true },
    { "display", true },
    { "name", true },
    { "style", true },
    { "stylesheet", true },
    { "session", true },
    { "visual", true },
    { "ncols", true },
    { "cmap", false },
    { "reverse", false },
    { "widgetcount", false },
    { "nograb", false },
    { "dograb", false },
    { "sync", false },
    { "testability", false },
};

} // namespace

int QtOptionLength(int argc, char **argv, int i)
{
    const char *a = argv[i];
    if (a[0] != '-' || a[1] == '\0')
        return 0;
    const char *name = a[1] == '-' ? a + 2 : a + 1;
    for (const TQtOption &o : kQtOptions) {
        const size_t n = std::strlen(o.Name);
        if (std::strncmp(name, o.Name, n) != 0)
            continue;
        if (name[n] == '\0')
            return o.Value && i + 1 < argc ? 2 : 1;
        if (o.Value && name[n] == '=')
            return 1;
    }
    return 0;
}

namespace
{

bool hasValue(const char *Name)
{
    const char *v = std::getenv(Name);
    return v && *v;
}

} // namespace

TFace ChooseFace(int argc, char **argv)
{
    bool platformGiven = false;
    bool first = true;
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        const int n = QtOptionLength(argc, argv, i);
        if (n == 0) {
            // A command, or an option of the command line (help, version, or one it will refuse); any other
            // argument names a file or a folder for the window. A name that begins with "-" comes after "--".
            // An empty argument names nothing.
            if ((first && std::strcmp(argv[i], "convert") == 0) || argv[i][0] == '\0'
                || (argv[i][0] == '-' && argv[i][1] != '\0'))
                return TFace::Command;
            first = false;
            ++i;
            continue;
        }
        const char *name = argv[i][1] == '-' ? argv[i] + 2 : argv[i] + 1;
        if (std::strncmp(name, "platform", 8) == 0 || std::strncmp(name, "display", 7) == 0)
            platformGiven = true;
        i += n;
    }
    if (platformGiven || hasValue("QT_QPA_PLATFORM") || hasValue("DISPLAY") || hasValue("WAYLAND_DISPLAY"))
        return TFace::Window;
    return TFace::NoDisplay;
}

void OpenClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is this one: those below it are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened > 2)
            ::close(opened);
    }
}

bool AsksForVersionOnly(int argc, char **argv)
{
    const auto version
        = [](const char *a) { return std::strcmp(a, "--version") == 0 || std::strcmp(a, "-v") == 0; };
    return (argc == 2 && version(argv[1]))
        || (argc == 3 && std::strcmp(argv[1], "convert") == 0 && version(argv[2]));
}
