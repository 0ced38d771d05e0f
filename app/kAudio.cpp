#include "kAudio.h"

#include "AnimatedPicture.h"
#include "Application.h"
#include "Dialogs.h"
#include "FileNames.h"
#include "Forms.h"
#include "Graphics.h"
#include "KeyPreview.h"
#include "ListBox.h"
#include "MediaPlayer.h"
#include "OutputTags.h"
#include "Process.h"
#include "SimpleGauge.h"
#include "StatusBar.h"
#include "Ticks.h"
#include "Timer.h"
#include "Wait.h"
#include "WineRoute.h"
#include "kAbout.h"
#include "kBlinkLabel.h"
#include "kFindFile.h"
#include "kHelp.h"
#include "kLibAud.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>
#include <QUrl>

quint32 SelCount = 0;
QString OutFolder;
QString OutSwitch;
QString OutExt;
bool IsPlaying = false;
bool StopAsked = false;
quint8 TuneKind = 0;
quint32 PlayStart = 0;

namespace
{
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
template <class Sender, class Signal, class F>
void wire(Sender *sender, Signal signal, QObject *context, F handler)
{
    QObject::connect(sender, signal, context, [handler] { Guarded(handler); });
}

QString EmptyFolderText()
{
    return TfrmA::tr("Exportez vos ressources sonores Palvex dans le\n"
                     "sous-dossier \"PalvexRES\", puis relancez l'application.");
}
// The same request when the resources were to come from files and folders given at start.
QString NothingFoundText()
{
    return TfrmA::tr("Aucune ressource Palvex (.snr, .sns) dans les chemins donnés :\n"
                     "déposez vos fichiers ou dossiers sur cette fenêtre.");
}

// While the message line asks for resources, it leads to their folder: the full path as its tooltip, the
// file manager on a double click. The panel under the line answers for it: the line hides itself every
// other beat while it blinks, and a pointer seen leaving it would close its tooltip at each beat. Any other
// message in the line turns this off.
class TResFolderHint : public QObject
{
public:
    TResFolderHint(QLabel *label, QWidget *panel)
        : QObject(panel)
        , fLabel(label)
        , fPanel(panel)
    {
        setObjectName(QStringLiteral("ResFolderHint"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        panel->installEventFilter(this);
        update();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            update();
        } else if (event->type() == QEvent::MouseButtonDblClick && asking()) {
            // The URL carries the path's bytes, so a folder name that is not UTF-8 still opens.
            const QByteArray path = EncodeFileName(ResPath).toPercentEncoding("/");
            // Without an opener (no xdg-open) nothing would happen at all: the user is told where it is.
            if (!QDesktopServices::openUrl(QUrl::fromEncoded("file://" + path)))
                Guarded([] {
                    ShowMessage(QCoreApplication::translate("TfrmA",
                        "Aucun programme n'est là pour ouvrir le dossier des "
                        "ressources. Il se trouve ici :\n%1")
                                    .arg(DisplayFileName(ResPath)));
                });
            return true;
        }
        return false;
    }

private:
    bool asking() const { return fLabel->text() == EmptyFolderText(); }
    void update()
    {
        QString path = DisplayFileName(ResPath);
        if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        fPanel->setToolTip(asking() ? path : QString());
    }
    QLabel *fLabel;
    QWidget *fPanel;
};
}

TfrmA::TfrmA(QWidget *parent)
    : QMainWindow(parent)
{
    setUp();
}

TfrmA::TfrmA(const QStringList &Paths, QWidget *parent)
    : QMainWindow(parent)
    , fPaths(Paths)
{
    setUp();
}

void TfrmA::setUp()
{
    setObjectName(QStringLiteral("frmA"));
    setWindowTitle(tr("Palvex Audio Conversion Tool"));
    // Its size is fixed: minimise and close, nothing to maximise.
    SetFixedWindowFrame(this);
    setFont(LucidaFont(13));

    buildMenus();
    buildControls();
    fKeyPreview = new TKeyPreview(this, [this](int &key, Qt::KeyboardModifiers) { FormKeyDown(key); });
    OnNativeWindowLost(this, [this] { FormLost(); });
    // Files and folders dropped anywhere on the window join the list.
    setAcceptDrops(true);

    Guarded([this] { FormCreate(); });
}

TfrmA::~TfrmA() = default;

void TfrmA::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuMain"));
    bar->setNativeMenuBar(false);

