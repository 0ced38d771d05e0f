#include "MediaPlayer.h"

#include "Application.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace
{

// How long Open waits for the backend before giving up on a file.
constexpr int kOpenTimeoutMs = 10000;

// The coloured glyphs of the player's buttons: green play, yellow pause, red stop.
QIcon glyph(TMPBtnType kind)
{
    constexpr int size = 16;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    switch (kind) {
    case btPlay: {
        QPainterPath path;
        path.moveTo(4.5, 2.5);
        path.lineTo(13.5, 8);
        path.lineTo(4.5, 13.5);
        path.closeSubpath();
        p.setBrush(QColor(0, 176, 0));
        p.drawPath(path);
        break;
    }
    case btPause:
        p.setBrush(QColor(235, 200, 0));
        p.drawRect(QRectF(3.5, 2.5, 3.5, 11));
        p.drawRect(QRectF(9, 2.5, 3.5, 11));
        break;
    default:
        p.setBrush(QColor(220, 0, 0));
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

TMediaPlayer::TMediaPlayer(QWidget *parent)
    : QWidget(parent)
    , fOutput(std::make_unique<QAudioOutput>())
{
    newPlayer();

    const struct {
        QPushButton **button;
        TMPBtnType kind;
        const char *tip;
    } buttons[]
        = { { &fPlay, btPlay, "Lecture" }, { &fPause, btPause, "Pause" }, { &fStop, btStop, "Arrêt" } };
    for (const auto &b : buttons) {
        auto *button = new QPushButton(this);
        button->setIcon(glyph(b.kind));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(QString::fromUtf8(b.tip));
        button->setFocusPolicy(Qt::TabFocus);
        const TMPBtnType kind = b.kind;
        connect(button, &QPushButton::clicked, this, [this, kind] { buttonClicked(kind); });
        *b.button = button;
    }
    resize(85, 30);
}

TMediaPlayer::~TMediaPlayer()
{
    // The player goes before its output, so it never plays into a deleted sink.
    fPlayer->stop();
    fPlayer.reset();
}

void TMediaPlayer::newPlayer()
{
    // Each file gets a player of its own: the backend still delivers late errors of an earlier file
    // (a second error of the same failure, for instance), and they must not reach the next one.
    if (fPlayer)
        fPlayer->stop();
    fPlayer = std::make_unique<QMediaPlayer>();
    fPlayer->setAudioOutput(fOutput.get());
    connect(fPlayer.get(), &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error error, const QString &text) {
            if (!fLoading || error == QMediaPlayer::NoError)
                return;
            fLoadFailed = true;
            fLoadError = text;
        });
    // The backend reports the end of the file, but a new Play does not clear that report until the
    // sound has really started again: the end is tracked here instead.
    connect(fPlayer.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            fEnded = true;
    });
}

QPushButton *TMediaPlayer::Button(TMPBtnType button) const
{
    switch (button) {
    case btPlay:
        return fPlay;
    case btPause:
        return fPause;
    case btStop:
        return fStop;
    default:
        return nullptr;
    }
}

void TMediaPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Three buttons side by side share the whole width, as the original's fixed-size button bar.
    const int w = width(), h = height();
    QPushButton *buttons[] = { fPlay, fPause, fStop };
    for (int i = 0; i < 3; ++i) {
        const int left = w * i / 3, right = w * (i + 1) / 3;
        buttons[i]->setGeometry(left, 0, right - left, h);
    }
}

void TMediaPlayer::failOpen(const QString &reason)
{
    Close();
    throw EPlatformError(QStringLiteral("Impossible d'ouvrir le fichier \"%1\" : %2").arg(fFileName, reason));
}

void TMediaPlayer::Open()
{
    Close();
    const QFileInfo info(fFileName);
    if (fFileName.isEmpty())
        failOpen(QStringLiteral("aucun nom de fichier."));
    if (!info.exists())
        failOpen(QStringLiteral("fichier introuvable."));
    if (!info.isFile())
        failOpen(QStringLiteral("ce n'est pas un fichier."));

    newPlayer();
    fLoading = true;
    fLoadFailed = false;
    fLoadError.clear();
    const quint64 generation = fGeneration;
    fPlayer->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    waitForLoad(generation, fFileName);
}

