#pragma once
// File names are bytes on this system. Names become QString losslessly: valid UTF-8 is decoded, and each
// byte that is not part of valid UTF-8 becomes the lone surrogate U+DC00 + byte (U+DC80..U+DCFF). The
// inverse gives those bytes back, so every name read from the system names the same file when handed back.
#include <QByteArray>
#include <QString>
#include <QStringView>

QString DecodeFileName(const char *bytes, qsizetype length);
// The same decoding into a caller's buffer, which needs room for `length` units (a name never decodes to
// more units than it has bytes); returns the number of units written. For walks that decode every entry.
qsizetype DecodeFileNameInto(const char *bytes, qsizetype length, char16_t *out);
inline QString DecodeFileName(const QByteArray &bytes)
{
    return DecodeFileName(bytes.constData(), bytes.size());
}

// A surrogate that cannot have come from DecodeFileName (a high surrogate alone, or U+DC00..U+DC7F) is
// written as U+FFFD in UTF-8: no such name can be read from the system in the first place.
QByteArray EncodeFileName(QStringView name);

// The name as it is shown to the user: every escaped byte appears as the replacement mark U+FFFD.
QString DisplayFileName(QStringView name);
