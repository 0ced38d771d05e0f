// Without a mouse: Tab visits every control that acts, from the top of the window to its bottom (left to right
// on one row), and the Help window's link opens with the keyboard.
#include "AppFixture.h"
#include "MediaPlayer.h"
#include "kAbout.h"
#include "kAudio.h"
#include "kHelp.h"
#include "kLinkLabel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>
#include <memory>

namespace
{

class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void handle(const QUrl &url) { Opened << url; }
};

// The controls Tab reaches, in its order, from the window's first one round to it again.
QList<QWidget *> TabOrder(QWidget *window)
{
    QList<QWidget *> order;
    QWidget *w = window;
    for (int guard = 0; guard < 1000; ++guard) {
        w = w->nextInFocusChain();
        if (w == window)
            break;
        if (w->isEnabled() && w->isVisibleTo(window) && (w->focusPolicy() & Qt::TabFocus) && !order.contains(w))
            order << w;
    }
    return order;
}

QString Describe(QWidget *w, QWidget *window)
{
    const QPoint p = w->mapTo(window, QPoint(0, 0));
    return QStringLiteral("%1@%2,%3").arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                                   : w->objectName())
        .arg(p.x())
        .arg(p.y());
}

// Whether each control stands below the one before it, or on its row and to its right.
void ExpectTopToBottom(QWidget *window, int expectedCount)
{
    const QList<QWidget *> order = TabOrder(window);
    QStringList seen;
    for (QWidget *w : order)
        seen << Describe(w, window);
    EXPECT_EQ(order.size(), expectedCount) << seen.join(QLatin1Char(' ')).toStdString();
    for (qsizetype i = 1; i < order.size(); ++i) {
        const QRect a(order[i - 1]->mapTo(window, QPoint(0, 0)), order[i - 1]->size());
        const QRect b(order[i]->mapTo(window, QPoint(0, 0)), order[i]->size());
        const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
        // The layout lets the two choices overlap a little: their centres tell left from right.
        EXPECT_TRUE(sameRow ? b.center().x() > a.center().x() : b.top() >= a.top()) << seen.join(QLatin1Char(' ')).toStdString();
    }
}

class Keyboard : public AppFolderTest
{
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        makeCompleteLib();
        touch(QStringLiteral("PalvexRES/alpha.snr"));
        SetupFolders();
    }
};

} // namespace

TEST_F(Keyboard, TabGoesFromTopToBottomThroughEveryControlThatActs)
{
    TfrmA main;
    // Everything that can act enabled at once: the output choice, the player's three buttons, the list, Start and
    // Quitter.
    main.MPlayer->setEnabled(true);
    main.cmdStart->setEnabled(true);
    main.show();
    // The two choices count as one stop for Tab; each is in the chain.
    ExpectTopToBottom(&main, 8);
    main.hide();

    TfrmH help(&main);
    ExpectTopToBottom(&help, 2);
    TfrmAb about(&main);
    ExpectTopToBottom(&about, 1);
}

TEST_F(Keyboard, TheHelpLinkOpensWithEnterOrSpaceAndShowsItHasTheFocus)
{
    TfrmA main;
    TfrmH help(&main);
    UrlSink browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "handle");
    for (int key : {Qt::Key_Return, Qt::Key_Space}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QCoreApplication::sendEvent(help.kLinkLabel1, &press);
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.Opened.size(), 2);

    // The focus frame is drawn only while the link has the focus.
    help.show();
    QApplication::setActiveWindow(&help);
    help.cmdOk->setFocus();
    const QImage before = help.kLinkLabel1->grab().toImage();
    // Tab from OK comes round to the link, the keyboard showing where the focus is.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(help.cmdOk, &tab);
    QCoreApplication::processEvents();
    ASSERT_TRUE(help.kLinkLabel1->hasFocus());
    EXPECT_NE(help.kLinkLabel1->grab().toImage(), before);
    help.hide();
}

#include "test_keyboard.moc"
