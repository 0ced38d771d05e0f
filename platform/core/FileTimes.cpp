#include "FileTimes.h"

#include <time.h>

FILETIME UnixTimeToFileTime(qint64 Seconds, qint64 Nanoseconds)
{
    const qint64 ticks = (Seconds + FileTimeEpochOffset) * 10000000LL + Nanoseconds / 100;
    return ticks < 0 ? 0 : FILETIME(ticks);
}

FILETIME FileTimeToLocalFileTime(FILETIME Utc)
{
    const qint64 seconds = qint64(Utc / 10000000ULL) - FileTimeEpochOffset;
    const time_t t = time_t(seconds);
    struct tm parts {
    };
    if (!localtime_r(&t, &parts))
        return Utc;
    const qint64 shifted = qint64(Utc) + qint64(parts.tm_gmtoff) * 10000000LL;
    return shifted < 0 ? 0 : FILETIME(shifted);
}
