/*
 * Tests a credits box that draws a list of centred lines on a framed fill and, when animated,
 * moves the block up one pixel a tick until it has left the top, then starts again below the box.
 * Expected frames are painted separately with QPainter and compared pixel by pixel with the
 * widget's grab or its frame buffer, so a one-pixel shift in centring or line pitch fails. Ticks
 * are driven directly through TimerFired where exact counts matter, and through the event loop
 * only to show that the real timer moves the block. A paint counter installed as an event filter
 * checks which calls repaint at once.
 */
#include "kscrolling.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Fifteen entries, blanks included, so the block is fifteen line pitches tall in the cycle checks.
const QStringList FifteenLines = { "Palvex Audio Converter v1.0", "", "Mars 2024 : Auteur",
    "auteur@example.com", "https://www.example.com/", "", "Codec EALayer3   Auteur du codec", "",
    "Musique : Éditeur Studio (Palvex)", "", "Ligne 11", "Ligne 12", "Ligne 13", "",
    "https://www.example.com/licence" };

// The line pitch: the height Qt reports for "A", which is the font's full cell.
int CellHeight(const QFontMetrics &metrics)
{
    return metrics.size(Qt::TextSingleLine, "A").height();
}
int CellHeight(const QFont &font)
{
    return CellHeight(QFontMetrics(font));
}

::testing::AssertionResult SameImage(const QImage &actual, const QImage &expected)
{
    // The sizes are checked first, so the pixel loop never reads outside the smaller image.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
            << "size " << actual.width() << "x" << actual.height() << " instead of " << expected.width()
            << "x" << expected.height();
    // Only the first differing pixel, in row order, is reported, with both colours in hexadecimal.
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return ::testing::AssertionFailure()
                    << "first difference at (" << x << ", " << y << "): " << std::hex << actual.pixel(x, y)
                    << " instead of " << expected.pixel(x, y);
    return ::testing::AssertionSuccess();
}

// What the box should look like: fill, frame, lines centred with two truncated halves from `top` down.
QImage Expected(QSize size, TColor background, TColor border, const QFont &font, TColor textColor,
    const QStringList &lines, int top)
{
    // RGB32 matches what Grab converts to, so equal pixels compare equal with no alpha difference.
    QImage image(size, QImage::Format_RGB32);
    image.fill(ToQColor(background));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ToQColor(textColor));
    const QFontMetrics metrics = painter.fontMetrics();
    int y = top;
    for (const QString &line : lines) {
        const int x = size.width() / 2 - metrics.horizontalAdvance(line) / 2;
        // The baseline goes at y plus ascent, so y is the top of the line's cell, and the next
        // cell starts one CellHeight lower.
        painter.drawText(x, y + metrics.ascent(), line);
        y += CellHeight(metrics);
    }
    const QColor frame = ToQColor(border);
    // The one-pixel frame on each edge is drawn last, over any text that reaches the border.
    painter.fillRect(0, 0, size.width(), 1, frame);
    painter.fillRect(0, size.height() - 1, size.width(), 1, frame);
    painter.fillRect(0, 0, 1, size.height(), frame);
    painter.fillRect(size.width() - 1, 0, 1, size.height(), frame);
    return image;
}

QImage Expected(const TkScrolling &s, int top)
{
    // Takes every colour, the font and the lines from the widget, so only the top of the block
    // varies between calls.
    return Expected(s.size(), s.BackgroundColor(), s.BorderColor(), s.CreditsFont(), s.CreditsFontColor(),
        s.Credits(), top);
}

