#pragma once
// The one entry of the window's module (see WindowModule.cpp), looked up by name once the module is open.

// The module's file name, beside the executable.
inline constexpr char kWindowModuleName[] = "libpalvex-window.so";
inline constexpr char kWindowEntryName[] = "palvex_window_main";

extern "C" {
// Shows the window for the program's command line (Qt's options and the files and folders to list) and runs
// it to its end; returns the exit status.
int palvex_window_main(int argc, char **argv);
}
