#pragma once
// Reading a decoder's WAV for the encoders: integer PCM of 1 to 8 channels and 8 to 32 bits per sample,
// plain or in the extensible format. A data chunk whose size says more than the file holds, or the
// "unknown" size of a WAV written as a stream, is read to the end of the file.
#include <QCoreApplication>
#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

struct TWavFormat {
    unsigned Channels = 0;
    unsigned SampleRate = 0;
    unsigned Bits = 0; // the significant bits of a sample
    unsigned Bytes = 0; // the bytes a sample takes
    quint64 DataBytes = 0;
    quint64 Frames() const { return Channels && Bytes ? DataBytes / (quint64(Channels) * Bytes) : 0; }
};

class TWavReader
{
public:
    // Fd stays the caller's; it is read from where it is.
    explicit TWavReader(int Fd);
    // Reads the header and leaves the descriptor at the first sample. False with the reason in French.
    bool Open(QString *Reason);
    const TWavFormat &Format() const { return fFormat; }
    // Up to MaxFrames frames, interleaved, as signed values of Format().Bits bits. Returns the frames read:
    // 0 at the end, -1 on a read error (Reason set).
    qint64 Read(std::vector<int32_t> &Samples, quint64 MaxFrames, QString *Reason);
    // Every block of up to MaxFrames frames, in turn, to Take(Samples, Frames), until the end of the data.
    // False when Take says so, on a read error or when Stop turns true (the last two with Reason set).
    template <typename TTake>
    bool ReadBlocks(quint64 MaxFrames, const std::atomic<bool> *Stop, QString *Reason, TTake &&Take)
    {
        std::vector<int32_t> samples;
        for (;;) {
            if (Stop && Stop->load(std::memory_order_relaxed)) {
                *Reason = QCoreApplication::translate("Convert", "interrompu");
                return false;
            }
            const qint64 n = Read(samples, MaxFrames, Reason);
            if (n <= 0)
                return n == 0;
            if (!Take(samples, n))
                return false;
        }
    }

private:
    int fFd;
    TWavFormat fFormat;
    quint64 fLeft = 0; // frames not yet read
    std::vector<unsigned char> fRaw;
};
