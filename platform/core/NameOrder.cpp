#include "NameOrder.h"

#include <QChar>

namespace
{
// Greek letters with a iota subscript: Qt gives their full upper case no single unit and leaves them as they
// are, but their simple upper case is the matching capital with prosgegrammeni (U+1F80 -> U+1F88).
inline char16_t upperWithIotaSubscript(char16_t u)
{
    if ((u >= 0x1F80 && u <= 0x1F87) || (u >= 0x1F90 && u <= 0x1F97) || (u >= 0x1FA0 && u <= 0x1FA7))
        return char16_t(u + 8);
    if (u == 0x1FB3 || u == 0x1FC3 || u == 0x1FF3)
        return char16_t(u + 9);
    return u;
}

inline char16_t upper(char16_t u)
{
    if (u < 0x80)
        return u >= 'a' && u <= 'z' ? char16_t(u - 'a' + 'A') : u;
    // A unit whose upper case lies outside the basic plane has none as a single unit.
    const char32_t up = QChar::toUpper(char32_t(u));
    if (up == u)
        return upperWithIotaSubscript(u);
    return up > 0xFFFF ? u : char16_t(up);
}
} // namespace

char16_t UpperNameUnit(char16_t u)
{
    return upper(u);
}

int CompareNamesIgnoringCase(QStringView a, QStringView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    const char16_t *pa = a.utf16(), *pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i])
            continue;
        const char16_t ua = upper(pa[i]), ub = upper(pb[i]);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
