#pragma once
// The main window: the resource list, the output choice, the player and the message line.
#include "ConvertNames.h"
#include "DecoderRun.h"
#include "PlatformTypes.h"

#include <QMainWindow>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class TAnimatedPicture;
class TKeyPreview;
class TListBox;
class TMediaPlayer;
class TStatusBar;
class TTimer;
class TcySimpleGauge;
class TkBlinkLabel;
class TkFindFile;
struct TFileDetails;

// Shared state of the window, alive for the whole run.
extern quint32 SelCount;
extern QString OutFolder;
extern QString OutSwitch;
extern QString OutExt;
extern bool IsPlaying;
extern bool StopAsked;
extern quint8 TuneKind;
extern quint32 PlayStart;

class TfrmA : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmA(QWidget *parent = nullptr);
    ~TfrmA() override;

    QWidget *Client = nullptr;
    QFrame *panTop = nullptr;
    TkBlinkLabel *lblMsg = nullptr;
    QFrame *Panel3 = nullptr;
    QGroupBox *grbSnr = nullptr;
    QRadioButton *rdbMp3 = nullptr;
    QRadioButton *rdbWav = nullptr;
    TMediaPlayer *MPlayer = nullptr;
    TAnimatedPicture *Hpg = nullptr;
    TAnimatedPicture *Hpd = nullptr;
    QLabel *lblInfo = nullptr;
    QGroupBox *GrbA = nullptr;
    TListBox *LsbV = nullptr;
    TcySimpleGauge *progBar = nullptr;
    TAnimatedPicture *ImgS = nullptr;
    TAnimatedPicture *ImgB = nullptr;
    QFrame *panBot = nullptr;
    QPushButton *cmdStart = nullptr;
    QPushButton *cmdQuit = nullptr;
    TStatusBar *StatBar = nullptr;
    TkFindFile *FindFile = nullptr;
    TTimer *TimerS = nullptr;

    QMenu *mnuFiles = nullptr;
    QAction *mnuJingle = nullptr;
    QAction *mnuIntro = nullptr;
    QAction *mnuQuit = nullptr;
    QMenu *mnuAdv = nullptr;
    QAction *mnuDelete = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuHowTo = nullptr;
    QMenu *mnuAbout = nullptr;
    QAction *mnuAbout1 = nullptr;

    // The window's background colour (white at rest, silver during a job).
    void SetColor(const QColor &color);
    // The message line's font colour.
    void SetMessageColor(TColor color);

    // The name an item stands for (the text may show escaped bytes as a replacement mark).
    static QString ItemName(const QListWidgetItem *item);
    // Also gives the item its whole name as a tooltip when the list cuts the name off.
    static void SetItemName(QListWidgetItem *item, const QString &name);
    // Whether the list shows only part of that text in a row.
    static bool NameCutOff(const QListWidget *list, const QString &shown);

    void FormCreate();
    void FindFileFileMatch(QObject *Sender, const TFileDetails &FileInfo);
    void FormClose();
    // The window's native window was destroyed by another program: a quit.
    void FormLost();
    void FormKeyDown(int &Key);
    void cmdStartClick();
    void cmdQuitClick();
    void rdbMp3Click();
    void rdbWavClick();
    void LsbVClick();
    void MPlayerClick(int Button, bool &DoDefault);
    void ConvertSelected();
    // True when the decoder was started (it has then ended too); what it did goes to Result.
    bool RunDecoder(const QString &Decoder, const QStringList &Arguments, TDecoderResult *Result = nullptr);
    void ShowJobEnd(quint32 HoldMs);
    void PlayTune(const QString &FileName);
    void StopPlayback(TAnimatedPicture *P1, TAnimatedPicture *P2, TAnimatedPicture *P3, TAnimatedPicture *P4);
    void TimerSTimer();
    void mnuJingleClick();
    void mnuIntroClick();
    void mnuHowToClick();
    void mnuAbout1Click();
    void mnuQuitClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void tuneClick(QAction *item, QAction *other, const QString &message, quint8 kind, const QString &file);
    void restoreAfterTune(QAction *item);
    void stopForSecondaryWindow();
    TKeyPreview *fKeyPreview = nullptr;
    bool fCentred = false;
};
