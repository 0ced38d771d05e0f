#pragma once
// Tags that give every output back what its cut name loses: the resource's full name as the title, the
// program and its version, and the resource's exact file name. MP3: an ID3v2.4 tag in front of the audio
// frames (TIT2, TSSE, TXXX PALVEX_SOURCE). WAV: a RIFF LIST/INFO chunk (INAM, ISFT, in UTF-8) and an
// "id3 " chunk with the same frames as the MP3. FLAC: Vorbis comments TITLE, ENCODER, PALVEX_SOURCE.
//
// A name that is not UTF-8 (its bad bytes held as U+DC80..U+DCFF, see FileNames.h) shows U+FFFD for each
// bad byte in the title; PALVEX_SOURCE keeps it exactly, percent-encoded: each bad byte as "%XX" (upper-case
// hexadecimal) and "%" itself as "%25", so that percent-decoding the value gives the name's bytes back.
#include <QString>

enum class TOutputKind { Mp3, Wav, Flac };

struct TTagFields {
    QString Title; // the resource's file name without its last extension
    QString Encoder; // "Palvex Audio Tools <version>"
    QString Source; // the resource's file name with its extension, percent-encoded where not UTF-8
};

// Fields for a resource, from its file name (a path is cut to its last component).
TTagFields TagFieldsFor(const QString &ResourceName);
// The inverse of the encoding of PALVEX_SOURCE: the name as the file-name codec holds it.
QString DecodeTagSource(const QString &Source);

// Writes the fields into the output file. The file is tagged through a copy that replaces it only once
// complete, so that an output TagLib cannot parse or save stays exactly as it was: false then, with the
// reason in French. Nothing else of the file changes (no ID3v1 or APE tag is added, no tag stripped).
bool WriteOutputTags(const QString &Output, TOutputKind Kind, const TTagFields &Fields, QString *Reason);