    mnuFiles = bar->addMenu(tr("&Fichiers"));
    mnuJingle = mnuFiles->addAction(tr("Jouer &Jingle"));
    mnuJingle->setObjectName(QStringLiteral("mnuJingle"));
    mnuFiles->addSeparator();
    mnuIntro = mnuFiles->addAction(tr("Jouer l'&Intro..."));
    mnuIntro->setObjectName(QStringLiteral("mnuIntro"));
    mnuFiles->addSeparator();
    mnuQuit = mnuFiles->addAction(tr("&Quitter"));
    mnuQuit->setObjectName(QStringLiteral("mnuQuit"));
    // The desktop's usual key for quitting; the menu shows it beside the item.
    mnuQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Planned and never finished: shown, always disabled.
    mnuAdv = bar->addMenu(tr("&Avancé"));
    mnuAdv->setObjectName(QStringLiteral("mnuAdv"));
    mnuDelete = mnuAdv->addAction(tr("&Suppirmer > 250Ko"));
    mnuDelete->setEnabled(false);
    mnuAdv->setEnabled(false);
    mnuAdv->menuAction()->setEnabled(false);

    mnuHelp = bar->addMenu(tr("&Help"));
    mnuHowTo = mnuHelp->addAction(tr("&HowTo..."));
    mnuHowTo->setObjectName(QStringLiteral("mnuHowTo"));

    mnuAbout = bar->addMenu(tr("?"));
    mnuAbout1 = mnuAbout->addAction(tr("&A propos..."));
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
    QFont mf = LucidaFont(13);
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

    grbSnr = new QGroupBox(tr("Conversion ressources Palvex  Audios :  "), Panel3);
    grbSnr->setObjectName(QStringLiteral("grbSnr"));
    grbSnr->setGeometry(80, 5, 288, 50);
    grbSnr->setEnabled(false);

    rdbMp3 = new QRadioButton(tr("vers fichier MP3"), grbSnr);
    rdbMp3->setObjectName(QStringLiteral("rdbMp3"));
    rdbMp3->setGeometry(12, 22, 138, 17);
    rdbMp3->setChecked(true);
    rdbWav = new QRadioButton(tr("vers fichier WAV"), grbSnr);
    rdbWav->setObjectName(QStringLiteral("rdbWav"));
    rdbWav->setGeometry(145, 22, 138, 17);
    // A choice made with the arrow keys counts as a click too.
    wire(rdbMp3, &QRadioButton::toggled, this, [this] {
        if (rdbMp3->isChecked())
            rdbMp3Click();
    });
    wire(rdbWav, &QRadioButton::toggled, this, [this] {
        if (rdbWav->isChecked())
            rdbWavClick();
    });

    MPlayer = new TMediaPlayer(Panel3);
    MPlayer->setObjectName(QStringLiteral("MPlayer"));
    MPlayer->setGeometry(181, 61, 85, 30);
    MPlayer->setEnabled(false);
    MPlayer->OnClick
        = [this](QObject *, TMPBtnType button, bool &doDefault) { MPlayerClick(button, doDefault); };
    MPlayer->setAccessibleName(tr("Lecteur"));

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

    LsbV = new TListBox(GrbA);
    LsbV->setObjectName(QStringLiteral("LsbV"));
    LsbV->setGeometry(5, 7, 438, 245);
    LsbV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Long names are clipped at the right edge, as the list box always did; a horizontal scroll bar
    // would cover half of the last visible row.
    LsbV->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LsbV->setTextElideMode(Qt::ElideNone);
    LsbV->OnClick = [this](QObject *) { LsbVClick(); };
    LsbV->setAccessibleName(tr("Fichiers audio Palvex"));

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
    progBar->Bevels.assign(1, TGaugeBevel { clBlack, clBlack, 3, bcLowered });
    progBar->Step = 1;
    progBar->SetMax(100);
    progBar->SetPosition(0);
    progBar->setAccessibleName(tr("Progression de la conversion"));

