#pragma once
// Mouse input delivered to real widgets as the window system would, and waits that serve events.
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace platformtest
{

inline void sendMouse(QWidget *widget, QEvent::Type type, QPoint at = QPoint(-1, -1))
{
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    const QPointF local(at), global(widget->mapToGlobal(at));
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void press(QWidget *widget)
{
    sendMouse(widget, QEvent::MouseButtonPress);
}
inline void release(QWidget *widget)
{
    sendMouse(widget, QEvent::MouseButtonRelease);
}
inline void click(QWidget *widget)
{
    press(widget);
    release(widget);
}

inline void enter(QWidget *widget)
{
    const QPointF local(widget->rect().center());
    QEnterEvent event(local, local, QPointF(widget->mapToGlobal(widget->rect().center())));
    QApplication::sendEvent(widget, &event);
}

inline void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// Serves events until cond holds or timeoutMs have passed; a short timer keeps the loop waking.
inline bool serveUntil(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(5);
    while (!cond()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline void serveFor(int ms)
{
    serveUntil([] { return false; }, ms);
}

} // namespace platformtest
