#pragma once
// TkGradient: fills its bounds with a cached gradient pattern, optionally clipped to a shape and framed.
// It has no background of its own: outside a non-rectangular shape the parent shows through.
//
// Windows are built in code on this platform, so there is no saved window description: no loading
// state, no `Loaded`, and no rules for which properties would be stored.
#include "kGradientPattern.h"

#include <QImage>
#include <QWidget>
#include <functional>

enum TShapeType : quint8 { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TkGradient : public QWidget
{
    Q_OBJECT
public:
    explicit TkGradient(QWidget *parent = nullptr);
    ~TkGradient() override;

    TColor ColorBegin() const { return fColorBegin; }
    void SetColorBegin(TColor value);
    TColor ColorEnd() const { return fColorEnd; }
    void SetColorEnd(TColor value);
    bool UseSysColors() const { return fUseSysColors; }
    void SetUseSysColors(bool value);
    TkGradientStyle Style() const { return fStyle; }
    void SetStyle(TkGradientStyle value);
    int Shift() const { return fShift; }
    void SetShift(int value); // clamped to -100..100
    int Rotation() const { return fRotation; }
    void SetRotation(int value); // clamped to -100..100
    bool Reverse() const { return fReverse; }
    void SetReverse(bool value);
    TShapeType Shape() const { return fShape; }
    void SetShape(TShapeType value);
    TColor BorderColor() const { return fBorderColor; }
    void SetBorderColor(TColor value);
    int BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int value); // a pen width: negative values count as 0

    bool PatternReady() const { return fPatternReady; }
    int UpdateCount() const { return fUpdateCount; }

    // Copies the unscaled pattern into Bitmap; false (Bitmap untouched) when there is no ready pattern,
    // inside an update bracket, or when Bitmap is null.
    bool CopyPatternTo(QImage *Bitmap) const;
    // Rebuilds the pattern now, whether or not a setting changed.
    void InvalidatePattern();
    void BeginUpdate();
    // The caller pairs every EndUpdate with a BeginUpdate; the outermost one rebuilds if anything changed.
    void EndUpdate();

    // Builds the pattern for gsCustom; an error it raises propagates to whoever made the change.
    TCustomGradientEvent OnCustom;
    std::function<void(QObject *Sender)> OnMouseEnter;
    std::function<void(QObject *Sender)> OnMouseLeave;

protected:
    virtual void RebuildPattern();
    // Takes the active title bar's two colours as plain RGB values and follows them from now on.
    virtual void ApplySysColors();
    virtual void Paint();

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    TColor fColorBegin;
    TColor fColorEnd;
    bool fUseSysColors;
    TkGradientStyle fStyle;
    TkGradientShift fShift;
    TkGradientRotation fRotation;
    TShapeType fShape;
    bool fReverse;
    QImage fPattern;
    TColor fBorderColor;
    int fBorderWidth;
    int fUpdateCount = 0;
    bool fPatternReady = false;
};
