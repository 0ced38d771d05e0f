#pragma once
#include <QtGlobal>
#include <functional>

// Milliseconds of a monotonic clock, as an unsigned 32-bit count that wraps every 2^32 ms.
quint32 GetTickCount();

// Tests install their own tick source (wrap-around, long waits); an empty function restores the clock.
void SetTickSource(std::function<quint32()> source);
