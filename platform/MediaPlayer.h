#pragma once
// The window's media player: Play/Pause/Stop buttons over QMediaPlayer + QAudioOutput.
#include <QMediaPlayer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QAudioOutput;
class QFile;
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

    // FileName holds the file's bytes as the lossless file-name codec gives them (platform/core/FileNames.h).
    // Closes any open file, then opens FileName; waits (user input excluded) until the backend has
    // loaded or rejected it. Throws EPlatformError on failure, with a short French reason (the name cut
    // for a message box); the backend's own text goes to standard error. The player is then closed.
    void Open();
    // Starts playing and returns at once; after a stop or the end of the file, from the start. Throws
    // EPlatformError when no file is open (or, when it starts over, as Open does).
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
    // A fresh player on the open file; waits until it is loaded (Open's failures).
    void load();
    void retirePlayer();
    void waitForLoad(quint64 generation, QString fileName);
    static QString openFailure(const QString &fileName, const QString &reason);
    [[noreturn]] void failOpen(const QString &reason);

    QString fFileName;
    bool fOpen = false;
    bool fEnded = false;
    // Play has started the current player: another Play (after a stop or the end) needs a fresh one.
    bool fPlayed = false;
    // An error reported by the backend since the current Open started (error() itself is never cleared).
    bool fLoading = false;
    bool fLoadFailed = false;
    QMediaPlayer::Error fLoadErrorKind = QMediaPlayer::NoError;
    QString fLoadError;
    // Counts Close calls, so that a pending Open sees it was cancelled or overtaken by another one.
    quint64 fGeneration = 0;
    std::unique_ptr<QAudioOutput> fOutput;
    // The open file the backend reads; it outlives the player's use of it.
    std::unique_ptr<QFile> fSource;
    std::unique_ptr<QMediaPlayer> fPlayer;
    QPushButton *fPlay = nullptr;
    QPushButton *fPause = nullptr;
    QPushButton *fStop = nullptr;
};
