#pragma once
// A picture control showing a still image or a looping GIF animation (the platform's TImage holding a
// TGIFImage). Animations are loaded stopped; Animate starts and stops them.
#include <QLabel>
#include <QString>
#include <memory>

class QMovie;

enum TGIFAnimateLoop { glDisabled, glEnabled, glContinously };

class TAnimatedPicture : public QWidget
{
    Q_OBJECT
public:
    explicit TAnimatedPicture(QWidget *parent = nullptr);
    ~TAnimatedPicture() override;

    // Loads a picture (a Qt resource path such as ":/artwork/speaker.gif", or a file). A GIF with more
    // than one frame becomes an animation, shown at its first frame and not running.
    void LoadPicture(const QString &path);
    // Shares another control's picture, as two controls holding the same stored animation.
    void SharePicture(const TAnimatedPicture &other);

    bool Animate() const;
    void SetAnimate(bool value);
    // Percentage of the picture's stored frame rate (100 = stored rate).
    int AnimationSpeed() const { return fSpeed; }
    void SetAnimationSpeed(int percent);
    TGIFAnimateLoop AnimateLoop() const { return fLoop; }
    void SetAnimateLoop(TGIFAnimateLoop loop) { fLoop = loop; }

    // Picture centred in the control instead of at its top-left corner.
    bool Center() const { return fCenter; }
    void SetCenter(bool value);
    // The parent's background shows where the picture is transparent.
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool value);

    int FrameCount() const;
    int CurrentFrame() const;
    QSize PictureSize() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString fPath;
    QPixmap fStill;
    std::unique_ptr<QMovie> fMovie;
    int fSpeed = 100;
    TGIFAnimateLoop fLoop = glEnabled;
    bool fCenter = false;
    bool fTransparent = false;
};