QImage Grab(TkScrolling &s)
{
    // A grab may come with alpha; converting makes it comparable with Expected's RGB32 image.
    return s.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Rows [from, to) of the image's interior that hold a pixel other than the background.
bool HasInk(const QImage &image, QRgb background, int from, int to)
{
    // Rows and columns are clamped to the interior, from 1 to size minus 2, so the frame itself
    // never counts as ink.
    for (int y = std::max(from, 1); y < std::min(to, image.height() - 1); ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            if (image.pixel(x, y) != background)
                return true;
    return false;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int Count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        // Returning false lets the paint event still reach the widget.
        return false;
    }
};

QFont Font(int pixels)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TEST(TkScrolling, NewControlIsStaticBlackBoxWithWhiteFrameAndTwoCentredLines)
{
    TkScrolling s;
    EXPECT_EQ(s.size(), QSize(160, 106));
    EXPECT_FALSE(s.Animate());
    EXPECT_FALSE(s.Timer().Enabled());
    EXPECT_EQ(s.Interval(), 50u);
    EXPECT_EQ(s.Timer().Interval(), 50u);
    // The default credits are the class name and a line of 14 repeated characters.
    EXPECT_EQ(s.Credits(), QStringList({ "TkScrolling", QString(14, QChar(0x00AF)) }));
    EXPECT_EQ(s.CreditsFont().family(), "Lucida Sans");
    EXPECT_EQ(s.CreditsFontColor(), clWhite);
    EXPECT_EQ(s.ScrollPos(), 0);

    const QImage image = Grab(s);
    EXPECT_TRUE(
        SameImage(image, Expected(s.size(), clBlack, clWhite, s.CreditsFont(), clWhite, s.Credits(), 4)));
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    // The four corners and a point on the bottom edge, (80, 105), must be frame pixels.
    for (QPoint corner : { QPoint(0, 0), QPoint(159, 0), QPoint(0, 105), QPoint(159, 105), QPoint(80, 105) })
        EXPECT_EQ(image.pixel(corner), white);
    EXPECT_EQ(image.pixel(1, 1), black);
    const int h = CellHeight(s.CreditsFont());
    EXPECT_FALSE(HasInk(image, black, 1, 4)) << "the first line's cell starts at y = 4";
    EXPECT_TRUE(HasInk(image, black, 4, 4 + h));
    EXPECT_TRUE(HasInk(image, black, 4 + h, 4 + 2 * h));
    EXPECT_FALSE(HasInk(image, black, 4 + 2 * h, 105));
}

TEST(TkScrolling, CentringUsesTwoTruncatedHalves)
{
    struct Case {
        int box, line, x;
    };
    // Cases of both parities: 310 and 101 give 105 where one rounded division would give 104; 160
    // and 201 give 80 - 100 = -20; an empty line in 311 sits at 155.
    for (const Case &c : { Case { 311, 100, 105 }, Case { 311, 101, 105 }, Case { 310, 101, 105 },
             Case { 160, 200, -20 }, Case { 160, 201, -20 }, Case { 311, 0, 155 } })
        EXPECT_EQ(TkScrolling::CentredX(c.box, c.line), c.x) << c.box << " " << c.line;
}

TEST(TkScrolling, LinesAreCentredInAnOddBoxAndWideLinesClippedOnBothSides)
{
    TkScrolling s;
    s.resize(311, 96);
    s.SetCreditsFont(Font(15));
    const QFontMetrics metrics(s.CreditsFont());
    // Lines of both parities, and one far wider than the box.
    const QStringList lines = { "Palvex", "Palvex Audio", "Musique : Éditeur", QString("W").repeated(60) };
    const int wide = metrics.horizontalAdvance(lines.last());
    // The line must exceed the box by more than 40 pixels so both sides are clearly cut.
    ASSERT_GT(wide, 311 + 40);
    s.SetCredits(lines);
    EXPECT_TRUE(SameImage(Grab(s), Expected(s, 4)));

    // left is the width cut on the left and right the rest of the overflow. Truncated halves keep
    // them within one pixel of each other.
    const int left = -(311 / 2 - wide / 2);
    const int right = wide - 311 - left;
    EXPECT_LE(std::abs(left - right), 1) << "cut on the left " << left << ", on the right " << right;
}

TEST(TkScrolling, CycleLengthFollowsTheLineHeight)
{
    // The pitch of a font that gives h = 16 on this system, when there is one, shows the 354-tick cycle.
    QFont font = Font(13);
    // Pixel sizes 8 to 24 are tried and the last one giving a 16-pixel cell wins. If none does,
    // size 13 stays and the exact count below is skipped.
    for (int px = 8; px <= 24; ++px) {
        if (CellHeight(Font(px)) == 16)
            font = Font(px);
    }
    TkScrolling s;
    s.resize(310, 96);
    s.SetCredits(FifteenLines);
    s.SetCreditsFont(font);
    s.SetAnimate(true);
    s.Reset();
    const int h = CellHeight(font);
    // Reset starts the block one line pitch below the box: h + 96.
    const int start = h + 96;
    ASSERT_EQ(s.ScrollPos(), start);

    int ticks = 0, lowest = start;
    do {
        s.TimerFired(nullptr);
        lowest = std::min(lowest, s.ScrollPos());
        ++ticks;
    } while (s.ScrollPos() != start && ticks < 10000);
    // The lowest position is one pixel above fifteen full pitches, so the whole block has left the
    // box.
    EXPECT_EQ(lowest, -(15 * h) - 1);
    // From h + 96 down to -(15h) - 1 is 16h + 97 ticks, plus one tick to wrap; for h = 16 that is
    // 354.
    EXPECT_EQ(ticks, 16 * h + 96 + 2);
    if (h == 16) {
        EXPECT_EQ(ticks, 354);
    }
}

TEST(TkScrolling, EmptyListCountsDownToMinusOneThenRestarts)
{
    TkScrolling s;
    s.SetCredits({});
    EXPECT_TRUE(SameImage(Grab(s), Expected(s, 4)));
    s.SetAnimate(true);
    s.Reset();
    // Without lines the cycle runs from h + 106, the default height, down to -1.
    const int start = CellHeight(s.CreditsFont()) + 106;
    ASSERT_EQ(s.ScrollPos(), start);
    // start + 1 ticks bring the position from start to -1, and the next tick restarts it.
    for (int i = 0; i < start + 1; ++i)
        s.TimerFired(nullptr);
    EXPECT_EQ(s.ScrollPos(), -1);
    s.TimerFired(nullptr);
    EXPECT_EQ(s.ScrollPos(), start);
    // After the restart the frame holds only fill and frame, since the top is below the box.
    EXPECT_TRUE(SameImage(s.FrameBuffer(), Expected(s, start)));
}

TEST(TkScrolling, ScrollingFramesShowTheBlockAtItsPositionAndAnimateFalseShowsTheStaticLayout)
{
    TkScrolling s;
    s.resize(310, 96);
    s.SetCredits(FifteenLines);
    s.SetCreditsFont(Font(13));
    s.SetCreditsFontColor(clMaroon);
    s.SetBackgroundColor(RGB(192, 220, 192));
    s.SetBorderColor(RGB(192, 220, 192));

    // Started before any tick: the first position is measured with the canvas's own font.
    const int h = CellHeight(s.CreditsFont());
    ASSERT_NE(CellHeight(s.font()), h) << "the two fonts must differ for this check";
    s.SetAnimate(true);
    EXPECT_TRUE(s.Timer().Enabled());
    // Started before any tick, the position is the box height plus the cell height of the widget's
    // own font.
    EXPECT_EQ(s.ScrollPos(), 96 + CellHeight(s.font()));
    EXPECT_FALSE(HasInk(s.FrameBuffer(), qRgb(192, 220, 192), 0, 96)) << "the block starts below the box";

    // Every frame of a whole cycle shows the block at its position, partly cut lines included.
    const int cycle = 16 * h + 96 + 2;
    for (int i = 0; i < cycle; ++i) {
        s.TimerFired(nullptr);
        const QImage expected = Expected(s, s.ScrollPos());
        if (s.FrameBuffer() != expected) {
            ADD_FAILURE() << "at position " << s.ScrollPos() << ": "
                          << SameImage(s.FrameBuffer(), expected).message();
            break;
        }
    }
    for (int i = 0; i < 150; ++i)
        s.TimerFired(nullptr);
    // After the full cycle the position has wrapped to its start, so 150 more ticks put it 150
    // pixels above it.
    EXPECT_EQ(s.ScrollPos(), 96 + CellHeight(s.font()) - 150);
    EXPECT_TRUE(SameImage(s.FrameBuffer(), Expected(s, s.ScrollPos())));
    EXPECT_TRUE(SameImage(Grab(s), Expected(s, s.ScrollPos())))
        << "a repaint asked by the system shows the same frame";

    // Turning animation off stops the timer and redraws the static layout at top 4, in the buffer
    // and in a fresh grab alike.
    s.SetAnimate(false);
    EXPECT_FALSE(s.Timer().Enabled());
    EXPECT_FALSE(s.Timer().IsTicking());
    EXPECT_TRUE(SameImage(s.FrameBuffer(), Expected(s, 4)));
    EXPECT_TRUE(SameImage(Grab(s), Expected(s, 4)));

    // A restart after ticks measures with the credits font, which the canvas now holds.
    s.SetAnimate(true);
    // A restart after ticks begins at the box height plus the credits font's pitch.
    EXPECT_EQ(s.ScrollPos(), 96 + h);
    EXPECT_TRUE(s.Timer().Enabled());
}

TEST(TkScrolling, WritersRepaintAtOnceEvenWithUnchangedValues)
{
    QWidget window;
    window.resize(320, 120);
    auto *s = new TkScrolling(&window);
    window.show();
    QElapsedTimer clock;
    clock.start();
    // Paint events reach only shown, exposed widgets, so this waits for exposure for up to 5
    // seconds, then flushes the first paints before counting.
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && clock.elapsed() < 5000)
        QApplication::processEvents();
    QApplication::processEvents();
    PaintCounter counter;
    s->installEventFilter(&counter);

    // Each writer sets the value the property already holds, so the check shows a repaint happens
    // even when nothing changes.
    const std::vector<std::pair<const char *, std::function<void()>>> writers = {
        { "BackgroundColor", [s] { s->SetBackgroundColor(s->BackgroundColor()); } },
        { "BorderColor", [s] { s->SetBorderColor(s->BorderColor()); } },
        { "Credits", [s] { s->SetCredits(s->Credits()); } },
        { "CreditsFont", [s] { s->SetCreditsFont(s->CreditsFont()); } },
        { "CreditsFontColor", [s] { s->SetCreditsFontColor(s->CreditsFontColor()); } },
    };
    for (bool animate : { false, true }) {
        s->SetAnimate(animate);
        for (const auto &[name, write] : writers) {
            const int before = counter.Count;
            write();
            // Exactly one paint per write, whether static or scrolling, counted without processing
            // events, so the repaint is synchronous.
            EXPECT_EQ(counter.Count, before + 1) << name << (animate ? " while scrolling" : " static");
        }
    }

    // A changed value is in the composed picture straight away, without going through the event loop.
    s->SetAnimate(false);
    s->SetBackgroundColor(clRed);
    // Read straight after the writer, with no event processing. (2, 2) is inside the frame, while
    // (0, 0) is on the frame.
    EXPECT_EQ(s->FrameBuffer().pixel(2, 2), qRgb(255, 0, 0));
    s->SetBorderColor(clBlue);
    EXPECT_EQ(s->FrameBuffer().pixel(0, 0), qRgb(0, 0, 255));

    // Each tick is one paint; Interval and Reset repaint nothing.
    int before = counter.Count;
    // One tick gives one paint; changing the interval and resetting give none, though the timer
    // takes the new interval.
    s->TimerFired(nullptr);
    EXPECT_EQ(counter.Count, before + 1);
    before = counter.Count;
    s->SetInterval(30);
    s->Reset();
    EXPECT_EQ(counter.Count, before);
    EXPECT_EQ(s->Timer().Interval(), 30u);
}