    panBot = makePanel(Client, QStringLiteral("panBot"));
    panBot->setGeometry(0, 530 - 22 - 32, 448, 32);
    SetBackgroundColor(panBot, ToQColor(clSilver));

    cmdStart = new QPushButton(tr("&Start"), panBot);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdStart->setGeometry(8, 6, 75, 24);
    cmdStart->setEnabled(false);
    cmdQuit = new QPushButton(tr("&Quitter"), panBot);
    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));
    cmdQuit->setGeometry(365, 5, 75, 25);
    // Enter on a focused button presses it, as the platform's buttons do.
    cmdStart->setAutoDefault(true);
    cmdQuit->setAutoDefault(true);
    wire(cmdStart, &QPushButton::clicked, this, [this] { cmdStartClick(); });
    wire(cmdQuit, &QPushButton::clicked, this, [this] { cmdQuitClick(); });

    StatBar = new TStatusBar(Client);
    StatBar->setObjectName(QStringLiteral("StatBar"));
    StatBar->setAccessibleName(tr("Barre d'état"));
    StatBar->setGeometry(0, 530 - 22, 448, 22);
    // The platform's status bar font, narrow enough for the labels in their fixed panels.
    QFont sf(QStringLiteral("Nimbus Sans Narrow"));
    sf.setPixelSize(11);
    StatBar->setFont(sf);
    StatBar->AddPanel(84, Qt::AlignLeft, tr("Palvex audio files :"));
    StatBar->AddPanel(56, Qt::AlignHCenter, QStringLiteral("...."));
    StatBar->AddPanel(64, Qt::AlignLeft, tr("Sélection :"));
    StatBar->AddPanel(50, Qt::AlignHCenter, QStringLiteral("..."));
    StatBar->AddPanel(64, Qt::AlignLeft, tr("Convertis :"));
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
    FindFile->OnFileMatch
        = [this](TkFindFile *sender, const TFileDetails &info) { FindFileFileMatch(sender, info); };

    setFixedSize(sizeHint());
}

void TfrmA::SetColor(const QColor &color)
{
    SetBackgroundColor(Client, color);
}

void TfrmA::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!fCentred) {
        fCentred = true;
        CentreOnScreen(this);
        // Paths given at start that could not be listed are named over the window, once it is there.
        if (!fStartProblems.isEmpty())
            QTimer::singleShot(0, this, [this] {
                const QStringList problems = std::exchange(fStartProblems, {});
                Guarded([&] { reportUnreadable(problems); });
            });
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
    std::vector<TListBoxItem> found;
    if (fPaths.isEmpty()) {
        // The folder goes in as it is: a Location text would read ";", "<" and "N>" in its name as syntax.
        FindFile->Criteria().Files().SetFolders({ ResPath });
        FindFile->Criteria().Files().SetFileName(QStringLiteral("*.snr"));
        FindFile->Execute();
        FindFile->Criteria().Files().SetFileName(QStringLiteral("*.sns"));
        FindFile->Execute();
        found.reserve(size_t(ResList.size()));
        for (const QString &name : std::as_const(ResList))
            found.push_back({ ResPath, name, ikResource });
    } else {
        found = findResources(fPaths, &fStartProblems);
    }
    SortResources(found);
    ResList.clear();
    ResList.reserve(qsizetype(found.size()));
    for (const TListBoxItem &item : found)
        ResList.append(item.Name);
    ResCount = quint32(ResList.size());

    if (ResCount != 0) {
        LsbV->clear();
        LsbV->AddItems(found);
        showFilledList();
    } else {
        SetMessageColor(clMaroon);
        lblMsg->setText(fPaths.isEmpty() ? EmptyFolderText() : NothingFoundText());
        lblMsg->SetBlinkInterval(500);
        lblMsg->SetBlink(true);
        if (fPaths.isEmpty()
            && !panTop->findChild<QObject *>(QStringLiteral("ResFolderHint"), Qt::FindDirectChildrenOnly))
            new TResFolderHint(lblMsg, panTop);
    }

    StatBar->SetPanelText(1, GroupDigits(ResCount, QLatin1Char(' ')));

    OutFolder = Mp3Path;
    OutSwitch = QStringLiteral("-m");
    OutExt = QStringLiteral(".mp3");
    for (auto *pic : { Hpg, Hpd, ImgS, ImgB })
        pic->SetAnimateLoop(glEnabled);
}

