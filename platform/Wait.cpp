/*
 * Both waits run nested processEvents rounds: one non-blocking round first, then rounds that block
 * until some event arrives, with the condition checked between rounds.
 */
#include "Wait.h"

#include "Ticks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void ProcessMessagesUntil(const std::function<bool()> &done)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void ProcessMessagesFor(quint32 ms)
{
    ProcessMessagesFor(ms, [] { return false; });
}

void ProcessMessagesFor(quint32 ms, const std::function<bool()> &stop)
{
    const quint32 start = GetTickCount();
    // The single-shot deadline's timeout has no handler; its event alone ends a blocking round
    // when nothing else arrives.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (;;) {
        if (stop())
            return;
        // Unsigned subtraction survives a counter wrap: start 0xFFFFFFF0 and now 0x10 give 0x20.
        const quint32 elapsed = GetTickCount() - start;
        if (elapsed > ms)
            return;
        // Wake one millisecond after the limit, so that "more than ms" holds when we look again.
        deadline.start(int(qMin<quint64>(quint64(ms - elapsed) + 1, 0x7fffffff)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
