#pragma once
// Small audio files made in the test, and readers for what the tags and the FLAC encoder wrote.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, stereo); ID3v1 appended when asked.
QByteArray SilentMp3(int Frames, bool WithId3v1 = false);

struct TPcm {
    unsigned Channels = 2;
    unsigned Rate = 44100;
    unsigned Bytes = 2; // container bytes per sample
    unsigned Bits = 16; // significant bits
    bool Extensible = false;
    bool Streamed = false; // data size written as 0xFFFFFFFF
    std::vector<int32_t> Samples; // interleaved
};
// A tone that uses the full range of the sample size.
TPcm Tone(unsigned Channels, unsigned Bytes, unsigned Bits, int Frames);
QByteArray WavBytes(const TPcm &Pcm);
// The payload of a RIFF chunk of a WAV (the first one with that id), or a null array.
QByteArray RiffChunk(const QByteArray &Wav, const char *Id);

// The samples of a FLAC file, interleaved; empty and Ok false when it cannot be decoded.
struct TDecoded {
    bool Ok = false;
    unsigned Channels = 0, Rate = 0, Bits = 0;
    std::vector<int32_t> Samples;
};
TDecoded DecodeFlac(const QString &Path);

// What a reader sees in a tagged file.
struct TReadTags {
    bool Ok = false;
    QString Title, Encoder, Source;
    int Id3Version = 0; // major version of the ID3v2 tag, 0 without one
    bool Id3v1 = false, Ape = false;
    QString InfoTitle, InfoSoftware; // WAV only
};
TReadTags ReadMp3Tags(const QString &Path);
TReadTags ReadWavTags(const QString &Path);
TReadTags ReadFlacTags(const QString &Path);

// What mutagen, another program's reader, sees: the title and PALVEX_SOURCE, one a line; empty when it
// cannot read them.
QString MutagenTags(const QString &Path);

// A tool of the system (mpg123, flac, opusinfo...) run to its end: its status (-1 when it did not end
// normally) and what it wrote; its standard output goes to StdoutFile instead when one is given.
struct TToolRun {
    int Code = -1;
    QByteArray Out, Err;
};
TToolRun RunTool(const QString &Program, const QStringList &Args, const QString &StdoutFile = QString());