void TMediaPlayer::waitForLoad(quint64 generation, QString fileName)
{
    QPointer<TMediaPlayer> self(this);
    bool timedOut = false;
    // A handler run during the wait may close the player or open another file: this Open is then over.
    auto superseded = [this, generation] { return fGeneration != generation; };
    auto settled = [this, &timedOut, superseded] {
        if (timedOut || superseded() || fLoadFailed)
            return true;
        const auto status = fPlayer->mediaStatus();
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::InvalidMedia;
    };

    if (!settled()) {
        // The user's clicks and keys wait in the queue until the file is loaded or rejected.
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        auto check = [&] {
            if (settled())
                loop.quit();
        };
        connect(&deadline, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        connect(fPlayer.get(), &QMediaPlayer::mediaStatusChanged, &loop, check);
        connect(fPlayer.get(), &QMediaPlayer::errorOccurred, &loop, check);
        deadline.start(kOpenTimeoutMs);
        QEventLoop *outer = std::exchange(fLoadLoop, &loop);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (self)
            fLoadLoop = outer;
    }
    if (!self)
        throw EPlatformError(QStringLiteral("Le lecteur a été détruit pendant l'ouverture du fichier."));
    if (superseded())
        throw EPlatformError(
            QStringLiteral("Impossible d'ouvrir le fichier \"%1\" : ouverture interrompue.").arg(fileName));
    fLoading = false;

    if (fLoadFailed || fPlayer->mediaStatus() != QMediaPlayer::LoadedMedia) {
        QString reason = fLoadError.trimmed();
        if (reason.isEmpty() && fPlayer->mediaStatus() == QMediaPlayer::InvalidMedia)
            reason = fPlayer->errorString().trimmed();
        if (!reason.isEmpty() && !reason.back().isPunct())
            reason += QLatin1Char('.');
        if (reason.isEmpty())
            reason = timedOut ? QStringLiteral("délai d'ouverture dépassé.")
                              : QStringLiteral("format non reconnu.");
        failOpen(reason);
    }
    fOpen = true;
}

void TMediaPlayer::Play()
{
    if (!fOpen)
        throw EPlatformError(QStringLiteral("Aucun fichier n'est ouvert dans le lecteur."));
    fEnded = false;
    fPlayer->play();
}

void TMediaPlayer::Pause()
{
    if (!fOpen)
        return;
    if (fPlayer->playbackState() == QMediaPlayer::PausedState)
        fPlayer->play();
    else if (Mode() == mpPlaying)
        fPlayer->pause();
}

void TMediaPlayer::Stop()
{
    if (!fOpen)
        return;
    fEnded = false;
    fPlayer->stop();
}

void TMediaPlayer::Close()
{
    ++fGeneration;
    if (fLoadLoop)
        fLoadLoop->quit();
    fLoading = false;
    fEnded = false;
    fPlayer->stop();
    // An empty source releases the file at once.
    fPlayer->setSource(QUrl());
    fOpen = false;
}

TMPModes TMediaPlayer::Mode() const
{
    if (!fOpen)
        return mpNotReady;
    switch (fPlayer->playbackState()) {
    case QMediaPlayer::PlayingState:
        return fEnded ? mpStopped : mpPlaying;
    case QMediaPlayer::PausedState:
        return mpPaused;
    default:
        return mpStopped;
    }
}

void TMediaPlayer::buttonClicked(TMPBtnType button)
{
    Guarded([this, button] {
        bool doDefault = true;
        if (OnClick)
            OnClick(this, button, doDefault);
        if (doDefault)
            doButtonAction(button);
    });
}

void TMediaPlayer::doButtonAction(TMPBtnType button)
{
    // With nothing open the buttons have nothing to act on, as the original's auto-enabled bar.
    if (!fOpen)
        return;
    switch (button) {
    case btPlay:
        Play();
        break;
    case btPause:
        Pause();
        break;
    case btStop:
        Stop();
        break;
    default:
        break;
    }
}
