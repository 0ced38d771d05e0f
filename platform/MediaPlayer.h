#pragma once
// The window's media player: Play/Pause/Stop buttons over QMediaPlayer + QAudioOutput.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QMediaPlayer;
class QAudioOutput;
class QEventLoop;
class QPushButton;

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };

class TMediaPlayer : public QWidget
{
    Q_OBJECT
public:
    explicit TMediaPlayer(QWidget *parent = nullptr);
    ~TMediaPlayer() override;

    QString FileName() const { return fFileName; }
    void SetFileName(const QString &fileName) { fFileName = fileName; }

    // Closes any open file, then opens FileName; waits (user input excluded) until the backend has
    // loaded or rejected it. Throws EPlatformError with the backend's message on failure; the player
    // is then closed.
    void Open();
    // Starts playing and returns at once. Throws EPlatformError when no file is open.
    void Play();
    // Pauses, or resumes when paused.
    void Pause();
    void Stop();
    // Stops and releases the file.
    void Close();

    // mpPlaying only while sound really plays (not after the end of the file, nor after Stop/Pause);
    // mpNotReady when closed.
    TMPModes Mode() const;
    bool IsOpen() const { return fOpen; }

    // Raised when the user clicks one of the buttons, before the button's own action; setting
    // doDefault to false skips that action. Runs under the general error handler.
    std::function<void(QObject *sender, TMPBtnType button, bool &doDefault)> OnClick;

    // The player's own button of the given kind (Play, Pause or Stop), for the window's tests.
    QPushButton *Button(TMPBtnType button) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buttonClicked(TMPBtnType button);
    void doButtonAction(TMPBtnType button);
    void newPlayer();
    void waitForLoad(quint64 generation, QString fileName);
    void failOpen(const QString &reason);

    QString fFileName;
    bool fOpen = false;
    bool fEnded = false;
    // An error reported by the backend since the current Open started (error() itself is never cleared).
    bool fLoading = false;
    bool fLoadFailed = false;
    QString fLoadError;
    // Counts Close calls, so that a pending Open sees it was cancelled or overtaken by another one.
    quint64 fGeneration = 0;
    QEventLoop *fLoadLoop = nullptr;
    std::unique_ptr<QAudioOutput> fOutput;
    std::unique_ptr<QMediaPlayer> fPlayer;
    QPushButton *fPlay = nullptr;
    QPushButton *fPause = nullptr;
    QPushButton *fStop = nullptr;
};
