#include "kAudio.h"

#include "AnimatedPicture.h"
#include "Application.h"
#include "Forms.h"
#include "Graphics.h"
#include "KeyPreview.h"
#include "MediaPlayer.h"
#include "SimpleGauge.h"
#include "StatusBar.h"
#include "Timer.h"
#include "kBlinkLabel.h"
#include "kFindFile.h"
#include "kLibAud.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

quint32 SelCount = 0;
QString OutFolder;
QString OutSwitch;
QString OutExt;
bool IsPlaying = false;
bool StopAsked = false;
quint8 TuneKind = 0;
quint32 PlayStart = 0;

namespace {
QFrame *makePanel(QWidget *parent, const QString &name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

// Connects a Qt signal to a handler run under the general error handler.
template <class Sender, class Signal, class F> void wire(Sender *sender, Signal signal, QObject *context, F handler)
{
    QObject::connect(sender, signal, context, [handler] { Guarded(handler); });
}
}

TfrmA::TfrmA(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmA"));
    setWindowTitle(QStringLiteral("Palvex Audio Conversion Tool"));
    QFont f(QStringLiteral("Lucida Sans Unicode"));
    f.setPixelSize(13);
    setFont(f);

    buildMenus();
    buildControls();
    fKeyPreview = new TKeyPreview(this, [this](int &key, Qt::KeyboardModifiers) { FormKeyDown(key); });

    Guarded([this] { FormCreate(); });
}

TfrmA::~TfrmA() = default;

void TfrmA::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuMain"));
    bar->setNativeMenuBar(false);

    mnuFiles = bar->addMenu(QStringLiteral("&Fichiers"));
    mnuJingle = mnuFiles->addAction(QStringLiteral("Jouer &Jingle"));
    mnuJingle->setObjectName(QStringLiteral("mnuJingle"));
    mnuFiles->addSeparator();
    mnuIntro = mnuFiles->addAction(QStringLiteral("Jouer l'&Intro..."));
    mnuIntro->setObjectName(QStringLiteral("mnuIntro"));
    mnuFiles->addSeparator();
    mnuQuit = mnuFiles->addAction(QStringLiteral("&Quitter"));
    mnuQuit->setObjectName(QStringLiteral("mnuQuit"));

    // Planned and never finished: shown, always disabled.
    mnuAdv = bar->addMenu(QStringLiteral("&Avancé"));
    mnuAdv->setObjectName(QStringLiteral("mnuAdv"));
    mnuDelete = mnuAdv->addAction(QStringLiteral("&Suppirmer > 250Ko"));
    mnuDelete->setEnabled(false);
    mnuAdv->setEnabled(false);
    mnuAdv->menuAction()->setEnabled(false);

    mnuHelp = bar->addMenu(QStringLiteral("&Help"));
    mnuHowTo = mnuHelp->addAction(QStringLiteral("&HowTo..."));
    mnuHowTo->setObjectName(QStringLiteral("mnuHowTo"));

    mnuAbout = bar->addMenu(QStringLiteral("?"));
    mnuAbout1 = mnuAbout->addAction(QStringLiteral("&A propos..."));
    mnuAbout1->setObjectName(QStringLiteral("mnuAbout1"));

    wire(mnuJingle, &QAction::triggered, this, [this] { mnuJingleClick(); });
    wire(mnuIntro, &QAction::triggered, this, [this] { mnuIntroClick(); });
    wire(mnuQuit, &QAction::triggered, this, [this] { mnuQuitClick(); });
    wire(mnuHowTo, &QAction::triggered, this, [this] { mnuHowToClick(); });
    wire(mnuAbout1, &QAction::triggered, this, [this] { mnuAbout1Click(); });
}

