#include "Forms.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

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

void PublishMotifHints(QWidget *form, quint32 functions, quint32 decorations)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !form->windowHandle() || !form->windowHandle()->handle())
        return;
    xcb_connection_t *c = x11->connection();
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!reply)
        return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    const quint32 hints[5] = { MwmHintsFunctions | MwmHintsDecorations, functions, decorations, 0, 0 };
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(form->winId()), atom, atom, 32,
                        5, hints);
    xcb_flush(c);
}

// Qt derives these hints from the window flags, but for a caption bar without buttons it announces
// functions only (move and resize) and no decorations, and it always offers resizing; window managers
// then draw their full default frame. The hints are written again each time the window is about to be
// mapped, after Qt has written its own.
class TFrameHints : public QObject
{
public:
    TFrameHints(QWidget *form, quint32 functions, quint32 decorations, bool refuseClose)
        : QObject(form), fFunctions(functions), fDecorations(decorations), fRefuseClose(refuseClose)
    {
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *form = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && form->isWindow()) {
            PublishMotifHints(form, fFunctions, fDecorations);
        } else if (event->type() == QEvent::Close && fRefuseClose && event->spontaneous()) {
            // The frame offers no close box; a window manager that draws one anyway, or its key for
            // closing, does not close the window.
            event->ignore();
            return true;
        }
        return false;
    }

private:
    quint32 fFunctions;
    quint32 fDecorations;
    bool fRefuseClose;
};

} // namespace

void SetToolWindowFrame(QWidget *form)
{
    form->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    new TFrameHints(form, MwmFuncMove, MwmDecorBorder | MwmDecorTitle, true);
}

void SetFixedWindowFrame(QWidget *form)
{
    form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    new TFrameHints(form, MwmFuncMove | MwmFuncMinimize | MwmFuncClose,
                    MwmDecorBorder | MwmDecorTitle | MwmDecorMenu | MwmDecorMinimize, false);
}
