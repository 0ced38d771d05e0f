#pragma once
// How a decoder is run: its program, its arguments with the placeholders {input}, {output} and {switch}
// (the switch the decoder takes for the format asked, when it writes both), the formats it writes, and
// whether it writes the file {output} or its standard output (saved under the output's temporary name).
// No shell ever runs: each argument reaches the decoder as one argument, placeholders replaced.
//
// Built in: "ealayer3" (INPUT -m|-w -o OUTPUT, MP3 and WAV; the default) and "wav" (-o OUTPUT INPUT, WAV
// only). A user's own profile is $XDG_CONFIG_HOME/palvex-audio-tools/decoders/NAME.conf, in Qt's INI format:
//
//     [decoder]
//     program=/opt/vgm/vgmdec
//     arguments=-o, {output}, {input}
//     writes=wav
//     output=file
//
// program: absolute, beside this file, or a name looked up in PATH. arguments: a list as QSettings writes one
// (an item holding a comma is quoted). writes: mp3, wav, or "mp3, wav" with switch-mp3= and switch-wav=.
// output: file, or stdout without {output}.
// and $XDG_CONFIG_HOME/palvex-audio-tools/decoder.conf names the profile the window and a plain `convert`
// use (profile=NAME). A user's file of a built-in's name takes its place.
#include "OutputFormat.h"

#include <QString>
#include <QStringList>

enum class TDecoderOutput { File, Stdout };

class TDecoderProfile
{
public:
    QString Name;
    QString Source; // the file it was read from; empty for a built-in one
    // Empty for a built-in one: the decoder found in the decoder folders, or given with --decoder.
    QString Program;
    // A user's file that names no program serves only with --decoder: why not, naming the file and line.
    QString NoProgram;
    QStringList Arguments;
    QString Mp3Switch, WavSwitch;
    bool WritesMp3 = true, WritesWav = true;
    TDecoderOutput Output = TDecoderOutput::File;

    static constexpr const char *kDefault = "ealayer3";
    static TDecoderProfile Ealayer3();
    static TDecoderProfile Wav();
    static QStringList BuiltInNames();

    // $XDG_CONFIG_HOME/palvex-audio-tools/decoders/ and .../decoder.conf.
    static QString UserFolder();
    static QString ChoiceFile();

    // The profile of that name: the user's file, else a built-in one. False with a message naming the file
    // and the line when the name is unknown or the file is broken.
    static bool Load(const QString &Name, TDecoderProfile *Profile, QString *Error);
    // A profile file, whatever its name.
    static bool LoadFile(const QString &Path, TDecoderProfile *Profile, QString *Error);
    // The profile decoder.conf names, or the default one when there is no such file.
    static bool LoadChosen(TDecoderProfile *Profile, QString *Error);

    // How Wanted is made with this decoder: false with the reason when it cannot be (an MP3-only decoder
    // and a lossless or another lossy format).
    bool Recipe(TOutputKind Wanted, TOutputRecipe *Recipe, QString *Why) const;
    // The decoder's arguments for one run; Writes is a format the profile writes (Mp3 or Wav). Output is
    // not used when the decoder writes to its standard output.
    QStringList ArgumentsFor(const QString &Input, const QString &Output, TOutputKind Writes) const;
    // The switch the decoder takes for Writes (possibly empty).
    QString SwitchFor(TOutputKind Writes) const { return Writes == TOutputKind::Wav ? WavSwitch : Mp3Switch; }
};

// A decoder as a run needs it: the program, and the profile that says how to call it.
struct TDecoder {
    QString Program;
    TDecoderProfile Profile = TDecoderProfile::Ealayer3();
};

// Where a run takes its decoder from, and what is missing there: the start-up checks of both faces.
struct TDecoderCheck {
    TDecoder Decoder;
    // The program is the decoder folders' ealayer3.exe, which needs its library beside it.
    bool FromFolders = false;
    QString Library;
    bool FolderMissing = false, ProgramMissing = false, NotExecutable = false, LibraryMissing = false;
    bool Ok() const { return !FolderMissing && !ProgramMissing && !NotExecutable && !LibraryMissing; }
};
// The program, in this order: Program (given on the command line) when not empty, the profile's own, the
// decoder in DecoderFolder (WorkFolders().Decoder).
TDecoderCheck CheckDecoder(
    const TDecoderProfile &Profile, const QString &Program, const QString &DecoderFolder);
