#pragma once
// The order the original platform's file system listed a folder in: names compared unit by unit, each
// UTF-16 unit upper-cased on its own (simple case mapping; a surrogate or an escaped byte stays as it is).
#include <QStringView>

// Negative, zero or positive as a comes before, with or after b; names that differ only in case are equal.
int CompareNamesIgnoringCase(QStringView a, QStringView b);

// One unit's simple (one-to-one) upper case as that order uses it; the unit itself when it has none in the
// basic plane.
char16_t UpperNameUnit(char16_t u);
