#pragma once
// The one entry of the command line's module (see CommandModule.cpp), looked up by name once it is open.

// The module's file name, beside the executable.
inline constexpr char kCommandModuleName[] = "libpalvex-command.so";
inline constexpr char kCommandEntryName[] = "palvex_command_main";

extern "C" {
// Runs the program for its command line in the face the front door chose: the command, the window (opened
// from its own module) or the line that says there is no graphical session. Returns the exit status.
int palvex_command_main(int argc, char **argv);
}