void TfrmA::showFilledList()
{
    lblMsg->SetBlink(false);
    SetMessageColor(clGreen);
    lblMsg->setText(tr("Sélectionnez un/des fichier(s) dans la liste ci-dessous,\n"
                       "puis cliquez sur \"Start\" pour démarrer la conversion..."));
    grbSnr->setEnabled(true);
}

void TfrmA::FindFileFileMatch(QObject *, const TFileDetails &FileInfo)
{
    ResList.append(FileInfo.Name);
    ++ResCount;
}

void TfrmA::FormClose()
{
    cmdQuitClick();
}

void TfrmA::FormLost()
{
    // Nothing can be shown any more: the program quits as by the close box, and what would otherwise
    // keep it going with no window ends as well (a tune's wait, an open About or Help window).
    StopAsked = true;
    if (frmAb)
        frmAb->Close();
    if (frmH)
        frmH->Close();
    FormClose();
}

void TfrmA::FormKeyDown(int &Key)
{
    // Shift is not looked at: s and S both stop the tune.
    if (Key == Qt::Key_S && IsPlaying)
        StopAsked = true;
}

void TfrmA::cmdQuitClick()
{
    Application().Terminate();
}

void TfrmA::mnuQuitClick()
{
    cmdQuitClick();
}

// ---- Selection and listening

void TfrmA::LsbVClick()
{
    const int current = LsbV->currentRow();
    SelCount = quint32(LsbV->SelectedCount());
    StatBar->SetPanelText(3, GroupDigits(SelCount, QLatin1Char(' ')));
    progBar->SetPosition(0);
    progBar->SetMax(SelCount);
    // A click beside the items of an empty list has no item to act on.
    if (current < 0 || current >= LsbV->count())
        return;
    // An item keeps its own path: a converted file plays from where its job wrote it.
    const TListBoxItem item = LsbV->Item(current);
    const QString ext = LowerExt(item.Name);

    if (item.Tag == ikResource) {
        lblMsg->setText(tr("Cliquer sur \"Start\" pour convertir..."));
        cmdStart->setEnabled(true);
        if (IsPlaying) {
            IsPlaying = false;
            MPlayer->Close();
            MPlayer->setEnabled(false);
        }
        grbSnr->setEnabled(true);
        if (!Hpg->isHidden()) {
            Hpg->SetAnimate(false);
            Hpd->SetAnimate(false);
            Hpg->setVisible(false);
            Hpd->setVisible(false);
        }
        StatBar->SetPanelText(5, QStringLiteral("..."));
        return;
    }

    if (ext == QLatin1String(".mp3") || ext == QLatin1String(".wav"))
        cmdStart->setEnabled(false);
    grbSnr->setEnabled(false);
    MPlayer->setEnabled(true);
    MPlayer->SetFileName(item.Path());
    MPlayer->Open(); // a file that cannot be opened ends the handler here, through the error handler
    MPlayer->Play();
    IsPlaying = true;
    SetMessageColor(clBlue);
    lblMsg->setText(tr("Ecoute : ") + DisplayFileName(item.Name));
    if (Hpg->isHidden()) {
        Hpg->SetAnimate(true);
        Hpd->SetAnimate(true);
        Hpg->setVisible(true);
        Hpd->setVisible(true);
    }
}

