/*
 * Builds small four-colour GIF files byte by byte, writes them into a temporary folder and checks
 * how TAnimatedPicture loads, animates, loops, shares and paints them. makeGif assembles each file
 * around lzwPixels, which packs every frame's pixels as uncompressed LZW codes. PictureTest::file
 * then writes the bytes and returns the path that the picture loads. serveFor and serveUntil let
 * events run while the animation moves on.
 */
#include "AnimatedPicture.h"
#include "InputHelpers.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using namespace platformtest;

// The four colours of the test animations; index 3 is the transparent one.
const QRgb kPalette[4] = { qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255), qRgb(255, 255, 255) };

// Image data in GIF's LZW form without compression: a clear code before every two pixels keeps the
// code table, and with it the 3-bit code width, from ever growing.
QByteArray lzwPixels(const QVector<int> &pixels)
{
    // Codes are packed into acc least significant bit first and flushed a byte at a time. For
    // codes 4, 0, 0, acc holds the value 4 after nine bits, so byte 0x04 goes out and one zero bit
    // is kept.
    QByteArray bytes;
    quint32 acc = 0;
    int bits = 0;
    auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            bytes.append(char(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < pixels.size(); ++i) {
        if (i % 2 == 0)
            put(4); // clear
        put(pixels[i]);
    }
    put(5); // end of information
    // The last partial byte is written with its unused high bits left zero.
    if (bits > 0)
        bytes.append(char(acc & 0xff));

    QByteArray blocks;
    // A minimum code size of 2 covers the four palette indices, puts the clear code at 4 and the
    // end code at 5, and makes codes start 3 bits wide.
    blocks.append(char(2)); // minimum code size
    // GIF data sub-blocks hold at most 255 bytes, each prefixed by its length. The zero-length
    // block after this loop ends the image data.
    for (int at = 0; at < bytes.size(); at += 255) {
        const QByteArray chunk = bytes.mid(at, 255);
        blocks.append(char(chunk.size())).append(chunk);
    }
    blocks.append(char(0));
    return blocks;
}

// A w x h GIF with one frame per colour index in frames; the bottom-right pixel of every frame is
// transparent. loop < 0 leaves out the looping extension (the file plays once).
QByteArray makeGif(int w, int h, const QVector<int> &frames, int loop, int delayCs = 3)
{
    // GIF stores every 16-bit field little-endian: 300 (0x012C) becomes the bytes 0x2C, 0x01.
    auto le16 = [](int v) { return QByteArray(1, char(v & 0xff)) + QByteArray(1, char((v >> 8) & 0xff)); };
    QByteArray gif("GIF89a");
    gif += le16(w) + le16(h);
    // 0x91 sets the global colour table flag with a size field of 1, giving 2^(1+1) = 4 entries to
    // match kPalette. The next two bytes are the background index and the aspect ratio.
    gif += char(0x91); // global colour table of 4 entries
    gif += char(0);
    gif += char(0);
    for (QRgb c : kPalette)
        gif += char(qRed(c)) + QByteArray(1, char(qGreen(c))) + QByteArray(1, char(qBlue(c)));
    if (loop >= 0)
        gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16) + le16(loop) + char(0);
    for (int colour : frames) {
        // The graphic control extension before each frame has packed byte 0x09, which sets
        // disposal method 2 and the transparency flag. It is followed by the delay in hundredths
        // of a second and transparent index 3.
        gif += QByteArray("\x21\xf9\x04\x09", 4) + le16(delayCs) + char(3) + char(0); // transparent 3
        // In the image descriptor, each frame covers the whole canvas from (0, 0), with no local
        // colour table and no interlacing.
        gif += char(0x2c) + le16(0) + le16(0) + le16(w) + le16(h) + char(0);
        QVector<int> pixels(w * h, colour);
        // The last pixel in row order is the bottom-right one, at (w - 1, h - 1), which the paint
        // test probes.
        pixels.back() = 3;
        gif += lzwPixels(pixels);
    }
    // 0x3B is the trailer that ends the file.
    gif += char(0x3b);
    return gif;
}

