// The window frames as a window manager sees them: the hints each window publishes on a real X server,
// and what a real window manager (Openbox) then lets the user do with the window.
#include "../app/AppFixture.h"
#include "Wait.h"
#include "kAbout.h"
#include "kAudio.h"
#include "kHelp.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <xcb/xcb.h>

namespace
{

// Processes events until cond() holds or ms have passed; says whether it held.
bool WaitFor(const std::function<bool()> &cond, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        ProcessMessagesFor(20);
    }
    return true;
}

// A client connection of its own that reads the windows' properties, as xprop or a window manager does.
class TXReader
{
public:
    TXReader()
        : fConn(xcb_connect(nullptr, nullptr))
    {
        fRoot = xcb_setup_roots_iterator(xcb_get_setup(fConn)).data->root;
    }
    ~TXReader() { xcb_disconnect(fConn); }

    bool Ok() const { return !xcb_connection_has_error(fConn); }
    xcb_window_t Root() const { return fRoot; }

    xcb_atom_t Atom(const char *name) const
    {
        xcb_intern_atom_reply_t *r
            = xcb_intern_atom_reply(fConn, xcb_intern_atom(fConn, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    // The 32-bit items of a property; empty when the window does not have it.
    QList<quint32> Values(xcb_window_t w, xcb_atom_t property) const
    {
        QList<quint32> out;
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            fConn, xcb_get_property(fConn, 0, w, property, XCB_ATOM_ANY, 0, 256), nullptr);
        if (r && r->format == 32) {
            const auto *v = static_cast<const quint32 *>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                out << v[i];
        }
        std::free(r);
        return out;
    }
    QList<quint32> Values(xcb_window_t w, const char *property) const { return Values(w, Atom(property)); }

    // The client area: where it lies on the screen, and its size.
    QRect ClientRect(xcb_window_t w) const
    {
        QRect out;
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(fConn, xcb_get_geometry(fConn, w), nullptr);
        xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(
            fConn, xcb_translate_coordinates(fConn, w, fRoot, 0, 0), nullptr);
        if (g && t)
            out = QRect(t->dst_x, t->dst_y, g->width, g->height);
        std::free(g);
        std::free(t);
        return out;
    }

    bool Viewable(xcb_window_t w) const
    {
        xcb_get_window_attributes_reply_t *a
            = xcb_get_window_attributes_reply(fConn, xcb_get_window_attributes(fConn, w), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }

    // Whether a window manager frames new windows yet: it announces itself before it has finished
    // starting, and a window mapped before then stays unmanaged. A window of this connection is mapped
    // until the manager frames it.
    bool WindowManagerFrames(int ms)
    {
        const xcb_window_t probe = xcb_generate_id(fConn);
        xcb_create_window(fConn, XCB_COPY_FROM_PARENT, probe, fRoot, 0, 0, 50, 50, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        QElapsedTimer t;
        t.start();
        bool framed = false;
        while (!framed && t.elapsed() < ms) {
            xcb_map_window(fConn, probe);
            xcb_flush(fConn);
            framed = WaitFor([&] { return !Values(probe, "_NET_FRAME_EXTENTS").isEmpty(); }, 500);
            if (!framed) {
                xcb_unmap_window(fConn, probe);
                xcb_flush(fConn);
            }
        }
        xcb_destroy_window(fConn, probe);
        xcb_flush(fConn);
        return framed;
    }

    // A request to the window manager, sent to the root window as pagers and task bars send them.
    void AskWindowManager(xcb_window_t w, const char *type, std::array<quint32, 5> data) const
    {
        xcb_client_message_event_t e {};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = Atom(type);
        std::memcpy(e.data.data32, data.data(), sizeof e.data.data32);
        xcb_send_event(fConn, 0, fRoot,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&e));
        xcb_flush(fConn);
    }

private:
    xcb_connection_t *fConn;
    xcb_window_t fRoot = 0;
};

// _MOTIF_WM_HINTS: which fields are set, then functions and decorations.
constexpr quint32 MwmBothFields = 0x3;
constexpr quint32 MwmFuncMove = 0x4, MwmFuncMinimize = 0x8, MwmFuncClose = 0x20;
constexpr quint32 MwmDecorBorder = 0x2, MwmDecorTitle = 0x8, MwmDecorMenu = 0x10, MwmDecorMinimize = 0x20;
// WM_NORMAL_HINTS: flags, then (after four obsolete fields) minimum and maximum width and height.
constexpr quint32 PMinSize = 16, PMaxSize = 32;

struct FrameCase {
    const char *name;
    std::function<std::unique_ptr<QWidget>()> make;
    QSize client;
    const char *type;
    quint32 functions;
    quint32 decorations;
    bool tool;
    // Under a window manager the window's frame, not its client area, stands where the client area
    // stands without one (the main window keeps its client area there).
    bool framePlaced;
};

const quint32 ToolFunctions = MwmFuncMove;
const quint32 ToolDecorations = MwmDecorBorder | MwmDecorTitle;
const quint32 MainFunctions = MwmFuncMove | MwmFuncMinimize | MwmFuncClose;
const quint32 MainDecorations = MwmDecorBorder | MwmDecorTitle | MwmDecorMenu | MwmDecorMinimize;

std::vector<FrameCase> FrameCases()
{
    return {
        { "splash", [] { return std::make_unique<TfrmSp>(); }, QSize(420, 382), "_NET_WM_WINDOW_TYPE_UTILITY",
            ToolFunctions, ToolDecorations, true, true },
        { "About", [] { return std::make_unique<TfrmAb>(nullptr); }, QSize(304, 134),
            "_NET_WM_WINDOW_TYPE_UTILITY", ToolFunctions, ToolDecorations, true, true },
        { "Help", [] { return std::make_unique<TfrmH>(nullptr); }, QSize(304, 154),
            "_NET_WM_WINDOW_TYPE_UTILITY", ToolFunctions, ToolDecorations, true, true },
        { "main", [] { return std::make_unique<TfrmA>(); }, QSize(448, 551), "_NET_WM_WINDOW_TYPE_NORMAL",
            MainFunctions, MainDecorations, false, false },
    };
}

// Where the windows stand without a window manager: in the middle of the screen's work area.
QPoint CentredOrigin(const QSize &size)
{
    return QGuiApplication::primaryScreen()->availableGeometry().center()
        - QPoint(size.width() / 2, size.height() / 2);
}

class FrameTest : public AppFolderTest
{
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        makeCompleteLib();
        SetupFolders();
        ASSERT_TRUE(QFile::copy(QStringLiteral(PALVEX_SOURCE_DIR "/assets/tunes/about.mp3"),
            LibPath + QStringLiteral("about.mp3")));
        ASSERT_TRUE(x.Ok());
    }

    // Shows the window and waits until the X server shows it too.
    xcb_window_t showWindow(QWidget *w)
    {
        w->show();
        const auto id = static_cast<xcb_window_t>(w->winId());
        EXPECT_TRUE(WaitFor([&] { return x.Viewable(id); })) << "never mapped";
        return id;
    }

    TXReader x;
};

using WindowFrames = FrameTest;

TEST_F(WindowFrames, EachWindowPublishesItsCaptionBarItsFixedSizeAndItsType)
{
    // The splash's close handler then does not wait for its time.
    SplashDone = true;
    for (const FrameCase &c : FrameCases()) {
        SCOPED_TRACE(c.name);
        const auto w = c.make();
        const xcb_window_t id = showWindow(w.get());

        // Decorations and functions both announced: tool windows a bare caption bar that can only be
        // moved; the main window a caption bar with its system menu, minimise and close.
        const QList<quint32> motif = x.Values(id, "_MOTIF_WM_HINTS");
        ASSERT_GE(motif.size(), 3);
        EXPECT_EQ(motif[0], MwmBothFields);
        EXPECT_EQ(motif[1], c.functions);
        EXPECT_EQ(motif[2], c.decorations);

        const QList<quint32> normal = x.Values(id, XCB_ATOM_WM_NORMAL_HINTS);
        ASSERT_GE(normal.size(), 9);
        EXPECT_EQ(normal[0] & (PMinSize | PMaxSize), PMinSize | PMaxSize);
        EXPECT_EQ(QSize(normal[5], normal[6]), c.client);
        EXPECT_EQ(QSize(normal[7], normal[8]), c.client);

        const QList<quint32> type = x.Values(id, "_NET_WM_WINDOW_TYPE");
        ASSERT_FALSE(type.isEmpty());
        EXPECT_EQ(type.first(), x.Atom(c.type));

        // Without a window manager the window stands where it always stood.
        EXPECT_EQ(x.ClientRect(id), QRect(CentredOrigin(c.client), c.client));
        if (c.tool)
            w->close();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(WindowFrames, HintsAreWrittenAgainWhenAWindowIsShownAgain)
{
    TfrmH w(nullptr);
    const xcb_window_t id = showWindow(&w);
    w.hide();
    ASSERT_TRUE(WaitFor([&] { return !x.Viewable(id); }));
    // Qt rewrites its own hints when the flags are set again; the next showing puts the frame's back.
    w.setWindowFlags(w.windowFlags());
    const xcb_window_t again = showWindow(&w);
    const QList<quint32> motif = x.Values(again, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3);
    EXPECT_EQ(motif[1], ToolFunctions);
    EXPECT_EQ(motif[2], ToolDecorations);
}

// The same windows under Openbox, a real window manager started on the test's X server.
class UnderOpenbox : public FrameTest
{
public:
    static void SetUpTestSuite()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (exe.isEmpty())
            return;
        wm = new QProcess;
        wm->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wm->setStandardOutputFile(QProcess::nullDevice());
        wm->start(exe, { QStringLiteral("--sm-disable") });
        TXReader x;
        const bool running = wm->waitForStarted() && x.WindowManagerFrames(15000);
        if (!running)
            TearDownTestSuite();
    }
    static void TearDownTestSuite()
    {
        if (wm) {
            wm->terminate();
            wm->waitForFinished(5000);
            delete wm;
            wm = nullptr;
        }
    }

protected:
    void SetUp() override
    {
        if (!wm)
            GTEST_SKIP() << "Openbox could not be started";
        FrameTest::SetUp();
    }

    // Shows the window and waits until the window manager has framed it.
    xcb_window_t showManaged(QWidget *w)
    {
        const xcb_window_t id = showWindow(w);
        EXPECT_TRUE(WaitFor([&] { return !x.Values(id, "_NET_FRAME_EXTENTS").isEmpty(); })) << "never framed";
        EXPECT_TRUE(WaitFor([&] { return !x.Values(id, "_NET_WM_ALLOWED_ACTIONS").isEmpty(); }));
        return id;
    }
    bool allows(xcb_window_t id, const char *action) const
    {
        return x.Values(id, "_NET_WM_ALLOWED_ACTIONS").contains(x.Atom(action));
    }

    static QProcess *wm;
};

QProcess *UnderOpenbox::wm = nullptr;

TEST_F(UnderOpenbox, EveryWindowGetsACaptionBarAndCanBeMovedButNeitherResizedNorMaximised)
{
    SplashDone = true;
    for (const FrameCase &c : FrameCases()) {
        SCOPED_TRACE(c.name);
        const auto w = c.make();
        const xcb_window_t id = showManaged(w.get());

        const QList<quint32> extents = x.Values(id, "_NET_FRAME_EXTENTS");
        ASSERT_EQ(extents.size(), 4);
        // Left, right, top, bottom: a caption bar above, a thin border elsewhere.
        EXPECT_GT(extents[2], extents[3]);
        EXPECT_TRUE(allows(id, "_NET_WM_ACTION_MOVE"));
        EXPECT_FALSE(allows(id, "_NET_WM_ACTION_RESIZE"));
        EXPECT_FALSE(allows(id, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
        EXPECT_FALSE(allows(id, "_NET_WM_ACTION_MAXIMIZE_VERT"));

        // Its place, as it was before the frames were set.
        const QPoint frameOffset(extents[0], extents[2]);
        EXPECT_EQ(
            x.ClientRect(id).topLeft() - (c.framePlaced ? frameOffset : QPoint()), CentredOrigin(c.client));

        // Asked to maximise (as its caption's double click or a task bar does), or to take a new size:
        // it keeps its size.
        x.AskWindowManager(id, "_NET_WM_STATE",
            { 1, x.Atom("_NET_WM_STATE_MAXIMIZED_HORZ"), x.Atom("_NET_WM_STATE_MAXIMIZED_VERT"), 2, 0 });
        x.AskWindowManager(
            id, "_NET_MOVERESIZE_WINDOW", { (2u << 12) | (1u << 10) | (1u << 11), 0, 0, 900, 700 });
        ProcessMessagesFor(300);
        EXPECT_EQ(x.ClientRect(id).size(), c.client);
        EXPECT_EQ(w->size(), c.client);

        // Moved: it goes where it is taken.
        x.AskWindowManager(id, "_NET_MOVERESIZE_WINDOW",
            { XCB_GRAVITY_NORTH_WEST | (2u << 12) | (1u << 8) | (1u << 9), 40, 30, 0, 0 });
        EXPECT_TRUE(WaitFor([&] { return x.ClientRect(id).topLeft() == QPoint(40, 30) + frameOffset; }))
            << "client at " << x.ClientRect(id).x() << "," << x.ClientRect(id).y();
        EXPECT_EQ(x.ClientRect(id).size(), c.client);
        if (c.tool)
            w->close();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(UnderOpenbox, TheToolWindowsRefuseTheWindowManagersCloseAndStillCloseTheirOwnWay)
{
    // The splash, waiting in its own close handler as at start-up: a close from the window manager
    // leaves it on screen and waiting; only its end condition ends the wait.
    {
        TfrmSp splash;
        const xcb_window_t id = showManaged(&splash);
        bool closed = false;
        QTimer::singleShot(0, [&] {
            x.AskWindowManager(id, "_NET_CLOSE_WINDOW", { 0, 2, 0, 0, 0 });
            ProcessMessagesFor(500);
            EXPECT_TRUE(splash.isVisible());
            EXPECT_TRUE(x.Viewable(id));
            EXPECT_FALSE(closed);
            SplashDone = true;
        });
        splash.close();
        closed = true;
        EXPECT_FALSE(splash.isVisible());
    }

    // About and Help, shown modally: the window manager's close leaves them open; OK, clicked or
    // pressed with Enter on the keyboard the X server delivers to the focused window, still closes them.
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    struct Open {
        std::function<void(QWidget *)> show;
        bool byEnter;
    };
    const std::vector<Open> opens = {
        { [](QWidget *owner) { ShowAbout(owner); }, false },
        { [](QWidget *owner) { ShowHelp(owner); }, false },
        { [](QWidget *owner) { ShowAbout(owner); }, true },
        { [](QWidget *owner) { ShowHelp(owner); }, true },
    };
    for (const Open &open : opens) {
        if (open.byEnter && xdotool.isEmpty()) {
            ADD_FAILURE() << "xdotool is missing: scripts/install-deps.sh installs it";
            continue;
        }
        QWidget owner;
        bool checked = false;
        // The window is looked at once it is up: its creation already processes events (the tune loads).
        QTimer poll;
        poll.setInterval(20);
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *form = frmAb ? static_cast<TModalForm *>(frmAb) : static_cast<TModalForm *>(frmH);
            if (!form || !form->Modal() || !form->isVisible())
                return;
            const auto id = static_cast<xcb_window_t>(form->winId());
            if (x.Values(id, "_NET_FRAME_EXTENTS").isEmpty())
                return;
            poll.stop();
            SCOPED_TRACE(form->windowTitle().toStdString());
            x.AskWindowManager(id, "_NET_CLOSE_WINDOW", { 0, 2, 0, 0, 0 });
            ProcessMessagesFor(500);
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(x.Viewable(id));
            checked = true;
            auto *ok = form->findChild<QPushButton *>(QStringLiteral("cmdOk"));
            ASSERT_NE(ok, nullptr);
            if (open.byEnter) {
                EXPECT_TRUE(WaitFor([&] { return form->isActiveWindow() && ok->hasFocus(); }))
                    << "OK never got the keyboard";
                QProcess::execute(xdotool, { QStringLiteral("key"), QStringLiteral("Return") });
                // The modal loop closes the window once this handler returns; if it does not, OK does.
                fallback.callOnTimeout([button = QPointer<QPushButton>(ok)] {
                    ADD_FAILURE() << "Enter did not close the window";
                    if (button)
                        button->click();
                });
                fallback.start(5000);
            } else {
                ok->click();
            }
        });
        poll.start();
        open.show(&owner);
        EXPECT_TRUE(checked);
        EXPECT_EQ(frmAb, nullptr);
        EXPECT_EQ(frmH, nullptr);
    }
}

TEST_F(UnderOpenbox, TheMainWindowsCloseBoxStillQuits)
{
    TfrmA w;
    const xcb_window_t id = showManaged(&w);
    EXPECT_TRUE(allows(id, "_NET_WM_ACTION_CLOSE"));
    EXPECT_TRUE(allows(id, "_NET_WM_ACTION_MINIMIZE"));
    ASSERT_FALSE(Application().Terminated());
    x.AskWindowManager(id, "_NET_CLOSE_WINDOW", { 0, 2, 0, 0, 0 });
    EXPECT_TRUE(WaitFor([] { return Application().Terminated(); }));
    // The request ends the program back in the main loop; the window stays until then.
    EXPECT_TRUE(w.isVisible());
}

} // namespace

namespace
{
// The job's failure box as a user meets it: a heading, twenty names with their reasons, the others counted.
QString FailureText(int count, const QString &reason)
{
    QString text = QStringLiteral("La conversion a échoué pour %1 fichier(s) :\n").arg(count);
    for (int i = 0; i < count && i < 20; ++i)
        text += QStringLiteral("\nressource_refusee_%1.snr : %2").arg(i).arg(CutForMessage(reason));
    if (count > 20)
        text += QStringLiteral("\n… et %1 autre(s)").arg(count - 20);
    return text;
}
} // namespace

// On a 768 px screen, with the window manager's frame: the whole box, OK included, is on the screen.
TEST_F(UnderOpenbox, ABoxWithALongListOfFailuresStaysOnTheScreenWithItsFrame)
{
    SetMessageRecorder(nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.height(), 768);
    const QString refused = QStringLiteral("ealayer3: aucun son MPEG trouvé dans /home/joueur/Musique/Palvex "
                                           "Audio Tools/PalvexRES/ressource_refusee.snr");
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        { "25 refused resources", FailureText(25, refused) },
        { "27 reasons of 1000 characters", FailureText(27, QStringLiteral("raison ").repeated(143)) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QRect framed, ok;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            const auto id = static_cast<xcb_window_t>(box->winId());
            const QList<quint32> extents = x.Values(id, "_NET_FRAME_EXTENTS");
            if (extents.size() != 4 || !x.Viewable(id))
                return;
            poll.stop();
            ProcessMessagesFor(200); // placed by the window manager
            const QRect client = x.ClientRect(id);
            framed = client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
            QAbstractButton *button = box->button(QMessageBox::Ok);
            ok = QRect(client.topLeft() + button->mapTo(box, QPoint(0, 0)), button->size());
            button->click();
        });
        poll.start(20);
        ShowMessage(c.text);
        ASSERT_TRUE(framed.isValid());
        EXPECT_TRUE(screen.contains(framed)) << framed.y() << "+" << framed.height();
        EXPECT_TRUE(screen.contains(ok));
    }
}
