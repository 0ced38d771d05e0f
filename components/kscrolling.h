#pragma once
// A bordered box of centred text lines that either stand still from the top or scroll up one pixel per
// timer tick, wrapping round from below the bottom edge once the whole block has left the box.
#include "Graphics.h"
#include "Timer.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QWidget>

class TkScrolling : public QWidget
{
    Q_OBJECT
public:
    explicit TkScrolling(QWidget *AOwner = nullptr);
    ~TkScrolling() override;

    // Every writer below that paints does so at once and even when the value is unchanged.
    const QStringList &Credits() const { return FCredits; }
    void SetCredits(const QStringList &value);
    const QFont &CreditsFont() const { return FFont; }
    void SetCreditsFont(const QFont &value);
    // The colour of the credits font; a QFont carries none.
    TColor CreditsFontColor() const { return FFontColor; }
    void SetCreditsFontColor(TColor value);
    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor value);
    bool Animate() const { return FAnimate; }
    void SetAnimate(bool value);
    quint32 Interval() const { return FInterval; }
    void SetInterval(quint32 value);

    // Composes the whole picture in the frame buffer and copies it to the screen in one go.
    virtual void Paint();
    virtual void TimerFired(QObject *Sender);
    // Rewinds the scrolling block below the bottom edge without repainting.
    void Reset();

    // Top of the first line relative to the box while scrolling (negative once it has left at the top).
    int ScrollPos() const { return TPos; }
    // The last composed picture.
    const QImage &FrameBuffer() const { return FBitmap; }
    // The timer driving the scrolling; exposed so tests can check it and deliver ticks.
    const TTimer &Timer() const { return *FTimer; }

    // x of a line of width lineWidth in a box of width boxWidth: two separately truncated halves, so a
    // line wider than the box starts left of it and is cut equally on both sides.
    static int CentredX(int boxWidth, int lineWidth) { return boxWidth / 2 - lineWidth / 2; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void DrawFrame();

private:
    // The steps of Paint and DrawFrame up to, but without, the copy to the screen.
    void compose();
    void composeLines(int top);
    void drawOutline(QPainter &painter);
    bool resizeBuffer();
    void present();

    QStringList FCredits;
    QFont FFont;
    TColor FFontColor = clWhite;
    TColor FBackgroundColor = clBlack;
    TColor FBorderColor = clWhite;
    bool FAnimate = false;
    quint32 FInterval = 50;
    TTimer *FTimer = nullptr; // owned as a child object
    const int YPos = 4;
    int TPos = 0;
    QImage FBitmap;
    // The font last selected into the control's own canvas: the widget's font until the first tick or
    // Reset selects the credits font.
    QFont FCanvasFont;
    bool FPresenting = false;
};