class PictureTest : public ::testing::Test
{
protected:
    // Every test writes into dir, so the folder must exist before any file is made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        // The QFile closes when it goes out of scope at the return, so the bytes are on disk
        // before the caller loads the path.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(PictureTest, AnAnimationIsLoadedStoppedAtItsFirstFrameAndAnimateStartsAndStopsIt)
{
    const QString gif = file("three.gif", makeGif(6, 4, { 0, 1, 2 }, 0));
    TAnimatedPicture picture;
    // Loading alone does not start playback: frame 0 stays shown while events run.
    picture.LoadPicture(gif);
    EXPECT_EQ(picture.FrameCount(), 3);
    EXPECT_EQ(picture.PictureSize(), QSize(6, 4));
    EXPECT_EQ(picture.CurrentFrame(), 0);
    EXPECT_FALSE(picture.Animate());
    serveFor(100);
    EXPECT_EQ(picture.CurrentFrame(), 0);

    picture.SetAnimationSpeed(150);
    EXPECT_EQ(picture.AnimationSpeed(), 150);
    picture.SetAnimate(true);
    EXPECT_TRUE(picture.Animate());
    // Loops for ever: it comes round to the first frame again.
    EXPECT_TRUE(serveUntil([&] { return picture.CurrentFrame() == 2; }, 3000));
    // Reaching 0 after 2 shows the wrap, and reaching 1 after that shows playback went on past the
    // first frame.
    EXPECT_TRUE(serveUntil([&] { return picture.CurrentFrame() == 0; }, 3000));
    EXPECT_TRUE(serveUntil([&] { return picture.CurrentFrame() == 1; }, 3000));

    picture.SetAnimate(false);
    EXPECT_FALSE(picture.Animate());
    // The frame is read after stopping, and 150 ms of events must not move it.
    const int stoppedAt = picture.CurrentFrame();
    serveFor(150);
    EXPECT_EQ(picture.CurrentFrame(), stoppedAt);
    // Started again, it goes on from there.
    picture.SetAnimate(true);
    EXPECT_TRUE(serveUntil([&] { return picture.CurrentFrame() == (stoppedAt + 1) % 3; }, 3000));
}

TEST_F(PictureTest, LoopModeDecidesWhatHappensAfterTheLastFrame)
{
    const QString once = file("once.gif", makeGif(4, 4, { 0, 1, 2 }, -1));
    const QString endless = file("endless.gif", makeGif(4, 4, { 0, 1, 2 }, 0));
    const struct {
        const char *name;
        QString path;
        TGIFAnimateLoop loop;
        bool runsOn;
    } cases[] = {
        { "file plays once", once, glEnabled, false },
        { "continuous over a single-pass file", once, glContinously, true },
        { "single pass over an endless file", endless, glDisabled, false },
        { "file loops for ever", endless, glEnabled, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TAnimatedPicture picture;
        // The loop mode is set before LoadPicture in every case.
        picture.SetAnimateLoop(c.loop);
        picture.LoadPicture(c.path);
        picture.SetAnimate(true);
        // Runs until it halts, or until it has come round to its first frame twice.
        int wraps = 0, last = 0;
        // The wait's own result is not checked. A picture still running after 3000 ms is judged by
        // Animate() below.
        serveUntil(
            [&] {
                // A drop in frame index counts as one wrap; with three frames that is the step 2
                // -> 0.
                if (picture.CurrentFrame() < last)
                    ++wraps;
                last = picture.CurrentFrame();
                return !picture.Animate() || wraps >= 2;
            },
            3000);
        EXPECT_EQ(picture.Animate(), c.runsOn);
        // A halted picture must stop on its last frame, index 2, and must never have gone back to
        // 0.
        if (!c.runsOn) {
            EXPECT_EQ(picture.CurrentFrame(), 2) << "halts on the last frame";
            EXPECT_EQ(wraps, 0);
        }
    }
}

TEST_F(PictureTest, StillPicturesSharedPicturesAndMissingOnes)
{
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString png = dir.filePath("still.png");
    ASSERT_TRUE(image.save(png));
    const QString single = file("single.gif", makeGif(7, 2, { 1 }, 0));
    const QString anim = file("anim.gif", makeGif(6, 4, { 0, 1, 2 }, 0));

    TAnimatedPicture picture;
    // The same picture is loaded again for each file. A one-frame picture, PNG or GIF alike,
    // reports one frame and refuses SetAnimate(true).
    for (const auto &[path, size] : { std::pair { png, QSize(5, 3) }, std::pair { single, QSize(7, 2) } }) {
        picture.LoadPicture(path);
        EXPECT_EQ(picture.FrameCount(), 1);
        EXPECT_EQ(picture.PictureSize(), size);
        picture.SetAnimate(true);
        EXPECT_FALSE(picture.Animate());
    }

    TAnimatedPicture left, right;
    left.LoadPicture(anim);
    // right gets left's frame count and size without a LoadPicture call of its own.
    right.SharePicture(left);
    EXPECT_EQ(right.FrameCount(), 3);
    EXPECT_EQ(right.PictureSize(), QSize(6, 4));
    right.SetAnimate(true); // each control animates on its own
    EXPECT_FALSE(left.Animate());

    // A missing file leaves zero frames and an empty size. The picture can still take another's
    // frames afterwards.
    picture.LoadPicture(dir.filePath("absent.gif"));
    EXPECT_EQ(picture.FrameCount(), 0);
    EXPECT_TRUE(picture.PictureSize().isEmpty());
    picture.SetAnimate(true);
    EXPECT_FALSE(picture.Animate());
    picture.SharePicture(left);
    EXPECT_EQ(picture.FrameCount(), 3);
}

TEST_F(PictureTest, PaintsTheFrameAtTheCornerOrCentredOverTheParentsBackground)
{
    const QString gif = file("paint.gif", makeGif(6, 4, { 0, 1, 2 }, 0));
    QWidget window;
    window.resize(40, 40);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 0));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    TAnimatedPicture picture(&window);
    // The 20 x 20 control holds a 6 x 4 frame, so centring offsets the frame by ((20 - 6) / 2, (20
    // - 4) / 2) = (7, 8).
    picture.setGeometry(0, 0, 20, 20);
    picture.LoadPicture(gif);
    window.show();

