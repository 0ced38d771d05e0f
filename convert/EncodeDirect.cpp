/*
 * Fills the table of encode functions with the encoders and the tag writer linked into this
 * binary: encodeWav picks the encoder from the output kind, and writeOutputTags passes its
 * arguments straight to WriteOutputTags.
 */
#include "EncodeFunctions.h"

#include "FlacEncoder.h"
#include "Mp3Encoder.h"
#include "OpusEncoder.h"

#include <QCoreApplication>

namespace
{

bool encodeWav(int WavFd, int OutFd, TOutputKind Kind, const TEncodeSettings &Settings,
    const TTagFields *Tags, const std::atomic<bool> *Stop, QString *Reason)
{
    // Only the Opus encoder receives Tags here; FLAC and MP3 ignore them. A WAV kind has nothing
    // to encode and falls through to the failure below.
    switch (Kind) {
    case TOutputKind::Flac:
        return EncodeWavToFlac(WavFd, OutFd, Settings, Stop, Reason);
    case TOutputKind::Mp3:
        return EncodeWavToMp3(WavFd, OutFd, Settings, Stop, Reason);
    case TOutputKind::Opus:
        return EncodeWavToOpus(WavFd, OutFd, Settings, Tags, Stop, Reason);
    case TOutputKind::Wav:
        break;
    }
    *Reason = QCoreApplication::translate("Convert", "rien à encoder");
    return false;
}

bool writeOutputTags(const QString &Output, TOutputKind Kind, const TTagFields &Fields, QString *Reason,
    TTagWrite Write, bool *Damaged)
{
    return WriteOutputTags(Output, Kind, Fields, Reason, Write, Damaged);
}

} // namespace

const TEncodeFunctions &LinkedEncodeFunctions()
{
    // Built once, on the first call, as a function-local static; every call returns the same
    // table.
    static const TEncodeFunctions functions { encodeWav, writeOutputTags };
    return functions;
}
