/*
 * Cuts text for messages and makes text printable. plain() is a fast check that decides whether
 * anything needs escaping; if not, the text is returned or appended as it is. Otherwise it first
 * goes through DisplayFileName, then backslashes are doubled and control characters escaped.
 */
#include "ShownText.h"

#include "FileNames.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

QString CutForMessage(const QString &text, int limit)
{
    if (limit < 1 || text.size() <= limit)
        return text;
    // Keep limit-1 units so the ellipsis brings the result to exactly limit. For example, limit 5
    // and "abcdefg" give "abcd…". If the last kept unit is a high surrogate, it is dropped so the
    // pair stays whole.
    qsizetype keep = limit - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

namespace
{

bool control(char16_t c)
{
    // C0 controls, DEL and the C1 range.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Writes a backslash and the byte's three octal digits, most significant first; 27 gives \033.
void octal(QString &out, unsigned byte)
{
    out += QLatin1Char('\\');
    out += QLatin1Char(char('0' + ((byte >> 6) & 7)));
    out += QLatin1Char(char('0' + ((byte >> 3) & 7)));
    out += QLatin1Char(char('0' + (byte & 7)));
}

} // namespace

namespace
{

// Nothing in it to replace or escape, as most names.
bool plain(QStringView text)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    qsizetype k = 0;
#ifdef __SSE2__
    // Printable ASCII but the backslash, eight units at a time: a listing of many names spends its time here.
    const __m128i low = _mm_set1_epi16(0x20), high = _mm_set1_epi16(0x7E), backslash = _mm_set1_epi16(0x5C);
    auto printable = [&](qsizetype at) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        // The saturating subtractions are nonzero only when u < 0x20 or u > 0x7E, and the compare
        // flags the backslash, so every bit of bad is zero exactly for printable units.
        const __m128i bad = _mm_or_si128(
            _mm_or_si128(_mm_subs_epu16(low, u), _mm_subs_epu16(u, high)), _mm_cmpeq_epi16(u, backslash));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) == 0xFFFF;
    };
    // A block that fails stops the loop with k+8 still within the text, so the unit-by-unit check
    // below starts from that block.
    while (k + 8 <= text.size() && printable(k))
        k += 8;
    // The last eight units, overlapping what was seen: no unit-by-unit tail.
    if (k + 8 > text.size() && text.size() >= 8 && printable(text.size() - 8))
        return true;
#endif
    for (const QChar c : text.mid(k)) {
        const char16_t u = c.unicode();
        // Surrogates are not plain, so pairs and lone ones both take the slow path.
        if (u < 0x20 || u == u'\\' || (u >= 0x7F && (u <= 0x9F || QChar::isSurrogate(u))))
            return false;
    }
    return true;
}

} // namespace

QString PrintableText(const QString &text)
{
    // A plain text comes back as the same QString, shared, not rebuilt.
    return plain(text) ? text : PrintableText(QStringView(text));
}

void AppendPrintableText(std::u16string &out, QStringView text)
{
    if (plain(text)) {
        out.append(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    } else {
        const QString shown = PrintableText(text);
        out.append(reinterpret_cast<const char16_t *>(shown.utf16()), size_t(shown.size()));
    }
}

QString PrintableText(QStringView text)
{
    if (plain(text))
        return text.toString();
    const QString shown = DisplayFileName(text);
    QString out;
    out.reserve(shown.size() + 16);
    for (const QChar c : shown) {
        const char16_t u = c.unicode();
        if (u == '\\') {
            out += QLatin1String("\\\\");
            continue;
        }
        if (!control(u)) {
            out += c;
            continue;
        }
        static const char kLetters[] = "abtnvfr"; // 7 to 13
        // Units 7 to 13 index kLetters; 10 gives \n.
        if (u >= 7 && u <= 13) {
            out += QLatin1Char('\\');
            out += QLatin1Char(kLetters[u - 7]);
        } else if (u < 0x80) {
            octal(out, u);
        } else {
            // Two UTF-8 bytes: 110xxxxx 10xxxxxx.
            octal(out, 0xC0 | (u >> 6));
            octal(out, 0x80 | (u & 0x3F));
        }
    }
    return out;
}
