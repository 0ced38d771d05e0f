#pragma once
// Tags that give every output back what its cut name loses: the resource's full name as the title, the
// program and its version, and the resource's exact file name. MP3: an ID3v2.4 tag in front of the audio
// frames (TIT2, TSSE, TXXX PALVEX_SOURCE). WAV: a RIFF LIST/INFO chunk (INAM, ISFT, in UTF-8) and an
// "id3 " chunk with the same frames as the MP3. FLAC and Opus: Vorbis comments TITLE, ENCODER, PALVEX_SOURCE.
//
// A name that is not UTF-8 (its bad bytes held as U+DC80..U+DCFF, see FileNames.h) shows U+FFFD for each
// bad byte in the title; PALVEX_SOURCE keeps it exactly, percent-encoded: each bad byte as "%XX" (upper-case
// hexadecimal) and "%" itself as "%25", so that percent-decoding the value gives the name's bytes back.
#include "OutputFormat.h"

#include <QString>

struct TTagFields {
    QString Title; // the resource's file name without its last extension
    QString Encoder; // "Palvex Audio Tools <version>"
    QString Source; // the resource's file name with its extension, percent-encoded where not UTF-8
};

// Fields for a resource, from its file name (a path is cut to its last component).
TTagFields TagFieldsFor(const QString &ResourceName);
// The inverse of the encoding of PALVEX_SOURCE: the name as the file-name codec holds it.
QString DecodeTagSource(const QString &Source);

// How the tagged file takes the output's place.
enum class TTagWrite {
    // Through a copy that replaces the file only once complete: for a file others may already see.
    Beside,
    // Rewritten where it is (no new file, which costs more than the tag itself): for a file only this run
    // sees, a temporary output not yet moved into place.
    InPlace,
};

// Writes the fields into the output file. An output TagLib cannot parse or save stays exactly as it was:
// false then, with the reason in French. Nothing else of the file changes (no ID3v1 or APE tag is added, no
// tag stripped). Damaged, when given, turns true in the one case where the file is no longer as it was: an
// in-place rewrite that the system cut short and that could not be undone.
bool WriteOutputTags(const QString &Output, TOutputKind Kind, const TTagFields &Fields, QString *Reason,
    TTagWrite Write = TTagWrite::Beside, bool *Damaged = nullptr);
