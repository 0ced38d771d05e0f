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
    // A key ignored by a control travels up to its parents: the handler sees it once, at its first
    // receiver. Events are often built at the same address, so the receiver and contents are compared too.
    auto *ke = static_cast<QKeyEvent *>(event);
    if (event == fLast && fLastReceiver && w->isAncestorOf(fLastReceiver) && ke->key() == fLastKey &&
        ke->timestamp() == fLastTime)
        return false;
    fLast = event;
    fLastReceiver = w;
    fLastKey = ke->key();
    fLastTime = ke->timestamp();
    int key = ke->key();
    Guarded([&] { fHandler(key, ke->modifiers()); });
    return key == 0;
}
