/*
 * A label that blinks by flipping its own visibility on each tick of a child TTimer: SetBlink
 * starts and stops the timer, each tick calls DoBlink, which raises OnBlink, and then inverts
 * visibility.
 */
#include "kBlinkLabel.h"

#include <QFont>

TkBlinkLabel::TkBlinkLabel(QWidget *AOwner) : QLabel(AOwner)
{
    FBlinkInterval = 250;
    FBlink = false;
    QFont f(QStringLiteral("Lucida Sans"));
    f.setPointSize(11);
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    setFont(f);
    SetTransparent(true);
    FTimer = new TTimer(this);
    // Virtual dispatch, so a subclass's TimerTick receives the ticks.
    FTimer->OnTimer = [this](QObject *sender) { TimerTick(sender); };
    FTimer->SetEnabled(false);
    // Matches the initial FBlinkInterval, so SetBlinkInterval(250) changes nothing.
    FTimer->SetInterval(250);
}

TkBlinkLabel::~TkBlinkLabel()
{
    // A tick delivered during teardown then calls nothing on a half-destroyed label.
    FTimer->OnTimer = nullptr;
}

void TkBlinkLabel::SetBlink(bool value)
{
    if (value != FBlink) {
        FBlink = value;
        FTimer->SetEnabled(value);
    }
    // Shows the label whenever the timer is off, even when the value did not change, so stopping
    // during a hidden beat never leaves it hidden.
    if (!FTimer->Enabled())
        SetVisible(true);
}

void TkBlinkLabel::SetBlinkInterval(quint16 value)
{
    if (value == FBlinkInterval)
        return;
    FBlinkInterval = value;
    FTimer->SetInterval(value);
}

void TkBlinkLabel::TimerTick(QObject *)
{
    // A failing OnBlink leaves this tick's inversion undone.
    DoBlink();
    SetVisible(!Visible());
}

void TkBlinkLabel::DoBlink()
{
    if (OnBlink)
        OnBlink(this);
}
