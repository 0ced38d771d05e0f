#pragma once
// The order the original platform's file system listed a folder in: names compared unit by unit, each
// UTF-16 unit upper-cased on its own (simple case mapping; a surrogate or an escaped byte stays as it is).
#include <QStringView>

// Negative, zero or positive as a comes before, with or after b; names that differ only in case are equal.
int CompareNamesIgnoringCase(QStringView a, QStringView b);
