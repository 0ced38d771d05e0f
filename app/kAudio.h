#pragma once
// The main window: the resource list, the output choice, the player and the message line.
#include "ConvertNames.h"
#include "DecoderRun.h"
#include "PlatformTypes.h"

#include <QMainWindow>
#include <vector>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class TAnimatedPicture;
class TKeyPreview;
class TListBox;
struct TListBoxItem;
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
// The format chosen; OutFolder, OutSwitch (the decoder's switch for it) and OutExt follow from it.
extern TOutputKind OutKind;
void SetOutputFormat(TOutputKind Kind);
extern bool IsPlaying;
extern bool StopAsked;
extern quint8 TuneKind;
extern quint32 PlayStart;

// The path made absolute from the current folder, without repeated slashes or "." steps.
QString AbsoluteFileName(const QString &Path);
// Both name one existing file (links followed).
bool SameFile(const QString &A, const QString &B);
// The list's order of resources: ".snr" first, then ".sns", then any other; names ignoring case within each.
bool ResourceBefore(const TListBoxItem &A, const TListBoxItem &B);
void SortResources(std::vector<TListBoxItem> &Items);

class TfrmA : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmA(QWidget *parent = nullptr);
    // The resources of these files and folders instead of the resource folder's.
    explicit TfrmA(const QStringList &Paths, QWidget *parent = nullptr);
    ~TfrmA() override;

    // What a list item stands for (its tag): a resource to convert, or a converted file to listen to.
    enum TItemKind { ikResource = 0, ikConverted = 1 };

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

    // Adds the resources of files and folders to the list, skipping the files it already holds; paths that
    // are missing or cannot be read are named in one message box. During a job or a tune they wait, and
    // are added when it ends.
    void AddResources(const QStringList &Paths);
    // A job or a tune is running.
    bool Busy() const { return fJobs > 0 || fTunes > 0; }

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
    // Runs the chosen decoder over Input for Output in the chosen format; false when the launch failed.
    bool RunDecoder(const QString &Input, const QString &Output, TDecoderResult *Result = nullptr);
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
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void tuneClick(QAction *item, QAction *other, const QString &message, quint8 kind, const QString &file);
    void restoreAfterTune(QAction *item);
    void stopForSecondaryWindow();
    void setUp();
    // The resources of Paths, each file once and none the list holds already (by identity); the paths
    // that are missing or cannot be read go to Problems.
    std::vector<TListBoxItem> findResources(const QStringList &Paths, QStringList *Problems) const;
    void showFilledList();
    void reportUnreadable(const QStringList &Problems);
    // Called as a job or a tune ends: the paths given meanwhile are added once nothing runs.
    void addWaitingResources();
    TKeyPreview *fKeyPreview = nullptr;
    bool fCentred = false;
    QStringList fPaths;
    // Named once the window is on screen.
    QStringList fStartProblems;
    int fJobs = 0;
    int fTunes = 0;
    QStringList fWaitingPaths;
};