TEST(TkScrolling, TheRunningTimerMovesTheBlockThroughTheEventLoop)
{
    TkScrolling s;
    // With a 1 ms interval, three ticks should arrive quickly; the loop gives up after 5 seconds.
    s.SetInterval(1);
    s.SetAnimate(true);
    const int start = s.ScrollPos();
    QElapsedTimer clock;
    clock.start();
    while (s.ScrollPos() > start - 3 && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_LE(s.ScrollPos(), start - 3);
    s.SetAnimate(false);
    const int stopped = s.ScrollPos();
    clock.restart();
    // For 20 ms after stopping, event processing must not move the block.
    while (clock.elapsed() < 20)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    EXPECT_EQ(s.ScrollPos(), stopped);
}

TEST(TkScrolling, AnEmptyBoxDrawsNothingAndDoesNotFail)
{
    TkScrolling s;
    // With zero width or height, painting, starting, ticking and stopping must all run and leave
    // the frame buffer null.
    for (QSize size : { QSize(0, 50), QSize(50, 0) }) {
        s.resize(size);
        s.Paint();
        s.SetAnimate(true);
        s.TimerFired(nullptr);
        s.SetAnimate(false);
        EXPECT_TRUE(s.FrameBuffer().isNull());
    }
    s.resize(1, 1);
    s.Paint();
    // In a 1 by 1 box the single pixel is the frame, white by default.
    EXPECT_EQ(s.FrameBuffer().pixel(0, 0), qRgb(255, 255, 255));
}
