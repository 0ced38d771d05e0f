/*
 * Computes a times b divided by c through a 64-bit product, rounding the magnitude and then
 * restoring the sign.
 */
#include "MulDiv.h"

#include <cstdlib>
#include <limits>

qint32 MulDiv(qint32 nNumber, qint32 nNumerator, qint32 nDenominator)
{
    if (nDenominator == 0)
        return -1;
    const qint64 product = qint64(nNumber) * qint64(nNumerator);
    const bool negative = (product < 0) != (nDenominator < 0);
    const quint64 p = quint64(std::llabs(product));
    const quint64 d = quint64(std::llabs(qint64(nDenominator)));
    // Adding half the divisor rounds half away from zero: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7
    // gives -4.
    const quint64 q = (p + d / 2) / d;
    if (q > quint64(std::numeric_limits<qint32>::max()))
        return -1;
    return negative ? -qint32(q) : qint32(q);
}
