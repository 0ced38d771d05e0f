#include "AdvButton.h"

#include "Application.h"
#include "Graphics.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

TcyAdvButton::TcyAdvButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (OnClick)
            Guarded([this] { OnClick(this); });
    });
}

const TcyButtonState &TcyAdvButton::CurrentState() const
{
    if (!isEnabled())
        return ButtonDisabled;
    if (isDown())
        return ButtonPressed;
    if (fHot)
        return ButtonHot;
    return ButtonNormal;
}

QSize TcyAdvButton::sizeHint() const
{
    const QFontMetrics metrics(ButtonNormal.Font);
    const QSize caption = metrics.size(Qt::TextShowMnemonic, text().isEmpty() ? QStringLiteral(" ") : text());
    return QSize(caption.width() + 16, caption.height() + 10);
}

void TcyAdvButton::enterEvent(QEnterEvent *event)
{
    fHot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TcyAdvButton::leaveEvent(QEvent *event)
{
    fHot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TcyAdvButton::keyPressEvent(QKeyEvent *event)
{
    // Enter on a focused button presses it, as the platform's buttons do (Space already does).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TcyAdvButton::paintEvent(QPaintEvent *)
{
    const TcyButtonState &state = CurrentState();
    QPainter p(this);
    const QRect r = rect();
    const QColor from = ToQColor(state.FromColor), to = ToQColor(state.ToColor);

    // The gradient runs over SpeedPercent of the height; the rest keeps the colour it ends on.
    const int percent = qBound(1, state.SpeedPercent, 100);
    const qreal span = qMax<qreal>(1, r.height() * percent / 100.0);
    QLinearGradient gradient(0, r.top(), 0, r.top() + span);
    gradient.setSpread(QGradient::PadSpread);
    switch (state.BalanceMode) {
    case bmNormal:
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        break;
    case bmReverse:
        gradient.setColorAt(0, to);
        gradient.setColorAt(1, from);
        break;
    case bmMirror:
    case bmReverseFromColor:
        gradient.setColorAt(0, from);
        gradient.setColorAt(0.5, to);
        gradient.setColorAt(1, from);
        break;
    case bmInvertReverse:
    case bmInvertReverseFromColor:
        gradient.setColorAt(0, to);
        gradient.setColorAt(0.5, from);
        gradient.setColorAt(1, to);
        break;
    }
    p.fillRect(r, gradient);

    // One-pixel frame: highlight on the top and left edges, shadow on the bottom and right ones.
    p.setPen(ToQColor(state.FrameHighlight));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(ToQColor(state.FrameShadow));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());

    QRect textRect = r.adjusted(2, 2, -2, -2);
    if (isDown())
        textRect.translate(1, 1);
    p.setFont(state.Font);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());

    // The platform's dotted focus rectangle in the caption's colour: the style's own is faint on a gradient,
    // or not drawn at all when the focus did not come by Tab.
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(3, 3, -4, -4));
    }
}
