#include "KeyPreview.h"

#include "Application.h"

#include <QApplication>
#include <QKeyEvent>

TKeyPreview::TKeyPreview(QWidget *form, Handler handler) : QObject(form), fForm(form), fHandler(std::move(handler))
{
    qApp->installEventFilter(this);
}

TKeyPreview::~TKeyPreview() { qApp->removeEventFilter(this); }

bool TKeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !fForm)
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (w->window() != fForm)
        return false;
    // A key goes first to the focused control and, when ignored, travels up to its parents: the
    // handler sees it once, at its first receiver.
    QWidget *focus = QApplication::focusWidget();
    QWidget *first = (focus && focus->window() == fForm) ? focus : nullptr;
    if (first ? w != first : w != fForm)
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    int key = ke->key();
    Guarded([&] { fHandler(key, ke->modifiers()); });
    return key == 0;
}
