#pragma once
// Value types shared across the program, in the shapes the system's units expect.
#include <QtGlobal>

// A colour: red in bits 0-7, green 8-15, blue 16-23; bit 31 set names a system colour by its low byte.
using TColor = quint32;
// Days since 1899-12-30 00:00; the fraction is the time of day.
using TDateTime = double;
// 100 ns intervals since 1601-01-01 UTC.
using FILETIME = quint64;
