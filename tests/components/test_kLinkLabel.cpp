/*
 * Tests a clickable link label. It checks the label's default look, the swap between the owner's
 * look and a separate hover look when the pointer enters and leaves, and the click that runs
 * OnClick and then opens the trimmed address. Tests drive the widget with synthetic enter, leave
 * and mouse events sent straight to it, so each handler has run before the call returns. The
 * fixture sends http and https openings through QDesktopServices to a recording object and
 * collects exceptions reported by the application object. Tests can then check the order of click
 * and open, and the text of each error. Looks are compared whole through a snapshot struct, so a
 * property missed on restore shows up as one inequality.
 */
#include "kLinkLabel.h"

#include "Application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{

// Stands in for the desktop's web browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // When set, "open" is appended here after each address is recorded, so a test can mix it with
    // its own entries and check their order.
    QStringList *Log = nullptr;
    QList<QUrl> Opened;
public slots:
    // QDesktopServices calls this slot by the name "handle" given in SetUp, so the two names must
    // stay in step.
    void handle(const QUrl &url)
    {
        Opened << url;
        if (Log)
            *Log << "open";
    }
};

// Everything the owner can see of the label's look.
struct Look {
    QString Caption;
    TAlignment Alignment;
    TColor Color;
    QFont Font;
    TColor FontColor;
    TTextLayout Layout;
    // The Qt alignment the widget actually applies, kept beside the Alignment and Layout
    // properties so a test sees whether the two agree.
    Qt::Alignment QtAlignment;
    // The defaulted comparison covers every field, which is what lets EXPECT_EQ compare whole
    // looks.
    bool operator==(const Look &) const = default;
};

// The snapshot holds values, so later changes to the label leave an earlier snapshot as it was.
Look LookOf(const TkLinkLabel &l)
{
    return { l.Caption(), l.Alignment(), l.Color(), l.Font(), l.FontColor(), l.Layout(), l.alignment() };
}

// Lets gtest print a Look when an equality check fails.
std::ostream &operator<<(std::ostream &out, const Look &l)
{
    return out << l.Caption.toStdString() << " align " << l.Alignment << " colour " << l.Color << " font "
               << l.Font.toString().toStdString() << " text colour " << l.FontColor << " layout " << l.Layout;
}

void Enter(QWidget &w)
{
    // Local and window positions are both (2, 2), inside the label; the global one is mapped from
    // the widget.
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&w, &event);
}

void Leave(QWidget &w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&w, &event);
}

void Mouse(QWidget &w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    // A release reports NoButton as the buttons still held, while a press reports the pressed
    // button, as in real Qt events.
    QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), button,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

void ClickOn(QWidget &w)
{
    Mouse(w, QEvent::MouseButtonPress, QPoint(3, 3));
    Mouse(w, QEvent::MouseButtonRelease, QPoint(3, 3));
}

// Counts pixels close to a colour.
int Pixels(const QImage &image, QRgb colour)
{
    // Each channel must be within 40 of the target. Pure blue text (0, 0, 255) counts, but an
    // antialiased blend such as (128, 128, 200) does not.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40
                && std::abs(qBlue(p) - qBlue(colour)) < 40)
                ++n;
        }
    return n;
}

class TkLinkLabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // URL handlers are registered per scheme, so both http and https are routed to the
        // recorder's "handle" slot.
        QDesktopServices::setUrlHandler("https", &browser, "handle");
        QDesktopServices::setUrlHandler("http", &browser, "handle");
        // Captures this, so any error the application reports while an event is handled lands in
        // the fixture's list.
        Application().OnException = [this](const QString &text) { errors << text; };
        // At 300 by 40, the caption has room to draw the counted pixels, the point (3, 3) is
        // inside the label and (500, 3) is outside.
        label.resize(300, 40);
    }
    void TearDown() override
    {
        // Both handlers are removed and the callback that captures this is cleared before the
        // fixture and its recorder are destroyed.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
        Application().OnException = nullptr;
    }

    // An owner's own settings, different from everything the constructor puts in.
    void SetOwnersLook()
    {
        label.SetCaption("Site du projet");
        label.SetAlignment(taCenter);
        label.SetColor(clYellow);
        QFont font("DejaVu Serif");
        font.setPixelSize(15);
        font.setItalic(true);
        label.SetFont(font);
        label.SetFontColor(clGreen);
        label.SetLayout(tlBottom);
    }

    // Declared before label, so the label is destroyed first, while the recorder still exists.
    UrlRecorder browser;
    QStringList errors;
    TkLinkLabel label;
};

} // namespace