    const QColor red(kPalette[0]), yellow(255, 255, 0);
    // Both transparency settings must show the yellow window through the frame's transparent pixel
    // and around the frame.
    for (bool transparent : { false, true }) {
        SCOPED_TRACE(transparent);
        picture.SetTransparent(transparent);

        picture.SetCenter(false);
        QImage shot = window.grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, 0), red);
        EXPECT_EQ(shot.pixelColor(5, 3), yellow) << "transparent pixel shows the parent";
        EXPECT_EQ(shot.pixelColor(10, 10), yellow);

        picture.SetCenter(true);
        shot = window.grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, 0), yellow);
        EXPECT_EQ(shot.pixelColor(7, 8), red);
        // Centred, the frame spans x 7..12 and y 8..11. (12, 10) lies inside it, and (12, 11) is
        // its transparent bottom-right pixel.
        EXPECT_EQ(shot.pixelColor(12, 10), red);
        EXPECT_EQ(shot.pixelColor(12, 11), yellow);
    }

    // The painted frame follows the animation.
    picture.SetAnimate(true);
    ASSERT_TRUE(serveUntil([&] { return picture.CurrentFrame() == 1; }, 3000));
    // Animation is stopped before the grab, so the check sees frame 1, painted in green (0, 160,
    // 0).
    picture.SetAnimate(false);
    EXPECT_EQ(window.grab().toImage().pixelColor(7, 8), QColor(kPalette[1]));
}

} // namespace