void TfrmA::buildControls()
{
    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    Client->setFixedSize(448, 530);
    SetBackgroundColor(Client, Qt::white);
    setCentralWidget(Client);

    panTop = makePanel(Client, QStringLiteral("panTop"));
    panTop->setGeometry(0, 0, 448, 48);
    SetBackgroundColor(panTop, ToQColor(clSilver));

    lblMsg = new TkBlinkLabel(panTop);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setGeometry(1, 8, 447, 32);
    QFont mf(QStringLiteral("Lucida Sans Unicode"));
    mf.setPixelSize(13);
    mf.setBold(true);
    lblMsg->setFont(mf);
    lblMsg->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMsg->setWordWrap(true);
    lblMsg->setText(QString());
    lblMsg->SetBlink(false);

    // The window's pictures come first, so the list's group box stacks above them.
    ImgS = new TAnimatedPicture(Client);
    ImgS->setObjectName(QStringLiteral("ImgS"));
    ImgS->setGeometry(163, 199, 110, 150);
    ImgS->LoadPicture(QStringLiteral(":/artwork/tune_s.gif"));
    ImgS->setVisible(false);

    ImgB = new TAnimatedPicture(Client);
    ImgB->setObjectName(QStringLiteral("ImgB"));
    ImgB->setGeometry(144, 368, 148, 88);
    ImgB->SetCenter(true);
    ImgB->SetTransparent(true);
    ImgB->LoadPicture(QStringLiteral(":/artwork/tune_b.gif"));
    ImgB->setVisible(false);

    Panel3 = new QFrame(Client);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(0, 48, 448, 97);
    Panel3->setFrameShape(QFrame::NoFrame);

    grbSnr = new QGroupBox(QStringLiteral("Conversion ressources Palvex  Audios :  "), Panel3);
    grbSnr->setObjectName(QStringLiteral("grbSnr"));
    grbSnr->setGeometry(80, 5, 288, 50);
    grbSnr->setEnabled(false);

    rdbMp3 = new QRadioButton(QStringLiteral("vers fichier MP3"), grbSnr);
    rdbMp3->setObjectName(QStringLiteral("rdbMp3"));
    rdbMp3->setGeometry(12, 22, 138, 17);
    rdbMp3->setChecked(true);
    rdbWav = new QRadioButton(QStringLiteral("vers fichier WAV"), grbSnr);
    rdbWav->setObjectName(QStringLiteral("rdbWav"));
    rdbWav->setGeometry(145, 22, 138, 17);
    wire(rdbMp3, &QRadioButton::clicked, this, [this] { rdbMp3Click(); });
    wire(rdbWav, &QRadioButton::clicked, this, [this] { rdbWavClick(); });

    MPlayer = new TMediaPlayer(Panel3);
    MPlayer->setObjectName(QStringLiteral("MPlayer"));
    MPlayer->setGeometry(181, 61, 85, 30);
    MPlayer->setEnabled(false);
    MPlayer->OnClick = [this](QObject *, TMPBtnType button, bool &doDefault) { MPlayerClick(button, doDefault); };

    Hpg = new TAnimatedPicture(Panel3);
    Hpg->setObjectName(QStringLiteral("Hpg"));
    Hpg->setGeometry(4, 1, 61, 93);
    Hpg->SetTransparent(true);
    Hpg->LoadPicture(QStringLiteral(":/artwork/speaker.gif"));
    Hpg->setVisible(false);
    Hpd = new TAnimatedPicture(Panel3);
    Hpd->setObjectName(QStringLiteral("Hpd"));
    Hpd->setGeometry(383, 1, 61, 93);
    Hpd->SetTransparent(true);
    Hpd->SharePicture(*Hpg);
    Hpd->setVisible(false);

    lblInfo = new QLabel(Client);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setGeometry(0, 148, 448, 40);
    lblInfo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblInfo->setWordWrap(true);
    QPalette ip = lblInfo->palette();
    ip.setColor(QPalette::WindowText, ToQColor(clMaroon));
    lblInfo->setPalette(ip);

    GrbA = new QGroupBox(Client);
    GrbA->setObjectName(QStringLiteral("GrbA"));
    GrbA->setGeometry(0, 188, 448, 290);

    LsbV = new QListWidget(GrbA);
    LsbV->setObjectName(QStringLiteral("LsbV"));
    LsbV->setGeometry(5, 7, 438, 245);
    LsbV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    wire(LsbV, &QListWidget::itemSelectionChanged, this, [this] { LsbVClick(); });

    progBar = new TcySimpleGauge(GrbA);
    progBar->setObjectName(QStringLiteral("progBar"));
    progBar->setGeometry(163, 258, 121, 24);
    progBar->ItemsCount = 10;
    progBar->ItemsHeight = 12;
    progBar->ItemOnBrushColor = clGreen;
    progBar->ItemOnPenColor = clLime;
    progBar->ItemOffBrushColor = clGray;
    progBar->ItemOffPenColor = clSilver;
    progBar->DegradeBalance = 50;
    // One lowered black bevel, 3 pixels wide: four of them would leave no room for the 12-pixel segments.
    progBar->Bevels.assign(1, TGaugeBevel{clBlack, clBlack, 3, bcLowered});
    progBar->Step = 1;
    progBar->SetMax(100);
    progBar->SetPosition(0);

    panBot = makePanel(Client, QStringLiteral("panBot"));
    panBot->setGeometry(0, 530 - 22 - 32, 448, 32);
    SetBackgroundColor(panBot, ToQColor(clSilver));

    cmdStart = new QPushButton(QStringLiteral("&Start"), panBot);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdStart->setGeometry(8, 6, 75, 24);
    cmdStart->setEnabled(false);
    cmdQuit = new QPushButton(QStringLiteral("&Quitter"), panBot);
    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));
    cmdQuit->setGeometry(365, 5, 75, 25);
    wire(cmdStart, &QPushButton::clicked, this, [this] { cmdStartClick(); });
    wire(cmdQuit, &QPushButton::clicked, this, [this] { cmdQuitClick(); });

    StatBar = new TStatusBar(Client);
    StatBar->setObjectName(QStringLiteral("StatBar"));
    StatBar->setGeometry(0, 530 - 22, 448, 22);
    // The platform's status bar font, narrow enough for the labels in their fixed panels.
    QFont sf(QStringLiteral("Nimbus Sans Narrow"));
    sf.setPixelSize(11);
    StatBar->setFont(sf);
    StatBar->AddPanel(84, Qt::AlignLeft, QStringLiteral("Palvex audio files :"));
    StatBar->AddPanel(56, Qt::AlignHCenter, QStringLiteral("...."));
    StatBar->AddPanel(64, Qt::AlignLeft, QStringLiteral("Sélection :"));
    StatBar->AddPanel(50, Qt::AlignHCenter, QStringLiteral("..."));
    StatBar->AddPanel(64, Qt::AlignLeft, QStringLiteral("Convertis :"));
    StatBar->AddPanel(56, Qt::AlignHCenter, QStringLiteral("..."));
    StatBar->AddPanel(50, Qt::AlignLeft, QString());

    TimerS = new TTimer(this);
    TimerS->SetInterval(1500);
    TimerS->SetEnabled(false);
    TimerS->OnTimer = [this](QObject *) { TimerSTimer(); };

    // Only the resource folder itself; plain files carrying the archive or no attribute at all, never
    // hidden or system files nor folders.
    FindFile = new TkFindFile(this);
    FindFile->Criteria().Files().SetSubfolders(false);
    FindFile->Criteria().Attributes().SetArchive(fsAnySet);
    FindFile->Criteria().Attributes().SetNormal(fsAnySet);
    FindFile->OnFileMatch = [this](TkFindFile *sender, const TFileDetails &info) { FindFileFileMatch(sender, info); };

    setFixedSize(sizeHint());
}

