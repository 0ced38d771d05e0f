#pragma once
// The one waiting primitive: it processes events until a condition holds, blocking in the event loop
// between events instead of spinning. Handlers run nested inside it; nested waits are independent.
#include <QtGlobal>
#include <functional>

// Processes the pending events at least once, then until done() is true.
void ProcessMessagesUntil(const std::function<bool()> &done);

// Processes events until more than ms milliseconds of the tick count have passed (unsigned 32-bit
// difference, so a wrap of the counter changes nothing). A deadline timer wakes the wait on time.
void ProcessMessagesFor(quint32 ms);
// The same, but it returns early once stop() is true (looked at after each round of events).
void ProcessMessagesFor(quint32 ms, const std::function<bool()> &stop);
