#pragma once
// Where the program's folders are. Lib/ always lies beside the program. The three working folders lie
// beside it too in the portable layout, or in the user's music folder when the program was installed:
// a marker laid beside the program by the installation decides, never whether a folder is writable.
#include <QString>

// Name of the marker file that an installation puts beside the program.
inline constexpr char kInstalledMarker[] = "palvex-installed-layout";

// The folder of the executable with its trailing "/", by its bytes. Tests point it elsewhere.
QString ExeFolder();
void SetExeFolder(const QString &folder);

struct TWorkFolders {
    QString App;  // the program's own folder
    QString Lib;  // the program's decoder, its library, tunes
    // The user's own decoder folder ($XDG_DATA_HOME/palvex-audio-tools/Lib/), which survives updates and
    // needs no root; whether or not it exists.
    QString UserLib;
    // Where the decoder and its library are taken from: UserLib when it holds a decoder, else Lib.
    QString Decoder;
    QString Base; // the folder holding the three working folders
    QString Res;  // resources to convert
    QString Mp3;  // MP3 output
    QString Wave; // WAV output
    bool Installed = false;
};

// The decoder's file name, in whichever folder it is taken from.
inline constexpr char kDecoderName[] = "ealayer3.exe";
inline constexpr char kDecoderLibraryName[] = "libmpg123.dll";

// Every path ends with "/". Nothing is created here.
TWorkFolders WorkFolders();
