#include "AppFixture.h"
#include "Palvex_Audio_Tools_Sequence.h"
#include "kAbout.h"
#include "kAudio.h"
#include "kHelp.h"

#include <QApplication>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

// Qt's platform windows (X11's among them) build the caption the window manager shows with this routine.
class QPlatformWindow
{
public:
    static QString formatWindowTitle(const QString &title, const QString &separator);
};

namespace {
// The caption as X11 shows it: the platform window's title with what Qt adds to it.
QString shownCaption(QWidget *window)
{
    return QPlatformWindow::formatWindowTitle(window->windowHandle()->title(), QString::fromUtf8(" \u2014 "));
}

// Records which windows were shown, and presses Escape on the splash once it waits.
class SequenceWatcher : public QObject
{
public:
    QStringList shown;
    QStringList captions;
    bool mainServed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
            shown << watched->objectName();
            captions << shownCaption(static_cast<QWidget *>(watched));
        }
        return false;
    }
};

void pressEscapeOnSplashSoon()
{
    QTimer::singleShot(50, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmSp") && w->isVisible()) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(w, &esc);
            }
    });
}
}

using StartUpSequence = AppFolderTest;

TEST_F(StartUpSequence, AMissingLibEndsTheProgramWhenTheLoopStartsWithoutServingTheMainWindow)
{
    SequenceWatcher watcher;
    qApp->installEventFilter(&watcher);
    pressEscapeOnSplashSoon();
    EXPECT_EQ(StartUpAndRun(), 0);
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(messages.size(), 3);
    EXPECT_TRUE(QFileInfo(root + "Mp3").isDir());
    EXPECT_EQ(watcher.shown, QStringList{"frmSp"});
    EXPECT_EQ(Application().Title(), QStringLiteral("Palvex Audio Tools"));
}

TEST_F(StartUpSequence, WithEverythingInPlaceTheSplashGivesWayToTheMainWindow)
{
    makeCompleteLib();
    SequenceWatcher watcher;
    qApp->installEventFilter(&watcher);
    pressEscapeOnSplashSoon();
    // Once the main window is up, quit as the user would.
    QTimer quitter;
    QObject::connect(&quitter, &QTimer::timeout, [] {
        if (auto *w = qobject_cast<TfrmA *>(Application().MainForm()))
            if (w->isVisible())
                w->cmdQuit->click();
    });
    quitter.start(20);
    EXPECT_EQ(StartUpAndRun(), 0);
    qApp->removeEventFilter(&watcher);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(watcher.shown, (QStringList{"frmSp", "frmA"}));
    // The application's title stays its own: no window caption carries it.
    EXPECT_EQ(Application().Title(), QStringLiteral("Palvex Audio Tools"));
    EXPECT_EQ(watcher.captions.join('|').toStdString(), "Palvex Audio Converter v1.0|Palvex Audio Conversion Tool");

    // The two secondary windows, as they would open after start-up.
    QWidget owner;
    TfrmAb about(&owner);
    TfrmH help(&owner);
    const struct {
        QWidget *window;
        const char *caption;
    } secondary[] = {{&about, "A propos..."}, {&help, "Aide"}};
    for (const auto &w : secondary) {
        w.window->show();
        EXPECT_EQ(shownCaption(w.window).toStdString(), w.caption);
        w.window->hide();
    }
}

