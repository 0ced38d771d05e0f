#include "StatusBar.h"

#include <QAccessible>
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

QRect TStatusBar::PanelRect(int index) const
{
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += fPanels.at(size_t(i)).Width;
    const int w = fPanels.at(size_t(index)).Width;
    return QRect(x, 2, (index + 1 == PanelCount() ? qMax(w, width() - x) : w) - 2, height() - 2);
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
