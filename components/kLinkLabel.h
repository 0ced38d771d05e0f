#pragma once
// A label that behaves like a hyperlink: hand pointer, a second look (alignment, caption, colour, font,
// vertical layout) while the pointer is over it, and a click that hands its Url to the desktop.
#include "Graphics.h"

#include <QFont>
#include <QLabel>
#include <functional>

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

class TkLinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TkLinkLabel(QWidget *AOwner = nullptr);
    ~TkLinkLabel() override;

    // The label's own look. A QFont has no colour, so the font's colour is a property of its own.
    QString Caption() const { return text(); }
    void SetCaption(const QString &value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    QFont Font() const { return font(); }
    void SetFont(const QFont &value);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);
    bool Transparent() const { return !autoFillBackground(); }
    void SetTransparent(bool value) { setAutoFillBackground(!value); }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool WordWrap() const { return wordWrap(); }
    void SetWordWrap(bool value) { setWordWrap(value); }

    // The look while the pointer is over the label; written without any repaint, shown at the next entry.
    TAlignment HoverAlignment() const { return FHoverAlignment; }
    void SetHoverAlignment(TAlignment value) { FHoverAlignment = value; }
    QString HoverCaption() const { return FHoverCaption; }
    void SetHoverCaption(const QString &value) { FHoverCaption = value; }
    TColor HoverColor() const { return FHoverColor; }
    void SetHoverColor(TColor value) { FHoverColor = value; }
    const QFont &HoverFont() const { return FHoverFont; }
    void SetHoverFont(const QFont &value) { FHoverFont = value; }
    TColor HoverFontColor() const { return FHoverFontColor; }
    void SetHoverFontColor(TColor value) { FHoverFontColor = value; }
    TTextLayout HoverLayout() const { return FHoverLayout; }
    void SetHoverLayout(TTextLayout value) { FHoverLayout = value; }
    QString Url() const { return FUrl; }
    void SetUrl(const QString &value) { FUrl = value; }

    // True while the hover look is shown.
    bool Hovered() const { return FHovered; }

    std::function<void(QObject *sender)> OnClick;
    std::function<void(QObject *sender)> OnMouseEnter;
    std::function<void(QObject *sender)> OnMouseLeave;

    // Raises OnClick, then hands the Url, without surrounding blanks and control characters, to the
    // desktop's default handler; a failure to open it is not reported.
    virtual void Click();

    static const QString DefaultAddress;

protected:
    // These replace the label's own enter and leave processing.
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The label's text, and a focus frame while it has the keyboard focus.
    void paintEvent(QPaintEvent *event) override;

    virtual void MouseEnter();
    virtual void MouseLeave();

private:
    void applyAlignment();
    void applyFontColor();
    void applyColor();
    void fitSize();

    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    TColor FColor = clBtnFace;
    TColor FFontColor = clWindowText;
    bool FAutoSize = false;

    TAlignment FHoverAlignment = taLeftJustify;
    TAlignment FOrigAlignment = taLeftJustify;
    QString FHoverCaption;
    QString FOrigCaption;
    TColor FHoverColor = clBtnFace;
    TColor FOrigColor = clBtnFace;
    QFont FHoverFont;
    TColor FHoverFontColor = clRed;
    QFont FOrigFont;
    TColor FOrigFontColor = clBlue;
    TTextLayout FHoverLayout = tlTop;
    TTextLayout FOrigLayout = tlTop;
    QString FUrl;

    bool FHovered = false;
    bool FPressed = false;
};
