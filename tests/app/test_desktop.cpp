// The program as a desktop shows it: its icon on every window, and the way from the empty resource folder
// message to the folder itself.
#include "../platform/InputHelpers.h"
#include "AppFixture.h"
#include "AppIcon.h"
#include "FileNames.h"
#include "ListBox.h"
#include "Palvex_Audio_Tools_Sequence.h"
#include "TempTree.h"
#include "kAbout.h"
#include "kAudio.h"
#include "kBlinkLabel.h"
#include "kHelp.h"

#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>
#include <sys/stat.h>

namespace
{
// Stands in for the desktop's file manager.
class FileManager : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void handle(const QUrl &url) { Opened << url; }
};

bool isDirBytes(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void doubleClick(QWidget *widget, QPoint at)
{
    platformtest::sendMouse(widget, QEvent::MouseButtonPress, at);
    platformtest::sendMouse(widget, QEvent::MouseButtonRelease, at);
    platformtest::sendMouse(widget, QEvent::MouseButtonDblClick, at);
    platformtest::sendMouse(widget, QEvent::MouseButtonRelease, at);
}

// What the user reads when resting the pointer on the widget.
QString hoverTip(QWidget *widget, QPoint at)
{
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
} // namespace

class DesktopFaces : public AppFolderTest
{
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        makeCompleteLib();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &files, "handle");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QToolTip::hideText();
        qunsetenv("XDG_MUSIC_DIR");
        // The music folder of the installed case has a name that is not UTF-8: removed by its bytes.
        testtree::RemoveTree(EncodeFileName(tmp.path()));
        AppFolderTest::TearDown();
    }
    FileManager files;
};

// Notes the icon that each window shown hands to the window system.
class IconWatcher : public QObject
{
public:
    QStringList shown;
    QList<QIcon> icons;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && w && w->isWindow() && w->windowHandle()) {
            shown << w->objectName();
            icons << w->windowHandle()->icon();
        }
        return false;
    }
};

TEST_F(DesktopFaces, EveryWindowCarriesTheProgramIcon)
{
    QGuiApplication::setWindowIcon(QIcon());
    IconWatcher watcher;
    qApp->installEventFilter(&watcher);
    // The program's own start: the splash is dismissed, then the main window is quit as the user would.
    QTimer::singleShot(50, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmSp") && w->isVisible()) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(w, &esc);
            }
    });
    QTimer quitter;
    QObject::connect(&quitter, &QTimer::timeout, [] {
        if (auto *w = qobject_cast<TfrmA *>(Application().MainForm()))
            if (w->isVisible())
                w->cmdQuit->click();
    });
    quitter.start(20);
    EXPECT_EQ(StartUpAndRun(), 0);
    quitter.stop();

    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    // Every size the desktop draws it in, each the same picture as the file the installation lays out.
    for (int size : { 16, 24, 32, 48, 64, 128, 256 }) {
        ASSERT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        const QImage drawn
            = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QString path
            = QStringLiteral(PALVEX_SOURCE_DIR "/assets/icon/palvex-audio-tools-%1.png").arg(size);
        const QImage file = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(drawn.size(), QSize(size, size));
        EXPECT_TRUE(drawn == file) << size;
    }

    // The secondary windows, as they would open after start-up.
    TfrmA main;
    TfrmAb about(&main);
    TfrmH help(&main);
    about.show();
    help.show();
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(watcher.shown, (QStringList { "frmSp", "frmA", "frmAb", "frmH" }));
    for (int i = 0; i < watcher.icons.size(); ++i)
        EXPECT_EQ(watcher.icons[i].cacheKey(), icon.cacheKey()) << watcher.shown[i].toStdString();
    about.hide();
    help.hide();
}

