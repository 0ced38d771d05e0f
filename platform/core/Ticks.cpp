/*
 * Gives monotonic milliseconds as a wrapping 32-bit count, unless an installed source replaces the
 * clock.
 */
#include "Ticks.h"

#include <ctime>

namespace {
std::function<quint32()> &tickSource()
{
    // Function-local static, so it is built on its first use.
    static std::function<quint32()> source;
    return source;
}
}

quint32 GetTickCount()
{
    if (auto &source = tickSource())
        return source();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return quint32(quint64(ts.tv_sec) * 1000u + quint64(ts.tv_nsec) / 1000000u);
}

void SetTickSource(std::function<quint32()> source) { tickSource() = std::move(source); }
