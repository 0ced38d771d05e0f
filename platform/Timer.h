#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

// A timer with the original's properties: Enabled, Interval (0 = no ticks) and OnTimer. Changing the
// interval of a running timer restarts its period. OnTimer runs under the general error handler.
class TTimer : public QObject
{
    Q_OBJECT
public:
    explicit TTimer(QObject *owner = nullptr);

    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool value);
    quint32 Interval() const { return fInterval; }
    void SetInterval(quint32 value);

    // True while ticks are being delivered (enabled, with an interval and a handler).
    bool IsTicking() const { return fTimer.isActive(); }

    std::function<void(QObject *sender)> OnTimer;

    // Delivers one tick as the event loop would; tests use it instead of waiting.
    void Tick();

private:
    void update();

    QTimer fTimer;
    bool fEnabled = true;
    quint32 fInterval = 1000;
};
