#include "Forms.h"

#include "Application.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <vector>
#include <xcb/xcb.h>

namespace
{
// Looks at every event of the X connection before Qt handles it; a destroy notice names the window
// that went.
class TWindowLossFilter : public QAbstractNativeEventFilter
{
public:
    struct Watch {
        QPointer<QWidget> Form;
        std::function<void()> OnLost;
    };
    std::vector<Watch> Watches;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window;
        std::erase_if(Watches, [](const Watch &w) { return w.Form.isNull(); });
        for (const Watch &w : Watches) {
            // A native window the program replaced or destroyed itself no longer is the form's.
            if (w.Form->internalWinId() == 0 || xcb_window_t(w.Form->internalWinId()) != gone)
                continue;
            // Not from inside the window system's event handling: the handler may wait, open boxes.
            QTimer::singleShot(0, w.Form.data(), [onLost = w.OnLost] { Guarded(onLost); });
        }
        // Qt goes on with the event as before.
        return false;
    }
};
}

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

void OnNativeWindowLost(QWidget *form, std::function<void()> onLost)
{
    static TWindowLossFilter *filter = [] {
        auto *f = new TWindowLossFilter; // for the whole run: Qt keeps a plain pointer to it
        QCoreApplication::instance()->installNativeEventFilter(f);
        return f;
    }();
    filter->Watches.push_back({form, std::move(onLost)});
}
