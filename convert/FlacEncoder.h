#pragma once
// A decoder's WAV to FLAC, losslessly, with libFLAC (the WAV as WavReader.h reads it).
#include "OutputFormat.h"

#include <QString>
#include <atomic>

// Writes Flac as a new file (an existing name is refused: a link is never followed), at a compression level
// of 0 to 8. Stop, when given, is looked at between blocks of samples. False with the reason in French when
// the WAV cannot be read, the FLAC cannot be written, or Stop turned true; Flac is then removed.
bool EncodeWavToFlac(
    const QString &Wav, const QString &Flac, int Level, const std::atomic<bool> *Stop, QString *Reason);
// The same between open descriptors: WavFd read from where it is, FlacFd written from where it is (and
// sought back to finish the stream header); neither is closed, nothing is removed.
bool EncodeWavToFlac(int WavFd, int FlacFd, int Level, const std::atomic<bool> *Stop, QString *Reason);
// With the level and the verification of Settings: with FlacVerify, libFLAC decodes every block it encodes
// and a difference from the WAV fails the encoding.
bool EncodeWavToFlac(
    int WavFd, int FlacFd, const TEncodeSettings &Settings, const std::atomic<bool> *Stop, QString *Reason);
