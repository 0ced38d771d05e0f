/*
 * Checks the main window, TfrmA, as it is when first built: its texts, states, sizes and control
 * places, its status bar panels under two fonts, its menus, how quitting is requested, and how the
 * list is filled from the resource folder. Each test uses the MainWindow fixture, which builds a
 * complete Lib and runs SetupFolders before any window is made. That way globals such as
 * OutFolder, ResPath and ResCount are already set when the window reads them. Resource files are
 * created before the window, because the list is already filled when construction returns.
 */
#include "AnimatedPicture.h"
#include "AppFixture.h"
#include "ListBox.h"
#include "MediaPlayer.h"
#include "SimpleGauge.h"
#include "StatusBar.h"
#include "Timer.h"
#include "Wait.h"
#include "kAudio.h"
#include "kBlinkLabel.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

class MainWindow : public AppFolderTest
{
protected:
    // The base SetUp comes first, since it makes the temporary root. A complete Lib is then made
    // so that SetupFolders records no missing-prerequisite messages and no termination.
    void SetUp() override
    {
        AppFolderTest::SetUp();
        makeCompleteLib();
        SetupFolders();
    }
};

TEST_F(MainWindow, InitialStateIsWhatTheUserSees)
{
    TfrmA w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Palvex Audio Conversion Tool"));
    EXPECT_EQ(w.Client->size(), QSize(448, 530));
    EXPECT_EQ(w.grbSnr->title(), QStringLiteral("Conversion ressources Palvex  Audios :  "));
    EXPECT_EQ(w.rdbMp3->text(), QStringLiteral("vers fichier MP3"));
    EXPECT_EQ(w.rdbWav->text(), QStringLiteral("vers fichier WAV"));
    EXPECT_TRUE(w.rdbMp3->isChecked());
    EXPECT_FALSE(w.rdbWav->isChecked());
    EXPECT_EQ(w.cmdStart->text(), QStringLiteral("&Start"));
    EXPECT_EQ(w.cmdQuit->text(), QStringLiteral("&Quitter"));
    EXPECT_FALSE(w.cmdStart->isEnabled());
    EXPECT_TRUE(w.cmdQuit->isEnabled());
    EXPECT_FALSE(w.MPlayer->isEnabled());
    EXPECT_EQ(w.LsbV->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w.LsbV->count(), 0); // the resource folder is empty here

    // Each animated picture starts hidden and still. The frame counts below check that each one
    // loaded its own strip of frames.
    for (auto *pic : { w.Hpg, w.Hpd, w.ImgS, w.ImgB }) {
        EXPECT_TRUE(pic->isHidden()) << pic->objectName().toStdString();
        EXPECT_FALSE(pic->Animate());
    }
    EXPECT_EQ(w.Hpg->FrameCount(), 5);
    EXPECT_EQ(w.Hpd->FrameCount(), 5);
    EXPECT_EQ(w.ImgS->FrameCount(), 193);
    EXPECT_EQ(w.ImgB->FrameCount(), 82);

    // Panel 1 shows the number of resources found (none here).
    const struct {
        int width;
        const char *text;
    } panels[] = { { 84, "Palvex audio files :" }, { 56, "0" }, { 64, "Sélection :" }, { 50, "..." },
        { 64, "Convertis :" }, { 56, "..." }, { 50, "" } };
    // The ASSERT stops the test before the loop can index past the table when the bar has fewer
    // than seven panels.
    ASSERT_EQ(w.StatBar->PanelCount(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(w.StatBar->Panel(i).Width, panels[i].width) << i;
        EXPECT_EQ(w.StatBar->PanelText(i), QString::fromUtf8(panels[i].text)) << i;
    }

    EXPECT_EQ(w.progBar->Max(), 100);
    EXPECT_EQ(w.progBar->Position(), 0);
    EXPECT_EQ(w.progBar->ItemsCount, 10);
    EXPECT_EQ(w.TimerS->Interval(), 1500u);
    EXPECT_FALSE(w.TimerS->Enabled());

    // With rdbMp3 checked, all three output globals agree: the MP3 folder, the "-m" switch and the
    // ".mp3" extension.
    EXPECT_EQ(OutFolder, Mp3Path);
    EXPECT_EQ(OutSwitch, QStringLiteral("-m"));
    EXPECT_EQ(OutExt, QStringLiteral(".mp3"));
    EXPECT_EQ(SelCount, 0u);
    EXPECT_FALSE(IsPlaying);
}

TEST_F(MainWindow, ControlsStandWhereTheLayoutPutsThem)
{
    TfrmA w;
    const struct {
        QWidget *control;
        QRect place;
    } places[] = { { w.panTop, { 0, 0, 448, 48 } }, { w.lblMsg, { 1, 8, 447, 32 } },
        { w.Panel3, { 0, 48, 448, 97 } }, { w.grbSnr, { 80, 5, 288, 50 } }, { w.rdbMp3, { 12, 22, 138, 17 } },
        { w.rdbWav, { 145, 22, 138, 17 } }, { w.MPlayer, { 181, 61, 85, 30 } }, { w.Hpg, { 4, 1, 61, 93 } },
        { w.Hpd, { 383, 1, 61, 93 } }, { w.lblInfo, { 0, 148, 448, 40 } }, { w.GrbA, { 0, 188, 448, 290 } },
        { w.LsbV, { 5, 7, 438, 245 } }, { w.progBar, { 163, 258, 121, 24 } },
        { w.ImgS, { 163, 199, 110, 150 } }, { w.ImgB, { 144, 368, 148, 88 } },
        { w.panBot, { 0, 476, 448, 32 } }, { w.cmdStart, { 8, 6, 75, 24 } },
        { w.cmdQuit, { 365, 5, 75, 25 } }, { w.StatBar, { 0, 508, 448, 22 } } };
    // geometry() is relative to the parent widget, so small offsets such as rdbMp3's (12, 22) are
    // places inside its container, not inside the window.
    for (const auto &p : places)
        EXPECT_EQ(p.control->geometry(), p.place) << p.control->objectName().toStdString();
}

// The status bar's labels stay whole whatever face draws them: the one the layout was measured with, or a
// wider stand-in on a machine without it, and in either language.
TEST_F(MainWindow, TheStatusBarsLabelsAreNeverCut)
{
    TfrmA w;
    // A seven-character grouped count is the widest text panel 1 is given here, so it is the case
    // most likely to be cut.
    w.StatBar->SetPanelText(1, QStringLiteral("123 456"));
    const QFont measured = w.StatBar->font();
    // The second face has the same pixel size, so only the width of its glyphs differs.
    QFont wide(QStringLiteral("DejaVu Sans"));
    wide.setPixelSize(measured.pixelSize());
    for (const QFont &font : { measured, wide }) {
        w.StatBar->setFont(font);
        const QFontMetrics metrics(w.StatBar->font());
        SCOPED_TRACE(QFontInfo(w.StatBar->font()).family().toStdString());
        for (int i = 0; i < w.StatBar->PanelCount(); ++i) {
            const QString text = w.StatBar->PanelText(i);
            // Inside the panel's borders and margins.
            EXPECT_GE(w.StatBar->PanelRect(i).width() - 2 * 2, metrics.horizontalAdvance(text))
                << text.toStdString();
            if (i > 0) {
                // Neighbouring panels must not overlap: each one starts at or after the right edge
                // of the one before it.
                EXPECT_GE(w.StatBar->PanelRect(i).left(), w.StatBar->PanelRect(i - 1).right()) << i;
            }
        }
    }
    // A face that fits keeps the measured layout.
    w.StatBar->setFont(measured);
    // QFontInfo reports the requested family only when that face is really installed. Otherwise a
    // substitute is drawing, and the measured widths no longer apply. The rect is 2 narrower than
    // the panel's Width of 84.
    if (QFontInfo(measured).family() == measured.family()) {
        EXPECT_EQ(w.StatBar->PanelRect(0).width(), 84 - 2);
    }
}

TEST_F(MainWindow, MenusWithTheAdvancedMenuAlwaysDisabled)
{
    TfrmA w;
    QStringList titles;
    for (QAction *a : w.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList { "&Fichiers", "&Avancé", "&Help", "?" }));
    QStringList files;
    for (QAction *a : w.mnuFiles->actions())
        files << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(files, (QStringList { "Jouer &Jingle", "-", "Jouer l'&Intro...", "-", "&Quitter" }));
    // Disabling the menu's own action greys out the whole submenu in the bar. Its single item is
    // checked as disabled too.
    EXPECT_FALSE(w.mnuAdv->menuAction()->isEnabled());
    ASSERT_EQ(w.mnuAdv->actions().size(), 1);
    EXPECT_EQ(w.mnuAdv->actions()[0]->text(), QStringLiteral("&Suppirmer > 250Ko"));
    EXPECT_FALSE(w.mnuAdv->actions()[0]->isEnabled());
    EXPECT_EQ(w.mnuHowTo->text(), QStringLiteral("&HowTo..."));
    EXPECT_EQ(w.mnuAbout1->text(), QStringLiteral("&A propos..."));
}