void TfrmA::MPlayerClick(int Button, bool &)
{
    const bool run = Button == btPlay;
    if (Button != btPlay && Button != btPause && Button != btStop)
        return;
    if (!Hpg->isHidden() || !Hpd->isHidden()) {
        Hpg->SetAnimate(run);
        Hpd->SetAnimate(run);
    }
    if (!ImgS->isHidden() || !ImgB->isHidden()) {
        ImgS->SetAnimate(run);
        ImgB->SetAnimate(run);
    }
}

// ---- Conversion job

void TfrmA::rdbMp3Click()
{
    OutFolder = Mp3Path;
    OutSwitch = QStringLiteral("-m");
    OutExt = QStringLiteral(".mp3");
}

void TfrmA::rdbWavClick()
{
    OutFolder = WavePath;
    OutSwitch = QStringLiteral("-w");
    OutExt = QStringLiteral(".wav");
}

void TfrmA::cmdStartClick()
{
    if (SelCount == 0)
        return;
    JobFailed = false;
    cmdStart->setEnabled(false);
    ++fJobs;
    const auto done = qScopeGuard([this] { --fJobs; });
    ConvertSelected();
    ShowJobEnd(2000);
}

namespace
{

struct TFailedItem {
    QString Name;
    QString Reason;
};

// One box for the whole job, so a long job with many failures asks for one acknowledgement.
void ReportFailures(const QList<TFailedItem> &failures)
{
    if (failures.isEmpty() || Application().Terminated())
        return;
    constexpr int kShown = 20;
    QString text = TfrmA::tr("La conversion a échoué pour %1 fichier(s) :\n").arg(failures.size());
    for (int i = 0; i < failures.size() && i < kShown; ++i)
        text += TfrmA::tr("\n%1 : %2")
                    .arg(CutForMessage(DisplayFileName(failures[i].Name)), CutForMessage(failures[i].Reason));
    if (failures.size() > kShown)
        text += TfrmA::tr("\n… et %1 autre(s)").arg(failures.size() - kShown);
    ShowMessage(text);
}

} // namespace

void TfrmA::ConvertSelected()
{
    SetMessageColor(clYellow);
    lblMsg->setText(tr("Un instant SVP. Conversion en cours..."));
    SetColor(ToQColor(clSilver));
    // A Windows decoder: Wine's server and services are up before the first decoder, for the job.
    TWineSession wine;
    QString wineError;
    if (!wine.Begin(
            DecoderPath + QStringLiteral("ealayer3.exe"),
            [this](const QString &text, bool) { lblMsg->setText(text); },
            [] { return Application().Terminated(); }, &wineError)) {
        JobFailed = true;
        if (!Application().Terminated())
            ShowMessage(wineError);
        return;
    }
    lblMsg->setText(tr("Un instant SVP. Conversion en cours..."));

    const int n = LsbV->count();
    quint32 done = 0;
    quint32 processed = 0;
    // Outputs written by this job: a later item of the same job never replaces one of them.
    TOutputNames produced;
    QList<TFailedItem> failures;
    for (int i = 0; i < n; ++i) {
        // A quit ends the job: no further item is started.
        if (Application().Terminated())
            break;
        // The list may have changed in a nested handler: the job goes on with what is there now.
        if (i >= LsbV->count())
            break;
        if (!LsbV->IsSelected(i) || LsbV->Item(i).Tag != ikResource)
            continue;
        const TListBoxItem item = LsbV->Item(i);
        const QString &name = item.Name;
        const QString input = item.Path();

        QString output = produced.Next(OutFolder, name, OutExt);
        // A resource given from the output folder never becomes its own output.
        if (SameFile(input, output)) {
            produced.Reserve(output);
            output = produced.Next(OutFolder, name, OutExt);
        }
        const QString outName = output.mid(OutFolder.size());
        TDecoderResult result;
        if (!RunDecoder(DecoderPath + QStringLiteral("ealayer3.exe"),
                { input, OutSwitch, QStringLiteral("-o"), output }, &result)) {
            JobFailed = true;
            ReportFailures(failures);
            ShowJobEnd(2000);
            return;
        }
        if (result.Interrupted)
            break;
        progBar->SetPosition(++processed);
        if (result.Converted) {
            produced.Reserve(output);
            ++done;
            LsbV->SetItem(i, { OutFolder, outName, ikConverted });
            LsbV->SetSelected(i, true);
            StatBar->SetPanelText(5, GroupDigits(done, QLatin1Char(' ')));
        } else {
            failures.append({ name, result.Reason });
            JobFailed = true;
        }
        Application().ProcessMessages();
    }
    ReportFailures(failures);
    SetColor(Qt::white);
}

