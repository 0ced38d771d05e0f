#include "Forms.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

void SetBackgroundColor(QWidget *control, const QColor &color)
{
    QPalette pal = control->palette();
    pal.setColor(QPalette::Window, color);
    control->setPalette(pal);
    control->setAutoFillBackground(true);
}

void CentreOnScreen(QWidget *form)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - QPoint(form->width() / 2, form->height() / 2));
}

QFont LucidaFont(int pixels)
{
    QFont f(QStringLiteral("Lucida Sans Unicode"));
    f.setPixelSize(pixels);
    return f;
}