// The message stays the same; its tooltip names the resource folder in full and a double click on it
// opens that folder in the file manager, in both layouts, whatever bytes the folder's path holds.
TEST_F(DesktopFaces, TheEmptyFolderMessageLeadsToTheResourceFolder)
{
    const struct {
        const char *layout;
        bool installed;
    } cases[] = { { "portable", false }, { "installed, music folder not UTF-8", true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        QByteArray folder = EncodeFileName(root) + "PalvexRES/";
        if (c.installed) {
            touch(QLatin1String(kInstalledMarker));
            const QByteArray music = EncodeFileName(tmp.path()) + "/Musique \xff";
            qputenv("XDG_MUSIC_DIR", music);
            folder = music + "/Palvex Audio Tools/PalvexRES/";
        }
        SetupFolders();
        ASSERT_EQ(EncodeFileName(ResPath), folder);
        ASSERT_TRUE(isDirBytes(folder));
        QString shown = DisplayFileName(DecodeFileName(folder));
        shown.chop(1);

        TfrmA w;
        EXPECT_EQ(w.lblMsg->text(),
            QStringLiteral("Exportez vos ressources sonores Palvex dans le\n"
                           "sous-dossier \"PalvexRES\", puis relancez l'application."));
        ASSERT_TRUE(w.lblMsg->Blink());
        w.show();
        // Both phases of the blink: where the line stands, the pointer meets the panel under it.
        const QPoint onLine = w.lblMsg->geometry().center();
        files.Opened.clear();
        for (bool lineShown : { true, false }) {
            w.lblMsg->SetVisible(lineShown);
            ASSERT_EQ(w.panTop->childAt(onLine), nullptr) << lineShown;
            EXPECT_EQ(w.panTop->toolTip(), shown);
            EXPECT_EQ(hoverTip(w.panTop, onLine), shown) << lineShown;
            doubleClick(w.panTop, onLine);
        }
        ASSERT_EQ(files.Opened.size(), 2);
        for (const QUrl &url : files.Opened) {
            EXPECT_EQ(url.scheme(), QStringLiteral("file"));
            EXPECT_EQ(QByteArray::fromPercentEncoding(url.toEncoded(QUrl::FullyEncoded).mid(7)), folder);
        }

        // Once the line says something else (a tune, a job), it no longer leads anywhere.
        w.lblMsg->SetVisible(true);
        w.lblMsg->setText(QString());
        QToolTip::hideText();
        hoverTip(w.panTop, onLine);
        EXPECT_TRUE(w.panTop->toolTip().isEmpty());
        doubleClick(w.panTop, onLine);
        EXPECT_EQ(files.Opened.size(), 2);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }
}

// With no opener at all (no xdg-open, no handler), a double click still tells where the folder is.
TEST_F(DesktopFaces, WithoutAnOpenerTheEmptyFolderMessageSaysWhereTheFolderIs)
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const QByteArray savedPath = qgetenv("PATH");
    QDir().mkpath(tmp.path() + QStringLiteral("/no programs"));
    qputenv("PATH", EncodeFileName(tmp.path() + QStringLiteral("/no programs")));
    SetupFolders();
    TfrmA w;
    w.show();
    doubleClick(w.panTop, w.lblMsg->geometry().center());
    qputenv("PATH", savedPath);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Aucun programme n'est là pour ouvrir le dossier")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("\n") + root + QStringLiteral("PalvexRES/")))
        << messages[0].toStdString();
}

TEST_F(DesktopFaces, AFilledFolderGivesNoFolderHint)
{
    touch(QStringLiteral("PalvexRES/a.snr"));
    SetupFolders();
    TfrmA w;
    ASSERT_EQ(w.LsbV->count(), 1);
    w.show();
    EXPECT_TRUE(w.panTop->toolTip().isEmpty());
    const QPoint onLine = w.lblMsg->geometry().center();
    EXPECT_TRUE(hoverTip(w.panTop, onLine).isEmpty());
    doubleClick(w.panTop, onLine);
    EXPECT_TRUE(files.Opened.isEmpty());
}

#include "test_desktop.moc"