namespace
{

// Decoders started by jobs whose wait is still on the stack; a job nested in another one's wait sees
// the outer decoder end even though the outer wait has not returned yet.
std::vector<const TDecoderRun *> gDecoders;

bool NoDecoderRunning()
{
    return std::all_of(gDecoders.begin(), gDecoders.end(), [](const TDecoderRun *p) { return p->Ended(); });
}

} // namespace

bool TfrmA::RunDecoder(const QString &Decoder, const QStringList &Arguments, TDecoderResult *Result)
{
    TDecoderResult local;
    TDecoderResult &result = Result ? *Result : local;
    result = TDecoderResult();

    // One decoder at a time: a job started inside another one's wait waits for that decoder first.
    ProcessMessagesUntil([] { return NoDecoderRunning() || Application().Terminated(); });
    if (Application().Terminated()) {
        result.Interrupted = true;
        return true;
    }

    TDecoderRun run(Decoder, Arguments);
    QString error;
    if (!run.Start(&error)) {
        ShowMessage(error);
        return false;
    }
    gDecoders.push_back(&run);
    // A quit ends the decoder with everything it started; what it left goes only once all of it is gone.
    run.WaitForEnd([] { return Application().Terminated(); }, 2000);
    gDecoders.erase(std::find(gDecoders.begin(), gDecoders.end(), &run));
    result = run.Conclude();
    // The output carries the resource's full name, which its own name may have lost. A file that cannot be
    // tagged is still the decoder's good output: the window says nothing, stderr tells why.
    if (result.Converted && Arguments.size() == 4) {
        const TOutputKind kind = Arguments.at(1) == QLatin1String("-w") ? TOutputKind::Wav : TOutputKind::Mp3;
        QString reason;
        if (!WriteOutputTags(Arguments.at(3), kind, TagFieldsFor(Arguments.at(0)), &reason))
            qWarning().noquote() << QCoreApplication::translate(
                "TfrmA", "avertissement : %1 : tags non écrits (%2)")
                                        .arg(DisplayFileName(Arguments.at(3)), reason);
    }

    if (!result.Interrupted)
        PumpDelay(125);
    return true;
}

void TfrmA::ShowJobEnd(quint32 HoldMs)
{
    SetMessageColor(JobFailed ? clRed : clGreen);
    lblMsg->setText(JobFailed ? tr("Conversion(s) echouée(s) !!!") : tr("Job terminé sans erreur."));
    // After a quit the window is about to go: nothing is held for it.
    if (!Application().Terminated())
        PumpDelay(HoldMs);
    lblMsg->SetBlink(false);
    if (!JobFailed) {
        lblMsg->setText(QString());
        SetMessageColor(clBlack);
    }
}

// ---- Tunes

void TfrmA::mnuJingleClick()
{
    tuneClick(mnuJingle, mnuIntro, tr("Ecoute : jingle, touche \"s\" pour arrêter..."), 1,
        LibPath + QStringLiteral("jingle.mp3"));
}

void TfrmA::mnuIntroClick()
{
    tuneClick(mnuIntro, mnuJingle, tr("Ecoute : Mirabo, touche \"s\" pour arrêter..."), 0,
        LibPath + QStringLiteral("Intro.mp3"));
}

