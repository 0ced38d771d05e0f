/*
 * Maps Windows-1252 bytes to UTF-16 and back: bytes 0x80-0x9F go through HighControls, all others
 * equal their code point, and encoding searches that table linearly.
 */
#include "CodePage.h"

#include <array>

namespace
{

// 0x80-0x9F; the rest of the code page is Latin-1.
constexpr char16_t HighControls[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

char EncodeOne(char32_t Code)
{
    if (Code < 0x80 || (Code >= 0xA0 && Code <= 0xFF))
        return char(Code);
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] == Code)
            return char(0x80 + i);
    return '?';
}

} // namespace

QChar Cp1252ToUnicode(uchar Byte)
{
    if (Byte >= 0x80 && Byte < 0xA0)
        return QChar(HighControls[Byte - 0x80]);
    return QChar(char16_t(Byte));
}

QByteArray UnicodeToCp1252(QStringView Text)
{
    QByteArray result;
    // One byte per UTF-16 unit is the most the result can need.
    result.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        char32_t code = Text[i].unicode();
        // A whole pair becomes one value that no table entry holds, giving a single '?'; a lone
        // surrogate also falls through to '?'.
        if (QChar::isHighSurrogate(code) && i + 1 < Text.size() && Text[i + 1].isLowSurrogate())
            ++i, code = 0x10000; // any supplementary character: not in the code page
        result.append(EncodeOne(code));
    }
    return result;
}
