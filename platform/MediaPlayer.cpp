#include "MediaPlayer.h"

#include "Application.h"
#include "Dialogs.h"
#include "FileNames.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// The user reads the program's language only; the backend's own words go to standard error. The backend reads
// the file only through our device, so when it cannot use a resource that the device read without error, it
// is the content it could not make sense of.
QString errorKind(QMediaPlayer::Error error, bool deviceFailed)
{
    switch (error) {
    case QMediaPlayer::FormatError:
        return TMediaPlayer::tr("format non reconnu");
    case QMediaPlayer::ResourceError:
        return deviceFailed ? TMediaPlayer::tr("erreur de lecture") : TMediaPlayer::tr("format non reconnu");
    case QMediaPlayer::AccessDeniedError:
        return TMediaPlayer::tr("accès refusé");
    default:
        return TMediaPlayer::tr("erreur de lecture");
    }
}

// The absolute bytes of the file, for the system and for the backend alike.
QByteArray absolutePath(const QString &fileName)
{
    QByteArray path = EncodeFileName(fileName);
    if (path.startsWith('/'))
        return path;
    QByteArray cwd(4096, Qt::Uninitialized);
    while (!::getcwd(cwd.data(), size_t(cwd.size()))) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    cwd.truncate(qsizetype(qstrlen(cwd.constData())));
    return cwd + (cwd.endsWith('/') ? "" : "/") + path;
}

// The open file by a name of plain ASCII, whatever its own name's bytes: the backend's file source opens it
// itself, on its own threads. (Fed through a device instead, the backend waits on the program's event loop
// for every read, and under load its clock runs ahead of the data: it plays silence.)
QUrl openFileUrl(const QFile &file)
{
    return QUrl(QStringLiteral("file:///proc/self/fd/%1").arg(file.handle()));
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
    } buttons[] = { { &fPlay, btPlay, QT_TR_NOOP("Lecture") }, { &fPause, btPause, QT_TR_NOOP("Pause") },
        { &fStop, btStop, QT_TR_NOOP("Arrêt") } };
    for (const auto &b : buttons) {
        auto *button = new QPushButton(this);
        button->setIcon(glyph(b.kind));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(tr(b.tip));
        // The buttons show pictures only: screen readers read their names.
        button->setAccessibleName(tr(b.tip));
        button->setFocusPolicy(Qt::TabFocus);
        // Enter on a focused button presses it, as the platform's buttons do.
        button->setAutoDefault(true);
        const TMPBtnType kind = b.kind;
        connect(button, &QPushButton::clicked, this, [this, kind] { buttonClicked(kind); });
        *b.button = button;
    }
    resize(85, 30);
}

TMediaPlayer::~TMediaPlayer()
{
    // The player goes before its output, so it never plays into a deleted sink.
    retirePlayer();
}

void TMediaPlayer::retirePlayer()
{
    if (!fPlayer)
        return;
    // GStreamer's player crashes when its pipeline is still running while it is being destroyed (the
    // decoder reports its pads going away into a half-destroyed object). Emptying the source stops the
    // pipeline and drops the decoder while the player is whole; the player is then idle and goes safely.
    disconnect(fPlayer.get(), nullptr, this, nullptr);
    fPlayer->stop();
    fPlayer->setSource(QUrl());
    fPlayer.reset();
}

