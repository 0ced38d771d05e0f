#pragma once
// The output formats, in one table: what `-f` names, the extension, the folder an output goes to by
// default, and how the program makes it. A decoder writes MP3 or WAV; every other format, and MP3 from a
// decoder that writes only WAV, is encoded by the program from the decoder's WAV. An MP3 the decoder writes
// itself is kept as it is: its frames are never encoded a second time.
#include <QList>
#include <QString>

enum class TOutputKind { Mp3, Wav, Flac, Opus };

struct TOutputFormat {
    TOutputKind Kind;
    const char *Name; // as `-f` takes it: "mp3"
    const char *Ext; // ".mp3"
    bool Lossy; // goes to the MP3 folder by default; the lossless ones go to the WAV folder
    bool Decodable; // a decoder may write it itself (MP3, WAV)
};

const QList<TOutputFormat> &OutputFormats();
// Null when no format has that name.
const TOutputFormat *FindOutputFormat(const QString &Name);
const TOutputFormat &OutputFormat(TOutputKind Kind);
// "mp3, wav, flac ou opus", for messages.
QString OutputFormatNames();

inline constexpr int kDefaultFlacLevel = 5;
inline constexpr int kDefaultMp3Quality = 2;
inline constexpr int kDefaultOpusBitrate = 128; // kbit/s
inline constexpr int kMinOpusBitrate = 6;
inline constexpr int kMaxOpusBitrate = 256;

// How the program encodes what it encodes.
struct TEncodeSettings {
    int FlacLevel = kDefaultFlacLevel; // 0 (fast) to 8 (small)
    bool FlacVerify = false; // libFLAC decodes what it encodes and compares: a mismatch fails the file
    int Mp3Quality = kDefaultMp3Quality; // LAME's VBR quality, 0 (best) to 9
    int OpusBitrate = kDefaultOpusBitrate; // kbit/s
};

// How one output is made: what the decoder is asked for, and what the program makes of it.
struct TOutputRecipe {
    TOutputKind Decoder = TOutputKind::Mp3; // Mp3 or Wav
    TOutputKind Output = TOutputKind::Mp3;
    bool Encode() const { return Decoder != Output; }
};
