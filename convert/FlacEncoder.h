#pragma once
// A decoder's WAV to FLAC, losslessly, with libFLAC. The WAV may be integer PCM of 1 to 8 channels and 8 to
// 32 bits per sample, plain or in the extensible format; its data chunk is read to the end of the file when
// its size says more than the file holds (a WAV written as a stream).
#include <QString>
#include <atomic>

inline constexpr int kDefaultFlacLevel = 5;

// Writes Flac as a new file (an existing name is refused: a link is never followed), at a compression level
// of 0 to 8. Stop, when given, is looked at between blocks of samples. False with the reason in French when
// the WAV cannot be read, the FLAC cannot be written, or Stop turned true; Flac is then removed.
bool EncodeWavToFlac(const QString &Wav, const QString &Flac, int Level, const std::atomic<bool> *Stop,
    QString *Reason);
// The same between open descriptors: WavFd read from where it is, FlacFd written from where it is (and
// sought back to finish the stream header); neither is closed, nothing is removed.
bool EncodeWavToFlac(int WavFd, int FlacFd, int Level, const std::atomic<bool> *Stop, QString *Reason);
