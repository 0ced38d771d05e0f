#pragma once
// The program's front door, without Qt: which face a command line asks for, decided before any application
// object exists and before the command line's own code is loaded.

enum class TFace {
    Window, // no arguments, or files and folders (Qt's own options aside), and a display to show the window
            // on
    NoDisplay, // the window, but no graphical session
    Command, // anything else: a command, --help, --version or a usage error
};

TFace ChooseFace(int argc, char **argv);

// Puts the null device on each of stdin, stdout and stderr that is closed, so that no descriptor the
// program opens later (a pipe, an output) is taken for one of them. Called before anything else opens one.
void OpenClosedStandardDescriptors();

// How many arguments from argv[i] on make one of the options QGuiApplication and QApplication take for
// themselves (0 when argv[i] is none).
int QtOptionLength(int argc, char **argv, int i);

// "--version" alone, for the program or for its command.
bool AsksForVersionOnly(int argc, char **argv);