TEST_F(MainWindow, QuitButtonMenuAndCloseBoxRequestTerminationWithoutClosing)
{
    TfrmA w;
    w.show();
    // None of the three ways closes the window; each one only records termination on
    // Application(). ResetTermination between them makes each check see only its own request.
    w.cmdQuit->click();
    EXPECT_TRUE(Application().Terminated());
    Application().ResetTermination();
    w.mnuQuit->trigger();
    EXPECT_TRUE(Application().Terminated());
    Application().ResetTermination();
    w.close();
    EXPECT_TRUE(Application().Terminated());
    EXPECT_TRUE(w.isVisible()); // it ends only back in the main loop
}

TEST_F(MainWindow, AQuitInsideANestedWaitEndsTheProgramOnlyAfterTheWaitReturns)
{
    TfrmA w;
    QStringList order;
    // The outer zero timer runs inside Application().Run. The inner 10 ms timer fires during the
    // 80 ms PumpDelay, so the quit is clicked inside the nested wait. The expected order shows
    // that Run returns only after the outer lambda has finished.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(10, [&] {
            w.cmdQuit->click();
            order << QStringLiteral("quit clicked");
        });
        PumpDelay(80); // a job's or a tune's wait
        order << QStringLiteral("wait returned");
    });
    Application().Run();
    order << QStringLiteral("program ends");
    EXPECT_EQ(order, (QStringList { "quit clicked", "wait returned", "program ends" }));
}

