/*
 * Converts file-name bytes to QString and back so that invalid UTF-8 survives the round trip.
 * DecodeFileNameInto checks each non-ASCII sequence with validSequence and escapes each rejected
 * byte as U+DC00 plus the byte. EncodeFileName writes UTF-8 but turns those escapes back into the
 * raw bytes, and DisplayFileName replaces lone surrogates for showing.
 */
#include "FileNames.h"

namespace
{

// Length of the valid UTF-8 sequence at p (shortest form, no surrogates, at most U+10FFFF), 0 if invalid.
int validSequence(const unsigned char *p, qsizetype left, char32_t &cp)
{
    const unsigned char b0 = p[0];
    auto cont = [&](qsizetype i) { return i < left && (p[i] & 0xC0) == 0x80; };
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // 0xC0 and 0xC1 are not accepted as leads, since they could only start overlong two-byte forms
    // of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1))
            return 0;
        cp = char32_t(b0 & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        cp = char32_t(b0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        // Rejects overlong three-byte forms and encoded surrogates; E0 80 80, for example, gives
        // 0, below 0x800.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        cp = char32_t(b0 & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6
            | (p[3] & 0x3F);
        // F4 90 80 80 decodes to 0x110000, above the Unicode maximum, so it is rejected.
        if (cp < 0x10000 || cp > 0x10FFFF)
            return 0;
        return 4;
    }
    return 0;
}

bool isEscapedByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

} // namespace

qsizetype DecodeFileNameInto(const char *bytes, qsizetype length, char16_t *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    char16_t *const start = out;
    qsizetype i = 0;
    while (i < length) {
        // Plain ASCII runs are the common case.
        if (p[i] < 0x80) {
            *out++ = p[i++];
            continue;
        }
        char32_t cp = 0;
        const int n = validSequence(p + i, length - i, cp);
        // Only the first byte of a rejected sequence is escaped and the next byte is examined
        // anew, so C3 41 gives U+DCC3 then 'A'.
        if (n == 0) {
            *out++ = char16_t(0xDC00 + p[i]);
            ++i;
            continue;
        }
        // Four bytes yield two units, so the output never exceeds length units.
        if (cp >= 0x10000) {
            *out++ = QChar::highSurrogate(cp);
            *out++ = QChar::lowSurrogate(cp);
        } else {
            *out++ = char16_t(cp);
        }
        i += n;
    }
    return out - start;
}

QString DecodeFileName(const char *bytes, qsizetype length)
{
    // Allocated at the upper bound of length units, then cut to what was written.
    QString out(length, Qt::Uninitialized);
    out.truncate(DecodeFileNameInto(bytes, length, reinterpret_cast<char16_t *>(out.data())));
    return out;
}

QByteArray EncodeFileName(QStringView name)
{
    QByteArray out;
    // Three bytes per unit is the worst case: a BMP unit takes at most 3 bytes, and a pair takes 4
    // for two units.
    out.reserve(name.size() * 3);
    const qsizetype n = name.size();
    auto put = [&out](char32_t cp) {
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name[i].unicode();
        // The pair test comes first: a low surrogate in U+DC80..U+DCFF that follows a high
        // surrogate belongs to a character, not to an escaped byte.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(name[i + 1].unicode())) {
            put(QChar::surrogateToUcs4(c, name[i + 1].unicode()));
            ++i;
        } else if (isEscapedByte(c)) {
            // U+DCC3 goes back out as byte C3, so the name reaches the same file.
            out.append(char(c - 0xDC00));
        } else if (QChar::isSurrogate(c)) {
            put(0xFFFD);
        } else {
            put(c);
        }
    }
    return out;
}

QString DisplayFileName(QStringView name)
{
    QString out = name.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        // Pairs are skipped whole so their low half is not taken for a lone surrogate.
        if (QChar::isHighSurrogate(c) && i + 1 < out.size() && QChar::isLowSurrogate(out[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c))
            out[i] = QChar(char16_t(0xFFFD));
    }
    return out;
}
