#pragma once
// The splash window: hosts the folder setup and prerequisite tests at its creation, plays the jingle
// with three animations, and waits in its close handler until its time is over or the user dismisses it.
#include <QWidget>

class TAnimatedPicture;
class TcyAdvButton;
class TMediaPlayer;
class TTimer;
class TKeyPreview;
class QPlainTextEdit;

// The splash may go.
extern bool SplashDone;
// Tick count when the splash was shown.
extern quint32 SplashStart;

// How long the splash stays at least, in ms.
constexpr quint32 SplashTime = 16660;

// Shows Text in the plain message box and, once acknowledged, requests termination; then returns.
void StopWithMessage(const QString &Text);

// Computes the five folders, creates the missing output folders and tests the prerequisites.
void SetupFolders();

class TfrmSp : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSp(QWidget *parent = nullptr);
    ~TfrmSp() override;

    TAnimatedPicture *ImgTitle = nullptr;
    TAnimatedPicture *ImgDj = nullptr;
    TAnimatedPicture *Imgb1 = nullptr;
    TAnimatedPicture *Imgg1 = nullptr;
    QPlainTextEdit *Memo = nullptr;
    TcyAdvButton *cmdStart = nullptr;
    TMediaPlayer *MPlayer = nullptr;
    TTimer *TimerS = nullptr;

    void FormCreate();
    void FormShow();
    void FormKeyDown(int &Key);
    void cmdStartClick();
    void TimerSTimer();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    TKeyPreview *fKeyPreview = nullptr;
    bool fShown = false;
};