TEST_F(TkLinkLabelTest, ANewLabelLooksLikeALinkAndTurnsRedAndPlainUnderThePointer)
{
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(label.Caption().isEmpty());
    EXPECT_EQ(label.Url(), label.Caption());
    EXPECT_EQ(label.HoverCaption(), label.Caption());
    EXPECT_EQ(label.FontColor(), clBlue);
    EXPECT_TRUE(label.Font().underline());
    EXPECT_FALSE(label.Font().bold() || label.Font().italic() || label.Font().strikeOut());
    EXPECT_FALSE(label.AutoSize());
    EXPECT_EQ(label.HoverFontColor(), clRed);
    EXPECT_FALSE(label.HoverFont().underline());
    EXPECT_EQ(label.HoverColor(), clBtnFace);
    EXPECT_EQ(label.HoverAlignment(), taLeftJustify);
    EXPECT_EQ(label.HoverLayout(), tlTop);
    EXPECT_EQ(label.alignment(), Qt::AlignLeft | Qt::AlignTop);

    // The label is grabbed before and after entry. Blue ink and no red must turn into red ink and
    // no blue, and more than 20 matching pixels are required so a few stray blends are not enough.
    const QImage normal = label.grab().toImage();
    EXPECT_GT(Pixels(normal, qRgb(0, 0, 255)), 20);
    EXPECT_EQ(Pixels(normal, qRgb(255, 0, 0)), 0);
    Enter(label);
    EXPECT_TRUE(label.Hovered());
    const QImage hover = label.grab().toImage();
    EXPECT_GT(Pixels(hover, qRgb(255, 0, 0)), 20);
    EXPECT_EQ(Pixels(hover, qRgb(0, 0, 255)), 0);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(TkLinkLabelTest, EnterThenLeaveRestoresExactlyWhatTheOwnerHadSet)
{
    // The test runs once on the constructor's values and once on the owner's own, re-setting the
    // hover values each pass, so a restore is checked against both origins.
    for (bool ownSettings : { false, true }) {
        if (ownSettings)
            SetOwnersLook();
        label.SetHoverCaption("Survol");
        label.SetHoverAlignment(taRightJustify);
        label.SetHoverColor(clSilver);
        QFont hoverFont("DejaVu Sans Mono");
        hoverFont.setPixelSize(11);
        label.SetHoverFont(hoverFont);
        label.SetHoverFontColor(clMaroon);
        label.SetHoverLayout(tlCenter);
        // This snapshot is the reference that leaving must return to exactly.
        const Look before = LookOf(label);

        Enter(label);
        const Look hover = LookOf(label);
        EXPECT_EQ(hover.Caption, "Survol");
        EXPECT_EQ(hover.Alignment, taRightJustify);
        // taRightJustify with tlCenter must map to AlignRight | AlignVCenter.
        EXPECT_EQ(hover.QtAlignment, Qt::AlignRight | Qt::AlignVCenter);
        EXPECT_EQ(hover.Color, clSilver);
        EXPECT_EQ(hover.Font, hoverFont);
        EXPECT_EQ(hover.FontColor, clMaroon);
        EXPECT_EQ(hover.Layout, tlCenter);
        // The palette must follow the hover text colour too, maroon being (128, 0, 0), not only
        // the getters.
        EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(128, 0, 0));

        Leave(label);
        EXPECT_FALSE(label.Hovered());
        EXPECT_EQ(LookOf(label), before) << (ownSettings ? "owner's settings" : "constructor's settings");
        // After leaving, the palette's text and window colours must also go back to the saved
        // values.
        EXPECT_EQ(label.palette().color(QPalette::WindowText), ToQColor(before.FontColor));
        EXPECT_EQ(label.palette().color(QPalette::Window), ToQColor(before.Color));
    }
}

TEST_F(TkLinkLabelTest, OwnerValuesSetDuringHoverAreLostAndHoverValuesWaitForTheNextEntry)
{
    SetOwnersLook();
    const Look before = LookOf(label);
    Enter(label);
    const Look hover = LookOf(label);

    // Hover setters called while hovered must not change the look on show; they take effect at the
    // next entry.
    label.SetHoverCaption("Nouveau survol");
    label.SetHoverColor(clAqua);
    label.SetHoverAlignment(taCenter);
    label.SetHoverLayout(tlBottom);
    label.SetHoverFontColor(clPurple);
    EXPECT_EQ(LookOf(label), hover) << "hover values written under the pointer wait for the next entry";

    // Owner setters called while hovered are discarded, because leaving puts back the snapshot
    // taken on entry.
    label.SetCaption("Changé pendant le survol");
    label.SetColor(clWhite);
    label.SetAlignment(taRightJustify);
    label.SetLayout(tlCenter);
    label.SetFontColor(clBlack);
    Leave(label);
    EXPECT_EQ(LookOf(label), before);

    Enter(label);
    EXPECT_EQ(label.Caption(), "Nouveau survol");
    EXPECT_EQ(label.Color(), clAqua);
    // taCenter with tlBottom gives AlignHCenter | AlignBottom.
    EXPECT_EQ(label.alignment(), Qt::AlignHCenter | Qt::AlignBottom);
    EXPECT_EQ(label.FontColor(), clPurple);
    Leave(label);
    EXPECT_EQ(LookOf(label), before);
}

