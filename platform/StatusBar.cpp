#include "StatusBar.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOption>

TStatusBar::TStatusBar(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
}

void TStatusBar::AddPanel(int width, Qt::Alignment alignment, const QString &text)
{
    fPanels.push_back({ width, alignment, text });
    update();
}

void TStatusBar::SetPanelText(int index, const QString &text)
{
    auto &panel = fPanels.at(size_t(index));
    if (panel.Text == text)
        return;
    panel.Text = text;
    update();
    // Screen readers hear the new count; the panels are the bar's accessible children.
    if (QAccessible::isActive()) {
        if (QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(this)) {
            if (QAccessibleInterface *child = bar->child(index)) {
                QAccessibleEvent event(child, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&event);
            }
        }
    }
}

int TStatusBar::PanelWidth(int index) const
{
    // The width the panel was laid out with, or more when its text needs it in the font really used: a
    // machine without the face the layout was measured with draws a wider stand-in, and a panel never cuts
    // its text. The text sits between the panel's borders (1 pixel each) and margins (2 pixels each).
    const auto &panel = fPanels.at(size_t(index));
    if (panel.Text.isEmpty())
        return panel.Width;
    return qMax(panel.Width, QFontMetrics(font()).horizontalAdvance(panel.Text) + 2 + 2 * 2 + 1);
}

QRect TStatusBar::PanelRect(int index) const
{
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += PanelWidth(i);
    const int w = PanelWidth(index);
    return QRect(x, 2, (index + 1 == PanelCount() ? qMax(w, width() - x) : w) - 2, height() - 2);
}

void TStatusBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        update();
}

void TStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = palette();
    for (int i = 0; i < PanelCount(); ++i) {
        const auto &panel = fPanels[size_t(i)];
        const QRect r = PanelRect(i);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(r.adjusted(2, 0, -2, 0), int(panel.Alignment | Qt::AlignVCenter), panel.Text);
    }
}
