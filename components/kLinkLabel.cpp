/*
 * Turns a QLabel into a link. The label keeps its own look in fields that are pushed into Qt's
 * alignment, palette and font. On pointer entry it saves that look in the FOrig fields and swaps
 * in the hover look, then restores the saved look on leave; FHovered pairs the two. A left press
 * and release on the label, or Enter or Space while it has the focus, goes through Click, which
 * raises OnClick and hands the trimmed Url to the desktop.
 */
#include "kLinkLabel.h"

#include "Application.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QUrl>

// The same address starts out as caption, hover caption and Url.
const QString TkLinkLabel::DefaultAddress = QStringLiteral("https://www.example.com/");

namespace
{

// Blanks, tabs, line breaks and every other code up to 32 go, at both ends; nothing else does.
QString TrimControls(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    // Example: "\t word \r\n" keeps only "word". An all-blank text leaves first equal to last and
    // gives an empty result.
    return text.mid(first, last - first);
}

} // namespace

TkLinkLabel::TkLinkLabel(QWidget *AOwner)
    : QLabel(AOwner)
{
    // A caption is shown as typed, never interpreted as markup.
    setTextFormat(Qt::PlainText);
    // Opaque in its own colour unless made transparent.
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab and opened with Enter or Space, as a link is without a mouse.
    setFocusPolicy(Qt::TabFocus);
    setText(DefaultAddress);
    FFontColor = clBlue;
    // The own look is the widget's font with the underline as its only style, drawn in the blue of
    // FFontColor.
    QFont underlined = font();
    underlined.setBold(false);
    underlined.setItalic(false);
    underlined.setStrikeOut(false);
    underlined.setUnderline(true);
    setFont(underlined);
    FAutoSize = false;
    // These are pushed after the fields are set, so the palette holds FColor's background and the
    // blue text from the start.
    applyAlignment();
    applyColor();
    applyFontColor();

    FHoverAlignment = taLeftJustify;
    FHoverCaption = DefaultAddress;
    FHoverColor = clBtnFace;
    FHoverLayout = tlTop;
    FUrl = DefaultAddress;
    FOrigAlignment = taLeftJustify;
    FOrigCaption = DefaultAddress;
    FOrigColor = clBtnFace;
    FOrigLayout = tlTop;

    // This is read after setFont above, so the hover font is the underlined font with the
    // underline taken off again, drawn in red.
    FHoverFont = font();
    FHoverFont.setBold(false);
    FHoverFont.setItalic(false);
    FHoverFont.setStrikeOut(false);
    FHoverFont.setUnderline(false);
    FHoverFontColor = clRed;
    FOrigFont = font();
    FOrigFontColor = FFontColor;
}

TkLinkLabel::~TkLinkLabel() = default;

void TkLinkLabel::SetCaption(const QString &value)
{
    setText(value);
    fitSize();
}

void TkLinkLabel::SetAlignment(TAlignment value)
{
    FAlignment = value;
    applyAlignment();
}

void TkLinkLabel::SetLayout(TTextLayout value)
{
    FLayout = value;
    applyAlignment();
}

void TkLinkLabel::SetColor(TColor value)
{
    FColor = value;
    applyColor();
}

void TkLinkLabel::SetFont(const QFont &value)
{
    setFont(value);
    fitSize();
}

void TkLinkLabel::SetFontColor(TColor value)
{
    FFontColor = value;
    applyFontColor();
}

void TkLinkLabel::SetAutoSize(bool value)
{
    FAutoSize = value;
    fitSize();
}

void TkLinkLabel::applyAlignment()
{
    // The horizontal and vertical flags are combined; for example, taCenter with tlBottom gives
    // AlignHCenter | AlignBottom.
    Qt::Alignment flags;
    switch (FAlignment) {
    case taLeftJustify:
        flags = Qt::AlignLeft;
        break;
    case taRightJustify:
        flags = Qt::AlignRight;
        break;
    case taCenter:
        flags = Qt::AlignHCenter;
        break;
    }
    switch (FLayout) {
    case tlTop:
        flags |= Qt::AlignTop;
        break;
    case tlCenter:
        flags |= Qt::AlignVCenter;
        break;
    case tlBottom:
        flags |= Qt::AlignBottom;
        break;
    }
    setAlignment(flags);
}

void TkLinkLabel::applyColor()
{
    QPalette pal = palette();
    // The Window role shows only while autoFillBackground is on, so a transparent label keeps
    // FColor without showing it.
    pal.setColor(QPalette::Window, ToQColor(FColor));
    setPalette(pal);
}

void TkLinkLabel::applyFontColor()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ToQColor(FFontColor));
    setPalette(pal);
}

void TkLinkLabel::fitSize()
{
    // Only the setters that change the text's size call this; with AutoSize off the widget keeps
    // its geometry.
    if (FAutoSize)
        adjustSize();
}

void TkLinkLabel::MouseEnter()
{
    // This is raised on every entry, even a repeated one that then changes nothing.
    if (OnMouseEnter)
        OnMouseEnter(this);
    // A second entry without a leave in between must not save the hover look as the label's own.
    if (FHovered)
        return;
    FOrigAlignment = FAlignment;
    FOrigCaption = text();
    FOrigColor = FColor;
    FOrigFont = font();
    FOrigFontColor = FFontColor;
    FOrigLayout = FLayout;

    FAlignment = FHoverAlignment;
    FColor = FHoverColor;
    setText(FHoverCaption);
    setFont(FHoverFont);
    FFontColor = FHoverFontColor;
    FLayout = FHoverLayout;
    applyAlignment();
    applyColor();
    applyFontColor();
    fitSize();
    FHovered = true;
    repaint();
}

void TkLinkLabel::MouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
    // Without a matching entry there is nothing saved to put back.
    if (!FHovered)
        return;
    // Anything written through the own-look setters while hovered is replaced here by what was
    // saved at entry.
    FAlignment = FOrigAlignment;
    setText(FOrigCaption);
    FColor = FOrigColor;
    setFont(FOrigFont);
    FFontColor = FOrigFontColor;
    FLayout = FOrigLayout;
    applyAlignment();
    applyColor();
    applyFontColor();
    fitSize();
    FHovered = false;
    repaint();
}

void TkLinkLabel::enterEvent(QEnterEvent *event)
{
    event->accept();
    Guarded([this] { MouseEnter(); });
}

void TkLinkLabel::leaveEvent(QEvent *event)
{
    event->accept();
    Guarded([this] { MouseLeave(); });
}

void TkLinkLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The left press is only recorded and is not passed to QLabel; the click waits for the
        // release.
        FPressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TkLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A click is a press and a release of the left button both on the label.
        const bool click = FPressed && rect().contains(event->position().toPoint());
        FPressed = false;
        event->accept();
        if (click)
            Guarded([this] { Click(); });
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void TkLinkLabel::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        Guarded([this] { Click(); });
        return;
    }
    QLabel::keyPressEvent(event);
}

void TkLinkLabel::paintEvent(QPaintEvent *event)
{
    // The frame is drawn after the label so it lies over the text, one pixel inside each edge.
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
}

void TkLinkLabel::Click()
{
    if (OnClick)
        OnClick(this);
    // The desktop opens it in the background; its answer is deliberately not looked at.
    QDesktopServices::openUrl(QUrl::fromUserInput(TrimControls(FUrl)));
}