TEST_F(TkLinkLabelTest, UnpairedEntriesAndExitsNeverLoseTheOwnersLook)
{
    SetOwnersLook();
    const Look before = LookOf(label);
    int enters = 0, leaves = 0;
    label.OnMouseEnter = [&](QObject *sender) {
        EXPECT_EQ(sender, &label);
        ++enters;
    };
    label.OnMouseLeave = [&](QObject *sender) {
        EXPECT_EQ(sender, &label);
        ++leaves;
    };
    // A leave with no entry before it must change nothing and still call OnMouseLeave.
    Leave(label);
    EXPECT_EQ(LookOf(label), before) << "an exit without an entry has nothing to put back";
    Enter(label);
    // The second entry must not save the hover look as the owner's look, or the leave below would
    // restore the hover look.
    Enter(label);
    Leave(label);
    EXPECT_EQ(LookOf(label), before) << "a repeated entry must not save the hover look";
    // The handlers run on every event, paired or not, so two of each are counted.
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(leaves, 2);
}

TEST_F(TkLinkLabelTest, AFailingEnterHandlerLeavesTheLookAloneAndIsReported)
{
    SetOwnersLook();
    const Look before = LookOf(label);
    // The handler throws before the hover look is applied. The error text reaches OnException
    // through Application, Hovered stays false and the later leave has nothing to undo.
    label.OnMouseEnter = [](QObject *) { throw EPlatformError("échec du survol"); };
    Enter(label);
    EXPECT_EQ(errors, QStringList { "échec du survol" });
    EXPECT_FALSE(label.Hovered());
    EXPECT_EQ(LookOf(label), before);
    Leave(label);
    EXPECT_EQ(LookOf(label), before);
}

TEST_F(TkLinkLabelTest, AClickRaisesOnClickThenOpensTheTrimmedUrl)
{
    QStringList log;
    browser.Log = &log;
    label.OnClick = [&](QObject *sender) {
        EXPECT_EQ(sender, &label);
        log << "click";
    };
    // Four forms of the same address, with spaces, tabs, line ends and the control characters 0x01
    // and 0x1f around it. Each must open one identical URL, after the click handler.
    for (const char *url : { "https://www.example.org/palvex", "  https://www.example.org/palvex\t\r\n",
             "\n\t https://www.example.org/palvex", "\x01https://www.example.org/palvex \x1f" }) {
        log.clear();
        browser.Opened.clear();
        label.SetUrl(url);
        ClickOn(label);
        EXPECT_EQ(log, QStringList({ "click", "open" })) << url;
        ASSERT_EQ(browser.Opened.size(), 1) << url;
        EXPECT_EQ(browser.Opened[0], QUrl("https://www.example.org/palvex"));
        EXPECT_EQ(label.Url(), url) << "the stored address keeps its blanks";
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TkLinkLabelTest, OnlyAPressAndReleaseOfTheLeftButtonOnTheLabelClick)
{
    int clicks = 0;
    label.OnClick = [&](QObject *) { ++clicks; };
    // Four non-clicks: a release outside the 300-pixel-wide label, a right-button press and
    // release, and a left release with no press before it.
    Mouse(label, QEvent::MouseButtonPress, QPoint(3, 3));
    Mouse(label, QEvent::MouseButtonRelease, QPoint(500, 3));
    Mouse(label, QEvent::MouseButtonPress, QPoint(3, 3), Qt::RightButton);
    Mouse(label, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::RightButton);
    Mouse(label, QEvent::MouseButtonRelease, QPoint(3, 3));
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(browser.Opened.isEmpty());
    ClickOn(label);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(browser.Opened.size(), 1);
}

TEST_F(TkLinkLabelTest, AFailingClickHandlerStopsTheOpening)
{
    // A throwing click handler is reported and the address is never opened.
    label.OnClick = [](QObject *) { throw EPlatformError("clic refusé"); };
    ClickOn(label);
    EXPECT_EQ(errors, QStringList { "clic refusé" });
    EXPECT_TRUE(browser.Opened.isEmpty());
}

TEST_F(TkLinkLabelTest, ACaptionIsShownAsPlainText)
{
    // Markup in a caption is shown as literal text and stored unchanged.
    label.SetCaption("<b>gras</b>");
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.Caption(), "<b>gras</b>");
}

#include "test_kLinkLabel.moc"
