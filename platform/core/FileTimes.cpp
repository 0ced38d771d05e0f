/*
 * Converts POSIX stamps to FILETIME ticks and shifts UTC file times to local time, saturating at 0
 * and INT64_MAX instead of overflowing.
 */
#include "FileTimes.h"

#include <limits>
#include <time.h>

namespace
{

constexpr qint64 TicksPerSecond = 10000000LL;
constexpr qint64 MaxFileTime = std::numeric_limits<qint64>::max();

} // namespace

FILETIME UnixTimeToFileTime(qint64 Seconds, qint64 Nanoseconds)
{
    // File systems such as tmpfs keep 64-bit seconds: far stamps saturate instead of overflowing.
    constexpr qint64 MaxSeconds = MaxFileTime / TicksPerSecond - FileTimeEpochOffset - 1;
    // MaxSeconds keeps one second spare so the nanosecond ticks added below cannot pass INT64_MAX.
    if (Seconds < -FileTimeEpochOffset)
        return 0;
    if (Seconds > MaxSeconds)
        return FILETIME(MaxFileTime);
    const qint64 ticks = (Seconds + FileTimeEpochOffset) * TicksPerSecond + Nanoseconds / 100;
    return ticks < 0 ? 0 : FILETIME(ticks);
}

FILETIME FileTimeToLocalFileTime(FILETIME Utc)
{
    if (Utc > FILETIME(MaxFileTime))
        Utc = FILETIME(MaxFileTime);
    const qint64 seconds = qint64(Utc / TicksPerSecond) - FileTimeEpochOffset;
    const time_t t = time_t(seconds);
    struct tm parts {
    };
    if (!localtime_r(&t, &parts))
        return Utc;
    // tm_gmtoff is the offset east of UTC, in seconds, in force at that instant.
    const qint64 offset = qint64(parts.tm_gmtoff) * TicksPerSecond;
    const qint64 utc = qint64(Utc);
    // Clamps instead of overflowing: a UTC-5 offset on a stamp under five hours after 1601 gives
    // 0.
    if (offset < 0 && utc < -offset)
        return 0;
    if (offset > 0 && utc > MaxFileTime - offset)
        return FILETIME(MaxFileTime);
    return FILETIME(utc + offset);
}
