#pragma once
// A plain text label that can blink: while Blink is on, every BlinkInterval ms it raises OnBlink and
// then inverts its own visibility.
#include "Timer.h"

#include <QLabel>
#include <functional>

class TkBlinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TkBlinkLabel(QWidget *AOwner = nullptr);
    ~TkBlinkLabel() override;

    bool Blink() const { return FBlink; }
    void SetBlink(bool value);
    quint16 BlinkInterval() const { return FBlinkInterval; }
    void SetBlinkInterval(quint16 value);

    // The label's own visibility flag (not whether its window is on screen).
    bool Visible() const { return !isHidden(); }
    void SetVisible(bool value) { setVisible(value); }
    bool Transparent() const { return !autoFillBackground(); }
    void SetTransparent(bool value) { setAutoFillBackground(!value); }

    std::function<void(QObject *sender)> OnBlink;

    // The timer that drives the blinking; exposed so tests can deliver ticks.
    TTimer *Timer() const { return FTimer; }

protected:
    virtual void TimerTick(QObject *Sender);
    virtual void DoBlink();

private:
    bool FBlink = false;
    quint16 FBlinkInterval = 250;
    TTimer *FTimer = nullptr; // owned as a child object
};
