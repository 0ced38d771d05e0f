#pragma once
// File times in the platform's FILETIME form: 100 ns intervals since 1601-01-01 UTC.
#include "PlatformTypes.h"

#include <ctime>

// Seconds between 1601-01-01 and 1970-01-01.
constexpr qint64 FileTimeEpochOffset = 11644473600LL;

// A POSIX time stamp as a FILETIME, clamped to 0 (1601) .. INT64_MAX (year 30828), the range the
// platform converts.
FILETIME UnixTimeToFileTime(qint64 Seconds, qint64 Nanoseconds);

// Shifts a UTC file time to local time with the offset in force at that moment.
FILETIME FileTimeToLocalFileTime(FILETIME Utc);
