#include "Forms.h"

#include "Application.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace
{
// The filter of X events of one kind, made and installed on first use; it lives as long as the
// application object, which keeps only a plain pointer to it.
template <class Filter> Filter *ApplicationFilter()
{
    static Filter *filter = nullptr;
    if (!filter && qApp) {
        filter = new Filter;
        qApp->installNativeEventFilter(filter);
        QObject::connect(qApp, &QObject::destroyed, [] {
            delete filter;
            filter = nullptr;
        });
    }
    return filter;
}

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

namespace
{

// The Motif window-manager hints, still the one property through which a program tells a window
// manager which decorations and functions its frame has.
constexpr quint32 MwmHintsFunctions = 1u << 0;
constexpr quint32 MwmHintsDecorations = 1u << 1;
constexpr quint32 MwmFuncMove = 1u << 2;
constexpr quint32 MwmFuncMinimize = 1u << 3;
constexpr quint32 MwmFuncClose = 1u << 5;
constexpr quint32 MwmDecorBorder = 1u << 1;
constexpr quint32 MwmDecorTitle = 1u << 3;
constexpr quint32 MwmDecorMenu = 1u << 4;
constexpr quint32 MwmDecorMinimize = 1u << 5;

xcb_connection_t *X11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<quint16>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Qt derives these hints from the window flags, but for a caption bar without buttons it announces
// functions only (move and resize) and no decorations, and it always offers resizing; window managers
// then draw their full default frame. So the hints are written again each time the window is about to
// be mapped, after Qt has written its own.
class TFrameHints : public QObject
{
public:
    TFrameHints(QWidget *form, quint32 functions, quint32 decorations, bool refuseClose)
        : QObject(form)
        , fFunctions(functions)
        , fDecorations(decorations)
        , fRefuseClose(refuseClose)
    {
        form->installEventFilter(this);
    }
    bool RefuseClose() const { return fRefuseClose; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            Publish(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void Publish(QWidget *form) const
    {
        xcb_connection_t *c = X11Connection();
        if (!c || !form->isWindow() || !form->windowHandle() || !form->windowHandle()->handle())
            return;
        const xcb_atom_t atom = InternAtom(c, "_MOTIF_WM_HINTS");
        if (atom == XCB_ATOM_NONE)
            return;
        const quint32 hints[5] = { MwmHintsFunctions | MwmHintsDecorations, fFunctions, fDecorations, 0, 0 };
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(form->winId()), atom, atom, 32, 5, hints);
        xcb_flush(c);
    }

    quint32 fFunctions;
    quint32 fDecorations;
    bool fRefuseClose;
};

// A frame without a close box still gets the window manager's close request where the manager draws
// its own close button anyway or has a key for it. The request is dropped before Qt sees it: Qt would
// otherwise close the window, or, for a window already inside its close handler (the splash waits
// there), destroy its native window under it.
class TCloseRequestFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *cm = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (cm->format != 32 || cm->type != fProtocols || cm->data.data32[0] != fDeleteWindow)
            return false;
        if (const QWidget *form = QWidget::find(static_cast<WId>(cm->window))) {
            for (const QObject *child : form->children()) {
                if (const auto *frame = dynamic_cast<const TFrameHints *>(child))
                    return frame->RefuseClose();
            }
        }
        return false;
    }

    TCloseRequestFilter()
    {
        xcb_connection_t *c = X11Connection();
        fProtocols = InternAtom(c, "WM_PROTOCOLS");
        fDeleteWindow = InternAtom(c, "WM_DELETE_WINDOW");
    }

private:
    xcb_atom_t fProtocols = XCB_ATOM_NONE;
    xcb_atom_t fDeleteWindow = XCB_ATOM_NONE;
};

} // namespace

void SetToolWindowFrame(QWidget *form)
{
    form->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    new TFrameHints(form, MwmFuncMove, MwmDecorBorder | MwmDecorTitle, true);
    // Close requests come only over an X connection.
    if (X11Connection())
        ApplicationFilter<TCloseRequestFilter>();
}

void SetFixedWindowFrame(QWidget *form)
{
    form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    new TFrameHints(form, MwmFuncMove | MwmFuncMinimize | MwmFuncClose,
        MwmDecorBorder | MwmDecorTitle | MwmDecorMenu | MwmDecorMinimize, false);
}

void OnNativeWindowLost(QWidget *form, std::function<void()> onLost)
{
    if (auto *filter = ApplicationFilter<TWindowLossFilter>())
        filter->Watches.push_back({form, std::move(onLost)});
}