void TfrmA::tuneClick(QAction *item, QAction *other, const QString &message, quint8 kind, const QString &file)
{
    GrbA->setVisible(false);
    lblInfo->setVisible(false);
    item->setEnabled(false);
    other->setEnabled(true);
    lblMsg->SetBlink(false);
    lblMsg->setText(message);
    panBot->setEnabled(false);
    grbSnr->setEnabled(false);
    TuneKind = kind;
    mnuQuit->setEnabled(false);
    ++fTunes;
    const auto done = qScopeGuard([this] { --fTunes; });
    try {
        PlayTune(file);
    } catch (...) {
        // A tune that cannot be played leaves the window as it was before; the error handler shows why.
        StopPlayback(ImgS, ImgB, Hpg, Hpd);
        mnuQuit->setEnabled(true);
        restoreAfterTune(item);
        throw;
    }
    restoreAfterTune(item);
}

void TfrmA::restoreAfterTune(QAction *item)
{
    GrbA->setVisible(true);
    lblInfo->setVisible(true);
    lblMsg->SetBlink(false);
    lblMsg->setText(QString());
    panBot->setEnabled(true);
    grbSnr->setEnabled(true);
    Hpg->SetAnimate(false);
    Hpd->SetAnimate(false);
    Hpg->setVisible(false);
    Hpd->setVisible(false);
    item->setEnabled(true);
}

void TfrmA::PlayTune(const QString &FileName)
{
    StopAsked = false;
    MPlayer->Close();
    MPlayer->SetFileName(FileName);
    MPlayer->Open();
    MPlayer->setEnabled(true);
    ImgS->SetAnimationSpeed(160);
    ImgS->SetAnimate(true);
    ImgB->SetAnimationSpeed(150);
    ImgB->SetAnimate(true);
    Hpg->SetAnimate(true);
    Hpd->SetAnimate(true);
    MPlayer->Play();
    PlayStart = GetTickCount();
    TimerS->SetEnabled(true);
    IsPlaying = true;
    for (auto *pic : { ImgS, ImgB, Hpg, Hpd })
        pic->setVisible(true);
    ProcessMessagesUntil([] { return StopAsked; });
    StopPlayback(ImgS, ImgB, Hpg, Hpd);
}

void TfrmA::StopPlayback(
    TAnimatedPicture *P1, TAnimatedPicture *P2, TAnimatedPicture *P3, TAnimatedPicture *P4)
{
    // Whatever the player did meanwhile (paused, stopped by its own button, at the end of the file), a
    // stop puts the window back to its idle look; with nothing opened since, there is nothing to undo.
    if (!MPlayer->IsOpen() && !IsPlaying && !TimerS->Enabled())
        return;
    if (MPlayer->Mode() == mpPlaying)
        MPlayer->Stop();
    MPlayer->Close();
    MPlayer->setEnabled(false);
    IsPlaying = false;
    TimerS->SetEnabled(false);
    for (auto *pic : { P1, P2, P3, P4 }) {
        pic->setVisible(false);
        pic->SetAnimate(false);
    }
    GrbA->setVisible(true);
    lblInfo->setVisible(true);
    lblMsg->setText(QString());
    mnuQuit->setEnabled(true);
}

void TfrmA::TimerSTimer()
{
    const quint32 elapsed = GetTickCount() - PlayStart;
    const quint32 limit = TuneKind == 1 ? 16660u : 248500u;
    if (elapsed >= limit)
        StopAsked = true;
}

// ---- About and Help

// A tune whose wait is running ends when control is back in it; whatever plays stops now.
void TfrmA::stopForSecondaryWindow()
{
    StopAsked = true;
    StopPlayback(Hpg, Hpd, ImgS, ImgB);
    mnuJingle->setEnabled(true);
    mnuIntro->setEnabled(true);
    mnuQuit->setEnabled(true);
}

void TfrmA::mnuHowToClick()
{
    stopForSecondaryWindow();
    ShowHelp(this);
}

void TfrmA::mnuAbout1Click()
{
    stopForSecondaryWindow();
    ShowAbout(this);
}
