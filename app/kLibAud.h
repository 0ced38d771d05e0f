#pragma once
// Folder strings and small routines shared by the windows.
#include <QString>
#include <QStringList>

#include "DecoderProfile.h"
#include "WorkFolders.h"

// Full folder paths ending with "/", set once at start (Splash's folder setup) and only read afterwards.
extern QString AppPath;
extern QString LibPath;
extern QString WavePath;
extern QString Mp3Path;
extern QString ResPath;
// The folder the decoder and its library are taken from: the user's own decoder folder when it holds a
// decoder, else LibPath.
extern QString DecoderPath;
// The decoder a conversion runs and how: the profile decoder.conf names, its program or the decoder in
// DecoderPath. Set by the start-up checks.
extern TDecoder ChosenDecoder;

// Resources found at start, every name kept, and their number.
extern QStringList ResList;
extern quint32 ResCount;
// The last conversion job stopped on a failed launch.
extern bool JobFailed;

// Decimal text of Value with Separator between groups of three digits, counted from the right.
QString GroupDigits(quint32 Value, QChar Separator);

// Returns once more than Milliseconds have passed, processing window messages meanwhile (at least once);
// at once when the program is asked to end.
void PumpDelay(quint32 Milliseconds);
