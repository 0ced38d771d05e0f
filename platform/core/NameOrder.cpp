#include "NameOrder.h"

#include <QChar>

namespace
{
inline char16_t upper(char16_t u)
{
    if (u < 0x80)
        return u >= 'a' && u <= 'z' ? char16_t(u - 'a' + 'A') : u;
    // A unit whose upper case lies outside the basic plane has none as a single unit.
    const char32_t up = QChar::toUpper(char32_t(u));
    return up > 0xFFFF ? u : char16_t(up);
}
} // namespace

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
