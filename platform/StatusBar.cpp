#include "StatusBar.h"

#include <QPainter>
#include <QStyleOption>

TStatusBar::TStatusBar(QWidget *parent) : QWidget(parent) { setAutoFillBackground(true); }

void TStatusBar::AddPanel(int width, Qt::Alignment alignment, const QString &text)
{
    fPanels.push_back({width, alignment, text});
    update();
}

void TStatusBar::SetPanelText(int index, const QString &text)
{
    auto &panel = fPanels.at(size_t(index));
    if (panel.Text == text)
        return;
    panel.Text = text;
    update();
}

void TStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = palette();
    int x = 0;
    for (size_t i = 0; i < fPanels.size(); ++i) {
        const auto &panel = fPanels[i];
        // The last panel takes what is left of the bar.
        const int w = (i + 1 == fPanels.size()) ? qMax(panel.Width, width() - x) : panel.Width;
        const QRect r(x, 2, w - 2, height() - 2);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(r.adjusted(2, 0, -2, 0), int(panel.Alignment | Qt::AlignVCenter), panel.Text);
        x += w;
    }
}
