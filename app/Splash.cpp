#include "Splash.h"

#include "AdvButton.h"
#include "AnimatedPicture.h"
#include "Application.h"
#include "DecoderRun.h"
#include "Dialogs.h"
#include "FileNames.h"
#include "Forms.h"
#include "Graphics.h"
#include "KeyPreview.h"
#include "MediaPlayer.h"
#include "Ticks.h"
#include "Timer.h"
#include "Translations.h"
#include "Wait.h"
#include "WineRoute.h"
#include "kLibAud.h"
#include "kSite.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <sys/stat.h>

bool SplashDone = false;
quint32 SplashStart = 0;

void StopWithMessage(const QString &Text)
{
    ShowMessage(Text);
    Application().Terminate();
}

namespace
{
// Paths go to the system as the bytes their names stand for. Existence tests follow links; a file
// where a folder is expected counts as missing.
bool DirectoryExists(const QString &path)
{
    struct stat st;
    return ::stat(EncodeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool FileExists(const QString &path)
{
    struct stat st;
    return ::stat(EncodeFileName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}
// Creates the folder with any missing parents; the outcome is not examined.
void ForceDirectories(const QString &path)
{
    const QByteArray bytes = EncodeFileName(path);
    for (qsizetype slash = bytes.indexOf('/', 1); slash >= 0; slash = bytes.indexOf('/', slash + 1))
        ::mkdir(bytes.left(slash).constData(), 0777);
    ::mkdir(bytes.constData(), 0777);
}
}

void SetupFolders()
{
    const TWorkFolders folders = WorkFolders();
    AppPath = folders.App;
    LibPath = folders.Lib;
    WavePath = folders.Wave;
    Mp3Path = folders.Mp3;
    ResPath = folders.Res;
    DecoderPath = folders.Decoder;

    if (!DirectoryExists(LibPath))
        StopWithMessage(TfrmSp::tr("Dossier \"Lib\" non trouvé. L'application va se terminer."));
    if (!DirectoryExists(ResPath))
        ForceDirectories(ResPath);
    if (!DirectoryExists(Mp3Path))
        ForceDirectories(Mp3Path);
    if (!DirectoryExists(WavePath))
        ForceDirectories(WavePath);
    // The decoder and library that a conversion will use: the chosen profile's program, else the user's own
    // ones when there are; a broken one of the user's is said, not passed over for the bundled one.
    TDecoderProfile profile;
    QString refused;
    if (!TDecoderProfile::LoadChosen(&profile, &refused) || !(refused = profile.NoProgram).isEmpty()) {
        StopWithMessage(
            TfrmSp::tr("Profil de décodeur refusé : %1\nL'application va se terminer.").arg(refused));
        return;
    }
    const TDecoderCheck check = CheckDecoder(profile, QString(), DecoderPath);
    ChosenDecoder = check.Decoder;
    const QString userProblem = check.FromFolders ? UserDecoderProblem(folders.UserLib) : QString();
    if (!userProblem.isEmpty())
        StopWithMessage(userProblem + QLatin1Char(' ') + TfrmSp::tr("L'application va se terminer."));
    const bool missing = !FileExists(ChosenDecoder.Program);
    if (check.FromFolders && missing)
        StopWithMessage(TfrmSp::tr("Fichier \"ealayer3.exe\" non trouvé. L'application va se terminer."));
    else if (missing)
        StopWithMessage(TfrmSp::tr("Décodeur du profil « %1 » non trouvé : %2\nL'application va se terminer.")
                            .arg(profile.Name, DisplayFileName(check.Decoder.Program)));
    if (check.FromFolders && !FileExists(check.Library))
        StopWithMessage(TfrmSp::tr("Fichier \"libmpg123.dll\" non trouvé. L'application va se terminer."));
    // A Windows decoder needs Wine, and a 32-bit one a machine that runs 32-bit code.
    if (const QString wine = missing ? QString() : WineProblem(ChosenDecoder.Program); !wine.isEmpty())
        StopWithMessage(wine + QLatin1Char(' ') + TfrmSp::tr("L'application va se terminer."));
}

TfrmSp::TfrmSp(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSp"));
    // A tool window whose frame has no title-bar buttons.
    SetToolWindowFrame(this);
    setWindowTitle(tr("Palvex Audio Converter v1.0"));
    setFixedSize(420, 382);
    SetBackgroundColor(this, Qt::white);
    setFont(LucidaFont(13));

    ImgTitle = new TAnimatedPicture(this);
    ImgTitle->setGeometry(0, 0, 420, 113);
    // The banner's subtitle is drawn into the picture: one picture per language.
    ImgTitle->LoadPicture(InstalledLanguage() == TLanguage::English
            ? QStringLiteral(":/artwork/banner_en.png")
            : QStringLiteral(":/artwork/banner.png"));

    ImgDj = new TAnimatedPicture(this);
    ImgDj->setGeometry(0, 114, 140, 160);
    ImgDj->SetCenter(true);
    ImgDj->SetTransparent(true);
    ImgDj->LoadPicture(QStringLiteral(":/artwork/splash_dj.gif"));

    Imgb1 = new TAnimatedPicture(this);
    Imgb1->setGeometry(157, 122, 160, 160);
    Imgb1->SetCenter(true);
    Imgb1->LoadPicture(QStringLiteral(":/artwork/splash_b1.gif"));

    Imgg1 = new TAnimatedPicture(this);
    Imgg1->setGeometry(358, 251, 56, 126);
    Imgg1->SetCenter(true);
    Imgg1->LoadPicture(QStringLiteral(":/artwork/splash_g1.gif"));

    Memo = new QPlainTextEdit(this);
    Memo->setGeometry(82, 285, 255, 63);
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setFocusPolicy(Qt::NoFocus);
    Memo->setPlainText(tr("Palvex Audio Tools - décembre 2026\n\n") + SiteAddress + QStringLiteral("\n\n"));
    for (QTextBlock b = Memo->document()->begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        QTextBlockFormat bf = b.blockFormat();
        bf.setAlignment(Qt::AlignHCenter);
        c.setBlockFormat(bf);
    }
    QPalette mp = Memo->palette();
    mp.setColor(QPalette::Base, Qt::white);
    Memo->setPalette(mp);

    cmdStart = new TcyAdvButton(this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdStart->setGeometry(178, 353, 64, 24);
    cmdStart->setText(tr("Start"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    cmdStart->ButtonNormal = { clYellow, clMaroon, 90, bmNormal, clNavy, clNavy, tahoma };
    cmdStart->ButtonHot = { clCream, clLime, 100, bmReverseFromColor, clAqua, clBlue, tahoma };
    cmdStart->ButtonPressed = { clWhite, clWhite, 100, bmNormal, clBlue, clAqua, tahoma };
    cmdStart->ButtonDisabled = { clWhite, clWhite, 90, bmNormal, clMaroon, clMaroon, tahoma };
    cmdStart->OnClick = [this](QObject *) { cmdStartClick(); };

    MPlayer = new TMediaPlayer(this);
    MPlayer->setGeometry(4, 4, 85, 30);
    MPlayer->setVisible(false);
    MPlayer->setEnabled(false);

    TimerS = new TTimer(this);
    TimerS->SetInterval(1500);
    TimerS->SetEnabled(false);
    TimerS->OnTimer = [this](QObject *) { TimerSTimer(); };

    fKeyPreview = new TKeyPreview(this, [this](int &key, Qt::KeyboardModifiers) { FormKeyDown(key); });

    CentreOnScreen(this);

    Guarded([this] { FormCreate(); });
}

TfrmSp::~TfrmSp() = default;

void TfrmSp::FormCreate()
{
    SetupFolders();
}

void TfrmSp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!fShown) {
        fShown = true;
        // The keyboard (Escape, Tab to Start) goes to the splash, also where no window manager hands it over.
        activateWindow();
        Guarded([this] { FormShow(); });
    }
}

bool TfrmSp::focusNextPrevChild(bool next)
{
    QWidget *before = focusWidget();
    if (QWidget::focusNextPrevChild(next) && focusWidget() != before)
        return true;
    // Start is the splash's one control and has the focus from the window's activation on: Tab finds no other
    // place for it, and a screen reader would hear nothing of the key. It is told again where the focus is,
    // and the key counts as handled (not passed on to be tried again).
    if (before && before->hasFocus()) {
        if (QAccessible::isActive()) {
            QAccessibleEvent event(before, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
        return true;
    }
    return false;
}

void TfrmSp::FormShow()
{
    ImgDj->SetAnimateLoop(glEnabled);
    ImgDj->SetAnimationSpeed(110);
    Imgb1->SetAnimateLoop(glEnabled);
    Imgb1->SetAnimationSpeed(150);
    Imgg1->SetAnimateLoop(glEnabled);
    Imgg1->SetAnimationSpeed(120);
    const QString jingle = LibPath + QStringLiteral("jingle.mp3");
    if (FileExists(jingle)) {
        MPlayer->SetFileName(jingle);
        MPlayer->Open();
        MPlayer->Play();
        ImgDj->SetAnimate(true);
        Imgb1->SetAnimate(true);
        Imgg1->SetAnimate(true);
    }
    SplashStart = GetTickCount();
}

void TfrmSp::FormKeyDown(int &Key)
{
    if (Key == Qt::Key_Escape)
        SplashDone = true;
}

void TfrmSp::cmdStartClick()
{
    SplashDone = true;
}

void TfrmSp::TimerSTimer()
{
    if (GetTickCount() - SplashStart >= SplashTime)
        SplashDone = true;
}

void TfrmSp::FormClose()
{
    TimerS->SetEnabled(true);
    ProcessMessagesUntil([] { return SplashDone; });
}

void TfrmSp::closeEvent(QCloseEvent *event)
{
    Guarded([this] { FormClose(); });
    // A secondary window is only hidden; the start-up sequence releases it.
    event->accept();
}
