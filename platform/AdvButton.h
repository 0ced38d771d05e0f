#pragma once
// A push button with a gradient face and a two-colour frame per state (normal, pointed at, pressed,
// disabled).
#include "PlatformTypes.h"

#include <QAbstractButton>
#include <QFont>
#include <functional>

enum TBalanceMode { bmNormal, bmMirror, bmReverse, bmReverseFromColor, bmInvertReverse, bmInvertReverseFromColor };

struct TcyButtonState {
    TColor FromColor = 0xFFFFFF;
    TColor ToColor = 0xFFFFFF;
    int SpeedPercent = 100;
    TBalanceMode BalanceMode = bmNormal;
    TColor FrameHighlight = 0x800000; // navy
    TColor FrameShadow = 0x800000;
    QFont Font;
};

class TcyAdvButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TcyAdvButton(QWidget *parent = nullptr);

    TcyButtonState ButtonNormal;
    TcyButtonState ButtonHot;
    TcyButtonState ButtonPressed;
    TcyButtonState ButtonDisabled;

    // Raised on click, under the general error handler.
    std::function<void(QObject *sender)> OnClick;

    // The state whose look is painted now.
    const TcyButtonState &CurrentState() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool fHot = false;
};