void TMediaPlayer::newPlayer()
{
    // Each file gets a player of its own: the backend still delivers late errors of an earlier file
    // (a second error of the same failure, for instance), and they must not reach the next one.
    retirePlayer();
    fPlayer = std::make_unique<QMediaPlayer>();
    fPlayer->setAudioOutput(fOutput.get());
    connect(fPlayer.get(), &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error error, const QString &text) {
            if (!fLoading || error == QMediaPlayer::NoError)
                return;
            // The first report names the cause; later ones of the same failure only echo it.
            if (!fLoadFailed) {
                fLoadErrorKind = error;
                fLoadError = text;
            }
            fLoadFailed = true;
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

QString TMediaPlayer::openFailure(const QString &fileName, const QString &reason)
{
    return TMediaPlayer::tr("Impossible d'ouvrir le fichier \"%1\" : %2")
        .arg(CutForMessage(DisplayFileName(fileName)), reason);
}

void TMediaPlayer::failOpen(const QString &reason)
{
    Close();
    throw EPlatformError(openFailure(fFileName, reason));
}

void TMediaPlayer::Open()
{
    Close();
    if (fFileName.isEmpty())
        failOpen(TMediaPlayer::tr("aucun nom de fichier."));
    // What the system can tell before the backend sees the file is told in our own words.
    const QByteArray path = absolutePath(fFileName);
    auto systemFailure = [](int error) {
        switch (error) {
        case ENOENT:
        case ENOTDIR:
            return TMediaPlayer::tr("fichier introuvable.");
        case EACCES:
        case EPERM:
            return TMediaPlayer::tr("accès refusé.");
        default:
            return TMediaPlayer::tr("erreur de lecture.");
        }
    };
    struct stat st;
    // Checked before opening: opening a pipe would block until a writer comes.
    if (::stat(path.constData(), &st) != 0)
        failOpen(systemFailure(errno));
    if (!S_ISREG(st.st_mode))
        failOpen(TMediaPlayer::tr("ce n'est pas un fichier."));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        failOpen(systemFailure(errno));
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        failOpen(TMediaPlayer::tr("erreur de lecture."));
    }

    // The backend is handed the open file, not its name: given a file URL it turns the name back into
    // text and loses the bytes that are not UTF-8; and the file played is the one checked here.
    fSource = std::move(file);
    load();
}

void TMediaPlayer::load()
{
    newPlayer();
    fLoading = true;
    fLoadFailed = false;
    fLoadErrorKind = QMediaPlayer::NoError;
    fLoadError.clear();
    fPlayed = false;
    const quint64 generation = fGeneration;
    fPlayer->setSource(openFileUrl(*fSource));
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
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &deadline, [&timedOut] { timedOut = true; });
        deadline.start(kOpenTimeoutMs);
        // Our own wait rather than a nested event loop, which a quit addressed to Qt's loops would end at
        // once. The user's clicks and keys wait in the queue until the file is loaded or rejected.
        while (self && !settled())
            QCoreApplication::processEvents(
                QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    if (!self)
        throw EPlatformError(TMediaPlayer::tr("Le lecteur a été détruit pendant l'ouverture du fichier."));
    if (superseded())
        throw EPlatformError(openFailure(fileName, TMediaPlayer::tr("ouverture interrompue.")));
    fLoading = false;

    if (fLoadFailed || fPlayer->mediaStatus() != QMediaPlayer::LoadedMedia) {
        QString detail = fLoadError.trimmed();
        if (detail.isEmpty() && fPlayer->mediaStatus() == QMediaPlayer::InvalidMedia)
            detail = fPlayer->errorString().trimmed();
        QString reason;
        if (fLoadFailed)
            reason = errorKind(fLoadErrorKind, fSource && fSource->error() != QFileDevice::NoError);
        else if (timedOut)
            reason = TMediaPlayer::tr("délai d'ouverture dépassé");
        else
            reason = TMediaPlayer::tr("format non reconnu");
        if (!detail.isEmpty()) {
            const QByteArray line = QCoreApplication::applicationName().toLocal8Bit() + ": "
                + EncodeFileName(fileName) + ": " + detail.toUtf8() + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            std::fflush(stderr);
        }
        failOpen(reason + QLatin1Char('.'));
    }
    fOpen = true;
}

void TMediaPlayer::Play()
{
    if (!fOpen)
        throw EPlatformError(TMediaPlayer::tr("Aucun fichier n'est ouvert dans le lecteur."));
    // The backend's pipeline plays silence when started again after a stop or after the end of the file:
    // the file starts over in a fresh one.
    if (fPlayed && fPlayer->playbackState() != QMediaPlayer::PausedState)
        load();
    fEnded = false;
    fPlayer->play();
    fPlayed = true;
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
    fLoading = false;
    fEnded = false;
    fPlayer->stop();
    fPlayer->setSource(QUrl());
    if (fSource) {
        // The backend may still hold on to the device (a read it has queued): it goes first, the file
        // after it.
        newPlayer();
        fSource.reset();
    }
    fOpen = false;
    fPlayed = false;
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
