// What a screen reader reads of the painted controls, asked of Qt's accessibility layer in-process (the
// bus itself is driven by tests/a11y).
#include "AdvButton.h"
#include "AnimatedPicture.h"
#include "SimpleGauge.h"
#include "StatusBar.h"
#include "kAccessible.h"
#include "kBlinkLabel.h"
#include "kGradient.h"
#include "kLinkLabel.h"
#include "kscrolling.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace
{

// Collects each URL that QDesktopServices hands it, so pressing the link can be checked without
// opening a browser; handle stays a slot because setUrlHandler is given its name as a string and
// calls it by that name.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void handle(const QUrl &url) { Opened << url; }
};

class Accessible : public ::testing::Test
{
protected:
    // The announcements of changes go out only with a reader on the bus: tests/a11y hears them.
    void SetUp() override { InstallAccessibility(); }
    static QAccessibleInterface *iface(QObject *o) { return QAccessible::queryAccessibleInterface(o); }
    // Three passes of the event loop let whatever a press action or URL opening left queued run
    // before a test reads counters or the sink.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

// One control of each painted kind on one window, each read back for role and name; the button's
// "&Start" must read "Start", so the mnemonic ampersand is dropped from the name.
TEST_F(Accessible, EachPaintedControlHasItsRoleAndName)
{
    QWidget window;
    auto *gauge = new TcySimpleGauge(&window);
    gauge->setAccessibleName(QStringLiteral("Progression"));
    auto *button = new TcyAdvButton(&window);
    button->setText(QStringLiteral("&Start"));
    auto *link = new TkLinkLabel(&window);
    link->SetCaption(QStringLiteral("palvex.example"));
    link->SetUrl(QStringLiteral("  https://palvex.example/\n"));
    auto *credits = new TkScrolling(&window);
    // Three lines with an empty one between: the expected name "Ligne une\nLigne deux" shows that
    // the empty line is left out, not kept as a blank line.
    credits->SetCredits({QStringLiteral("Ligne une"), QString(), QStringLiteral("Ligne deux")});
    auto *message = new TkBlinkLabel(&window);
    message->setText(QStringLiteral("Job terminé sans erreur."));

    const struct {
        QObject *Object;
        QAccessible::Role Role;
        QString Name;
    } cases[] = {
        {gauge, QAccessible::ProgressBar, QStringLiteral("Progression")},
        {button, QAccessible::Button, QStringLiteral("Start")},
        {link, QAccessible::Link, QStringLiteral("palvex.example")},
        {credits, QAccessible::StaticText, QStringLiteral("Ligne une\nLigne deux")},
        {message, QAccessible::StatusBar, QStringLiteral("Job terminé sans erreur.")},
    };
    for (const auto &c : cases) {
        QAccessibleInterface *i = iface(c.Object);
        ASSERT_TRUE(i) << c.Object->metaObject()->className();
        EXPECT_EQ(i->role(), c.Role) << c.Object->metaObject()->className();
        EXPECT_EQ(i->text(QAccessible::Name), c.Name) << c.Object->metaObject()->className();
    }
    EXPECT_EQ(iface(link)->text(QAccessible::Description), QStringLiteral("https://palvex.example/"));
}

// The value interface is fetched once before SetPosition and still reports 2 afterwards, so it
// reads the gauge live rather than keeping a snapshot; the minimum stays 0 while the maximum
// follows SetMax.
TEST_F(Accessible, TheGaugeGivesItsValueAndRange)
{
    TcySimpleGauge gauge;
    gauge.SetMax(3);
    QAccessibleValueInterface *value = iface(&gauge)->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->maximumValue().toDouble(), 3.0);
    EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
    gauge.SetPosition(2);
    EXPECT_EQ(value->currentValue().toDouble(), 2.0);
}

TEST_F(Accessible, PressingTheGradientButtonAndTheLinkDoesWhatAClickDoes)
{
    QWidget window;
    auto *button = new TcyAdvButton(&window);
    int clicks = 0;
    button->OnClick = [&](QObject *) { ++clicks; };
    auto *link = new TkLinkLabel(&window);
    link->SetUrl(QStringLiteral("https://palvex.example/"));
    UrlSink browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "handle");

    // Each control is pressed once through the accessibility action, which must be listed under
    // pressAction first; the button should then call OnClick once and the link should pass its URL
    // to the https handler.
    for (QObject *o : {static_cast<QObject *>(button), static_cast<QObject *>(link)}) {
        QAccessibleActionInterface *actions = iface(o)->actionInterface();
        ASSERT_TRUE(actions);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    settle();
    // Unset before the ASSERT below: an early return would otherwise leave the handler naming
    // browser after it is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(browser.Opened.size(), 1);
    EXPECT_EQ(browser.Opened[0], QUrl(QStringLiteral("https://palvex.example/")));

    // A disabled button does nothing when pressed.
    button->setEnabled(false);
    iface(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Accessible, StatusBarPanelsAreChildrenReadingTheirTexts)
{
    TStatusBar bar;
    bar.resize(300, 22);
    bar.AddPanel(84, Qt::AlignLeft, QStringLiteral("Sélection :"));
    bar.AddPanel(50, Qt::AlignHCenter, QStringLiteral("..."));
    QAccessibleInterface *i = iface(&bar);
    EXPECT_EQ(i->role(), QAccessible::StatusBar);
    ASSERT_EQ(i->childCount(), 2);
    EXPECT_EQ(i->child(0)->text(QAccessible::Name), QStringLiteral("Sélection :"));
    EXPECT_EQ(i->child(1)->role(), QAccessible::StaticText);
    // indexOfChild and parent must lead back to the same interfaces that child() gave, or a reader
    // walking the tree would lose its place.
    EXPECT_EQ(i->indexOfChild(i->child(1)), 1);
    EXPECT_EQ(i->child(1)->parent(), i);

    bar.SetPanelText(1, QStringLiteral("1 234"));
    EXPECT_EQ(i->child(1)->text(QAccessible::Name), QStringLiteral("1 234"));
    // The last panel takes what is left of the bar.
    EXPECT_EQ(i->child(1)->rect().width(), 300 - 84 - 2);
}

// Run once on a bare window and once on a QFrame: in both, the animated picture and the gradient
// must not count as children, so the OK button is the only child and sits at index 0.
TEST_F(Accessible, DecorationsAreLeftOutOfTheirContainersChildren)
{
    for (bool frame : {false, true}) {
        QWidget window;
        QWidget *panel = frame ? new QFrame(&window) : &window;
        new TAnimatedPicture(panel);
        new TkGradient(panel);
        auto *ok = new QPushButton(QStringLiteral("OK"), panel);
        QAccessibleInterface *i = iface(panel);
        ASSERT_EQ(i->childCount(), 1) << frame;
        EXPECT_EQ(i->child(0)->object(), ok);
        EXPECT_EQ(i->indexOfChild(iface(ok)), 0);
    }
}

#include "test_kAccessible.moc"
