#pragma once
// A decoder's WAV to Ogg Opus with libopusenc, at a bit rate in kbit/s; 1 to 8 channels (surround in
// Vorbis channel order), any rate (libopusenc resamples to Opus's 48 kHz and records the original one).
// The tags go into the stream's OpusTags as Vorbis comments while it is written.
#include "OutputFormat.h"
#include "OutputTags.h"

#include <QString>
#include <atomic>

// WavFd read from where it is, OpusFd written from where it is; neither is closed. Tags, when given, become
// the comments TITLE, ENCODER and PALVEX_SOURCE. False with the reason in French when the WAV cannot be
// read or encoded, the file cannot be written, or Stop turned true.
bool EncodeWavToOpus(int WavFd, int OpusFd, const TEncodeSettings &Settings, const TTagFields *Tags,
    const std::atomic<bool> *Stop, QString *Reason);
