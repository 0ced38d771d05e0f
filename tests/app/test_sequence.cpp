#include "AppFixture.h"
#include "Palvex_Audio_Tools_Sequence.h"
#include "kAudio.h"

#include <QApplication>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

namespace {
// Records which windows were shown, and presses Escape on the splash once it waits.
class SequenceWatcher : public QObject
{
public:
    QStringList shown;
    bool mainServed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            shown << watched->objectName();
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
}
