/*
 * Drives a QTimer from Enabled and Interval: a setter given a new value calls update, and each
 * timeout runs OnTimer through Guarded.
 */
#include "Timer.h"

#include "Application.h"

TTimer::TTimer(QObject *owner) : QObject(owner)
{
    fTimer.setTimerType(Qt::PreciseTimer);
    connect(&fTimer, &QTimer::timeout, this, [this] { Tick(); });
    update();
}

void TTimer::SetEnabled(bool value)
{
    if (value == fEnabled)
        return;
    fEnabled = value;
    update();
}

void TTimer::SetInterval(quint32 value)
{
    if (value == fInterval)
        return;
    fInterval = value;
    update();
}

void TTimer::update()
{
    // Stopping first makes any change restart the period, and the constructor's call starts the
    // timer at the enabled 1000 ms default.
    fTimer.stop();
    if (fEnabled && fInterval > 0)
        fTimer.start(int(qMin<quint32>(fInterval, 0x7fffffff)));
}

void TTimer::Tick()
{
    if (OnTimer)
        Guarded([this] { OnTimer(this); });
}
