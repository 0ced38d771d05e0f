#include "kscrolling.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace
{

const QString MeasureText = QStringLiteral("A");

// The full cell height of the font, which is what the line pitch follows.
int TextHeight(const QFontMetrics &metrics)
{
    return metrics.size(Qt::TextSingleLine, MeasureText).height();
}

} // namespace

TkScrolling::TkScrolling(QWidget *AOwner)
    : QWidget(AOwner)
{
    resize(160, 106);
    // The picture always covers the whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FCanvasFont = font();
    FTimer = new TTimer(this);

    FCredits << QStringLiteral("TkScrolling") << QString(14, QChar(0x00AF));
    FFontColor = clWhite;
    FFont.setFamily(QStringLiteral("Lucida Sans"));

    FTimer->SetInterval(50);
    FTimer->SetEnabled(false);
    FTimer->OnTimer = [this](QObject *sender) { TimerFired(sender); };

    resizeBuffer();
    FBackgroundColor = clBlack;
    FBorderColor = clWhite;
    FAnimate = false;
    FInterval = 50;
    TPos = 0;
}

TkScrolling::~TkScrolling()
{
    // No tick may reach a half-destroyed control.
    FTimer->OnTimer = nullptr;
}

void TkScrolling::SetCredits(const QStringList &value)
{
    FCredits = value;
    Paint();
}

void TkScrolling::SetCreditsFont(const QFont &value)
{
    FFont = value;
    Paint();
}

void TkScrolling::SetCreditsFontColor(TColor value)
{
    FFontColor = value;
    Paint();
}

void TkScrolling::SetBackgroundColor(TColor value)
{
    FBackgroundColor = value;
    Paint();
}

void TkScrolling::SetBorderColor(TColor value)
{
    FBorderColor = value;
    Paint();
}

void TkScrolling::SetAnimate(bool value)
{
    // Measured with whatever font the control's canvas holds now, not necessarily the credits font.
    TPos = height() + TextHeight(QFontMetrics(FCanvasFont, this));
    FAnimate = value;
    FTimer->SetEnabled(value);
    Paint();
}

void TkScrolling::SetInterval(quint32 value)
{
    FInterval = value;
    FTimer->SetInterval(value);
}

void TkScrolling::Reset()
{
    FCanvasFont = FFont;
    TPos = TextHeight(QFontMetrics(FCanvasFont, this)) + height();
}

void TkScrolling::TimerFired(QObject *Sender)
{
    Q_UNUSED(Sender);
    FCanvasFont = FFont;
    const qint64 n = FCredits.size();
    const int h = TextHeight(QFontMetrics(FCanvasFont, this));
    if (TPos < -(n * h))
        TPos = h + height();
    else
        --TPos;
    DrawFrame();
}

bool TkScrolling::resizeBuffer()
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0) {
        FBitmap = QImage();
        return false;
    }
    if (FBitmap.width() != w || FBitmap.height() != h)
        FBitmap = QImage(w, h, QImage::Format_RGB32);
    return true;
}

void TkScrolling::drawOutline(QPainter &painter)
{
    // Four one-pixel strips: columns 0 and W-1, rows 0 and H-1.
    const int w = FBitmap.width();
    const int h = FBitmap.height();
    const QColor border = ToQColor(FBorderColor);
    painter.fillRect(0, 0, w, 1, border);
    painter.fillRect(0, h - 1, w, 1, border);
    painter.fillRect(0, 0, 1, h, border);
    painter.fillRect(w - 1, 0, 1, h, border);
}

void TkScrolling::composeLines(int top)
{
    if (!resizeBuffer())
        return;
    FBitmap.fill(ToQColor(FBackgroundColor));
    QPainter painter(&FBitmap);
    drawOutline(painter);
    painter.setFont(FFont);
    painter.setPen(ToQColor(FFontColor));
    // Widths and the pitch are measured afresh for every picture: nothing is cached between ticks.
    const QFontMetrics metrics = painter.fontMetrics();
    const int h = TextHeight(metrics);
    const int ascent = metrics.ascent();
    const int boxWidth = FBitmap.width();
    const int boxHeight = FBitmap.height();
    int y = top;
    for (const QString &line : std::as_const(FCredits)) {
        // A line whose cell, widened by a whole line for glyphs that overhang it, lies outside the box
        // would be clipped away entirely: skipping it changes no pixel and halves the cost of a tick.
        if (y < boxHeight + h && y + 2 * h > 0)
            painter.drawText(CentredX(boxWidth, metrics.horizontalAdvance(line)), y + ascent, line);
        y += h;
    }
    // Again, over any text that reached the edge.
    drawOutline(painter);
}

void TkScrolling::compose()
{
    composeLines(FAnimate ? TPos : YPos);
}

void TkScrolling::present()
{
    if (FBitmap.isNull() || !isVisible() || !updatesEnabled())
        return;
    // repaint() delivers the paint event now; the flag tells it the picture is already composed.
    FPresenting = true;
    repaint();
    FPresenting = false;
}

void TkScrolling::Paint()
{
    compose();
    present();
}

void TkScrolling::DrawFrame()
{
    composeLines(TPos);
    present();
}

void TkScrolling::paintEvent(QPaintEvent *event)
{
    // A repaint asked by the window system (exposure, resize, grab) redraws the whole picture.
    if (!FPresenting)
        compose();
    if (FBitmap.isNull())
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, FBitmap);
}
