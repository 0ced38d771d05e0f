/*
 * Shows a still picture or a multi-frame animation in a widget. LoadPicture picks between them: a
 * multi-frame image becomes a QMovie, and anything else is loaded as a still pixmap. The movie's
 * signals trigger repaints and apply fLoop: glDisabled pauses on the last frame, and glContinously
 * restarts when the movie finishes. paintEvent draws whichever picture is held.
 */
#include "AnimatedPicture.h"

#include <QMovie>
#include <QPainter>

TAnimatedPicture::TAnimatedPicture(QWidget *parent)
    : QWidget(parent)
{
}

TAnimatedPicture::~TAnimatedPicture() = default;

void TAnimatedPicture::LoadPicture(const QString &path)
{
    // Both holders are cleared first, so at most one is ever set; a failed load leaves both empty
    // and paintEvent draws only the background.
    fMovie.reset();
    fStill = QPixmap();
    fPath = path;

    auto movie = std::make_unique<QMovie>(path);
    // A single-frame file takes the still branch below, so FrameCount reports 1 for it.
    if (movie->isValid() && movie->frameCount() > 1) {
        // Frames are decoded once; later loops only paint them.
        movie->setCacheMode(QMovie::CacheAll);
        movie->setSpeed(fSpeed);
        connect(movie.get(), &QMovie::updated, this, [this] { update(); });
        connect(movie.get(), &QMovie::frameChanged, this, [this](int frame) {
            // A single pass: the animation halts on its last frame.
            if (fLoop == glDisabled && fMovie && frame == fMovie->frameCount() - 1)
                fMovie->setPaused(true);
        });
        connect(movie.get(), &QMovie::finished, this, [this] {
            // Looping for ever whatever loop count the file itself stores.
            if (fLoop == glContinously && fMovie)
                fMovie->start();
        });
        // Shows frame 0 without starting, so Animate() stays false until SetAnimate(true).
        movie->jumpToFrame(0);
        fMovie = std::move(movie);
    } else if (!fStill.load(path)) {
        qWarning("TAnimatedPicture: cannot load picture %s", qPrintable(path));
    }
    update();
}

void TAnimatedPicture::SharePicture(const TAnimatedPicture &other)
{
    if (&other == this)
        return;
    if (other.fPath.isEmpty()) {
        fMovie.reset();
        fStill = QPixmap();
        fPath.clear();
        update();
        return;
    }
    // Reloads from the other control's path, so each control gets its own QMovie with its own
    // frame position and running state.
    LoadPicture(other.fPath);
}

bool TAnimatedPicture::Animate() const
{
    return fMovie && fMovie->state() == QMovie::Running;
}

void TAnimatedPicture::SetAnimate(bool value)
{
    if (!fMovie || value == Animate())
        return;
    // A paused movie resumes from its current frame; a stopped one, such as after finished, starts
    // over with start().
    if (!value)
        fMovie->setPaused(true); // stays on the frame it shows
    else if (fMovie->state() == QMovie::Paused)
        fMovie->setPaused(false);
    else
        fMovie->start();
}

void TAnimatedPicture::SetAnimationSpeed(int percent)
{
    if (percent == fSpeed)
        return;
    fSpeed = percent;
    if (fMovie)
        fMovie->setSpeed(percent);
}

void TAnimatedPicture::SetCenter(bool value)
{
    if (value == fCenter)
        return;
    fCenter = value;
    update();
}

void TAnimatedPicture::SetTransparent(bool value)
{
    if (value == fTransparent)
        return;
    fTransparent = value;
    update();
}

int TAnimatedPicture::FrameCount() const
{
    if (fMovie)
        return fMovie->frameCount();
    return fStill.isNull() ? 0 : 1;
}

int TAnimatedPicture::CurrentFrame() const
{
    return fMovie ? fMovie->currentFrameNumber() : 0;
}

QSize TAnimatedPicture::PictureSize() const
{
    if (fMovie)
        return fMovie->frameRect().size();
    return fStill.size();
}

void TAnimatedPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!fTransparent) {
        const QWidget *owner = parentWidget() ? parentWidget() : this;
        p.fillRect(rect(), owner->palette().color(owner->backgroundRole()));
    }
    const QPixmap picture = fMovie ? fMovie->currentPixmap() : fStill;
    if (picture.isNull())
        return;
    QPoint at(0, 0);
    // A picture larger than the control gets a negative offset: a 100-pixel-wide picture in a
    // 60-pixel-wide control lands at x = -20, cropping both sides equally.
    if (fCenter)
        at = QPoint((width() - picture.width()) / 2, (height() - picture.height()) / 2);
    p.drawPixmap(at, picture);
}