TEST_F(MainWindow, AnEmptyResourceFolderGivesTheBlinkingRequestToExportResources)
{
    TfrmA w;
    EXPECT_EQ(w.LsbV->count(), 0);
    EXPECT_EQ(ResCount, 0u);
    EXPECT_EQ(w.lblMsg->text(),
        QStringLiteral("Exportez vos ressources sonores Palvex dans le\n"
                       "sous-dossier \"PalvexRES\", puis relancez l'application."));
    // Along with the red-brown text and a 500 ms blink, the conversion group and Start stay
    // disabled, because there is nothing to convert.
    EXPECT_EQ(w.lblMsg->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_TRUE(w.lblMsg->Blink());
    EXPECT_EQ(w.lblMsg->BlinkInterval(), 500);
    EXPECT_FALSE(w.grbSnr->isEnabled());
    EXPECT_FALSE(w.cmdStart->isEnabled());
}

TEST_F(MainWindow, DiscoveryListsTheResourcesOfTheFolderSnrFirst)
{
    // Only plain .snr and .sns files directly in the folder are kept. The dot file, the .mp3 and
    // the file in sub/ are all left out.
    touch("PalvexRES/b.sns");
    touch("PalvexRES/A.SNR");
    touch("PalvexRES/x.snr");
    touch("PalvexRES/x.sns");
    touch("PalvexRES/.hidden.snr");
    touch("PalvexRES/converted.mp3");
    touch("PalvexRES/sub/deep.snr");
    touch("PalvexRES/readonly.snr");
    QFile::setPermissions(root + "PalvexRES/readonly.snr", QFileDevice::ReadOwner); // still an ordinary file
    TfrmA w;
    QStringList items;
    for (int i = 0; i < w.LsbV->count(); ++i)
        items << w.LsbV->Text(i);
    // Each group in name order, case ignored.
    EXPECT_EQ(items, (QStringList { "A.SNR", "readonly.snr", "x.snr", "b.sns", "x.sns" }));
    EXPECT_EQ(ResCount, 5u);
    // ResList holds the same names in the same order as the list box, so the two cannot drift
    // apart.
    EXPECT_EQ(items, ResList);
    EXPECT_FALSE(w.lblMsg->Blink());
    EXPECT_TRUE(w.lblMsg->text().startsWith(
        QStringLiteral("Sélectionnez un/des fichier(s) dans la liste ci-dessous,\n")));
    EXPECT_EQ(w.lblMsg->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_TRUE(w.grbSnr->isEnabled());
    // Start stays disabled until something is selected, even though the list is now full.
    EXPECT_FALSE(w.cmdStart->isEnabled());
    EXPECT_TRUE(w.rdbMp3->isChecked());
}