void TfrmA::SetColor(const QColor &color) { SetBackgroundColor(Client, color); }

void TfrmA::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!fCentred) {
        fCentred = true;
        CentreOnScreen(this);
    }
}

void TfrmA::closeEvent(QCloseEvent *event)
{
    Guarded([this] { FormClose(); });
    // The window stays up: the request ends the program once control is back in the main loop,
    // so a running job or tune finishes first.
    event->ignore();
}

void TfrmA::SetMessageColor(TColor color)
{
    QPalette pal = lblMsg->palette();
    pal.setColor(QPalette::WindowText, ToQColor(color));
    lblMsg->setPalette(pal);
}

void TfrmA::FormCreate()
{
    ResCount = 0;
    ResList.clear();
    FindFile->Criteria().Files().SetLocation(ResPath);
    FindFile->Criteria().Files().SetFileName(QStringLiteral("*.snr"));
    FindFile->Execute();
    FindFile->Criteria().Files().SetFileName(QStringLiteral("*.sns"));
    FindFile->Execute();

    if (ResCount != 0) {
        LsbV->clear();
        for (quint32 i = 0; i < ResCount; ++i)
            LsbV->addItem(ResList.at(int(i)));
        lblMsg->SetBlink(false);
        SetMessageColor(clGreen);
        lblMsg->setText(QStringLiteral("Sélectionnez un/des fichier(s) dans la liste ci-dessous,\n"
                                       "puis cliquez sur \"Start\" pour démarrer la conversion..."));
        grbSnr->setEnabled(true);
    } else {
        SetMessageColor(clMaroon);
        lblMsg->setText(QStringLiteral("Exportez vos ressources sonores Palvex dans le\n"
                                       "sous-dossier \"PalvexRES\", puis relancez l'application."));
        lblMsg->SetBlinkInterval(500);
        lblMsg->SetBlink(true);
    }

    OutFolder = Mp3Path;
    OutSwitch = QStringLiteral("-m");
    OutExt = QStringLiteral(".mp3");
    for (auto *pic : {Hpg, Hpd, ImgS, ImgB})
        pic->SetAnimateLoop(glEnabled);
}

void TfrmA::FindFileFileMatch(QObject *, const TFileDetails &FileInfo)
{
    ResList.append(FileInfo.Name);
    ++ResCount;
}

void TfrmA::FormClose() { cmdQuitClick(); }

void TfrmA::FormKeyDown(int &) { }

void TfrmA::cmdStartClick() { }

void TfrmA::cmdQuitClick() { Application().Terminate(); }

void TfrmA::rdbMp3Click() { }

void TfrmA::rdbWavClick() { }

void TfrmA::LsbVClick() { }

void TfrmA::MPlayerClick(int, bool &) { }

void TfrmA::TimerSTimer() { }

void TfrmA::mnuJingleClick() { }

void TfrmA::mnuIntroClick() { }

void TfrmA::mnuHowToClick() { }

void TfrmA::mnuAbout1Click() { }

void TfrmA::mnuQuitClick() { cmdQuitClick(); }
