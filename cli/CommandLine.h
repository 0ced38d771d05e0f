#pragma once
// The program's front door: which face a command line asks for, decided before any application object
// exists, and the command-line face's own help, version and usage.
#include "Command.h"
#include "ProgramFace.h"

#include <vector>

// The arguments after the program's name as the program was given them (names kept byte for byte),
// without Qt's own options in front.
QStringList CommandArguments(int argc, char **argv);

// The window's command line: Qt's own options (for the application object, the program's name first) and
// the files and folders to list, names kept byte for byte. "--" ends the options: every argument after it
// is a path, also one that begins with "-" or that Qt would take for its own.
struct TWindowArguments {
    std::vector<char *> QtArguments;
    QStringList Paths;
};
TWindowArguments WindowArguments(int argc, char **argv);

// Runs the command line; returns the exit status.
int RunCommandLine(const QStringList &Arguments, const TCommandStreams &Streams);

QString ProgramHelpText();
// The one line given instead of the window when there is no graphical session.
QString NoDisplayText();
