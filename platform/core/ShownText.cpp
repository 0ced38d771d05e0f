#include "ShownText.h"

#include "FileNames.h"

QString CutForMessage(const QString &text, int limit)
{
    if (limit < 1 || text.size() <= limit)
        return text;
    qsizetype keep = limit - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

namespace
{

bool control(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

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
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'\\' || (u >= 0x7F && (u <= 0x9F || QChar::isSurrogate(u))))
            return false;
    }
    return true;
}

} // namespace

QString PrintableText(const QString &text)
{
    return plain(text) ? text : PrintableText(QStringView(text));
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
