/*
 * Decides what a command line asks for before any application object exists. CommandArguments and
 * WindowArguments split argv into Qt's own options and the rest, and decode every other argument
 * byte for byte into a QString. RunCommandLine answers help and version itself and hands a known
 * command name to that command's Execute with the arguments after it. Anything else is reported
 * through its first option-like argument, followed by the program help, whose commands section
 * reuses the convert command's own description.
 */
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

// Only "convert" is known. Any other name, the empty string included, gives null, which sends
// RunCommandLine to its usage error.
std::unique_ptr<TCommand> makeCommand(const QString &name)
{
    if (name == QLatin1String("convert"))
        return std::make_unique<TConvertCommand>();
    return nullptr;
}

} // namespace

QStringList CommandArguments(int argc, char **argv)
{
    QStringList args;
    int i = 1;
    // Qt's options are skipped only at the front: QtOptionLength gives how many arguments the
    // option at i spans, and the first non-positive answer ends the skipping. A Qt option written
    // after a command name therefore stays among the command's arguments.
    for (int n; i < argc && (n = QtOptionLength(argc, argv, i)) > 0;)
        i += n;
    for (; i < argc; ++i)
        args << DecodeFileName(argv[i], qsizetype(std::strlen(argv[i])));
    return args;
}

TWindowArguments WindowArguments(int argc, char **argv)
{
    TWindowArguments args;
    args.QtArguments.push_back(argv[0]);
    // Cleared by the first "--", which is itself dropped. After it every argument is a path, even
    // one Qt would claim.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0) {
            options = false;
            continue;
        }
        // n covers argv[i] and any values after it, all passed to Qt in order. i then moves past
        // them, less the loop's own increment.
        if (const int n = options ? QtOptionLength(argc, argv, i) : 0) {
            for (int k = 0; k < n; ++k)
                args.QtArguments.push_back(argv[i + k]);
            i += n - 1;
            continue;
        }
        args.Paths << DecodeFileName(argv[i], qsizetype(std::strlen(argv[i])));
    }
    // Ends the list with a null, as an argv for the application object; the pointers are argv's
    // own, so argv must outlive QtArguments.
    args.QtArguments.push_back(nullptr);
    return args;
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
    // Indents the description's later lines eleven columns, under its first line, which follows
    // the eleven characters "  convert  ".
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
    // value(0) is empty for an empty list. That matches no option and no command, so it falls
    // through to the usage error below.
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
    // Example: "a.snr -x b" refuses "-x", not "a.snr". A lone "-" is not taken for an option.
    for (const QString &a : Arguments)
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            refused = a;
            break;
        }
    // The refused argument may hold anything the user typed, so it goes through PrintableText
    // before reaching the error stream.
    Streams.Err(QCoreApplication::translate("Cli", "%1 : argument inattendu : %2\n\n")
                    .arg(ProgramName(), PrintableText(refused))
        + ProgramHelpText());
    return esUsage;
}
