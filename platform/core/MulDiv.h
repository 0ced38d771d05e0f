#pragma once
#include <QtGlobal>

// (a * b) / c with a 64-bit intermediate, rounded half away from zero; -1 when c is 0 or the
// result does not fit in 32 bits, as the system's own routine answers.
qint32 MulDiv(qint32 nNumber, qint32 nNumerator, qint32 nDenominator);
