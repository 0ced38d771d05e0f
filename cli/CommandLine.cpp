#include "CommandLine.h"

#include "ConvertCommand.h"
#include "FileNames.h"
#include "ShownText.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>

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

// How many arguments from argv[i] on make one Qt option (0 when argv[i] is none).
int qtOptionLength(int argc, char **argv, int i)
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

bool hasValue(const char *name)
{
    const QByteArray v = qgetenv(name);
    return !v.isEmpty();
}

std::unique_ptr<TCommand> makeCommand(const QString &name)
{
    if (name == QLatin1String("convert"))
        return std::make_unique<TConvertCommand>();
    return nullptr;
}

} // namespace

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

QStringList CommandArguments(int argc, char **argv)
{
    QStringList args;
    int i = 1;
    for (int n; i < argc && (n = qtOptionLength(argc, argv, i)) > 0;)
        i += n;
    for (; i < argc; ++i)
        args << DecodeFileName(argv[i], qsizetype(std::strlen(argv[i])));
    return args;
}

TWindowArguments WindowArguments(int argc, char **argv)
{
    TWindowArguments args;
    args.QtArguments.push_back(argv[0]);
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0) {
            options = false;
            continue;
        }
        if (const int n = options ? qtOptionLength(argc, argv, i) : 0) {
            for (int k = 0; k < n; ++k)
                args.QtArguments.push_back(argv[i + k]);
            i += n - 1;
            continue;
        }
        args.Paths << DecodeFileName(argv[i], qsizetype(std::strlen(argv[i])));
    }
    args.QtArguments.push_back(nullptr);
    return args;
}

TFace ChooseFace(int argc, char **argv)
{
    bool platformGiven = false;
    bool first = true;
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        const int n = qtOptionLength(argc, argv, i);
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

QString ProgramHelpText()
{
    const QString p = ProgramName();
    QString text = QCoreApplication::translate("Cli",
        "Usage : %1 [--] [CHEMIN...]\n"
        "        %1 convert [options] [--] [CHEMIN...]\n"
        "        %1 --help | --version\n\n"
        "Sans commande, le programme ouvre sa fenêtre (il lui faut une session graphique ;\n"
        "les options de Qt telles que -platform sont acceptées) avec les ressources des\n"
        "CHEMINs donnés (un fichier quelle que soit son extension, un dossier avec ses\n"
        "sous-dossiers), ou sans CHEMIN celles de son dossier PalvexRES.\n\n"
        "Commandes :\n")
                       .arg(p);
    TConvertCommand convert;
    QString description = convert.Description();
    description.replace(QLatin1Char('\n'), QStringLiteral("\n           "));
    text += QCoreApplication::translate("Cli", "  convert  %1\n           Aide : %2 convert --help\n")
                .arg(description, p);
    text += QCoreApplication::translate("Cli", "\nOptions :\n");
    text += OptionsHelp(StandardOptions());
    return text;
}

QString NoDisplayText()
{
    return QCoreApplication::translate("Cli",
        "%1 : la fenêtre a besoin d'une session graphique (ni DISPLAY ni WAYLAND_DISPLAY) ; "
        "sans fenêtre, utilisez « %1 convert » (voir « %1 --help »).\n")
        .arg(ProgramName());
}

int RunCommandLine(const QStringList &Arguments, const TCommandStreams &Streams)
{
    const QString first = Arguments.value(0);
    if (first == QLatin1String("-h") || first == QLatin1String("--help") || first == QLatin1String("-?")) {
        Streams.Out(ProgramHelpText());
        return esOk;
    }
    if (first == QLatin1String("-v") || first == QLatin1String("--version")) {
        Streams.Out(VersionText());
        return esOk;
    }
    if (std::unique_ptr<TCommand> command = makeCommand(first))
        return command->Execute(Arguments.mid(1), Streams);
    // Files and folders are the window's: what is refused is the option among them.
    QString refused = first;
    for (const QString &a : Arguments)
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            refused = a;
            break;
        }
    Streams.Err(QCoreApplication::translate("Cli", "%1 : argument inattendu : %2\n\n")
                    .arg(ProgramName(), PrintableText(refused))
        + ProgramHelpText());
    return esUsage;
}
