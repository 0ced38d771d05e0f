#pragma once
// The encoders (LAME, libFLAC, libopusenc) and the tag writer (TagLib), reached through one table. The window
// and the tests have them linked in; the command line opens them from a module beside the program the first
// time a file is encoded or tagged, so that a listing, a dry run or a plain conversion does not load them.
#include "OutputFormat.h"
#include "OutputTags.h"

#include <QString>
#include <atomic>

struct TEncodeFunctions {
    bool (*EncodeWav)(int WavFd, int OutFd, TOutputKind Kind, const TEncodeSettings &Settings,
        const TTagFields *Tags, const std::atomic<bool> *Stop, QString *Reason);
    bool (*WriteOutputTags)(const QString &Output, TOutputKind Kind, const TTagFields &Fields,
        QString *Reason, TTagWrite Write, bool *Damaged);
};

// The table, or nullptr with the reason in Why when the module cannot be opened. Safe from any thread.
const TEncodeFunctions *EncodeFunctions(QString *Why);

// The functions linked into this binary (where the encoders' libraries are).
const TEncodeFunctions &LinkedEncodeFunctions();

// The module's exported entry, and its file name beside the program.
inline constexpr char kEncodeEntryName[] = "palvex_encode_functions";
inline constexpr char kEncodeModuleName[] = "libpalvex-encode.so";
