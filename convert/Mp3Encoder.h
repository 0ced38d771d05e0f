#pragma once
// A decoder's WAV to MP3 with LAME, in VBR at a quality of 0 (best) to 9. One or two channels; LAME
// resamples only a rate MP3 cannot hold. The LAME tag (the first frame) carries the encoder's delay and
// padding, so that a player decodes exactly the samples of the WAV.
#include "OutputFormat.h"

#include <QString>
#include <atomic>

// WavFd read from where it is, Mp3Fd written from where it is; neither is closed. False with the reason in
// French when the WAV cannot be read or encoded, the MP3 cannot be written, or Stop turned true.
bool EncodeWavToMp3(
    int WavFd, int Mp3Fd, const TEncodeSettings &Settings, const std::atomic<bool> *Stop, QString *Reason);
