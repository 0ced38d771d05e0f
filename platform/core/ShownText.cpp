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

QString PrintableText(QStringView text)
{
    const QString shown = DisplayFileName(text);
    bool plain = true;
    for (const QChar c : shown)
        plain = plain && !control(c.unicode()) && c != QLatin1Char('\\');
    if (plain)
        return shown;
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
