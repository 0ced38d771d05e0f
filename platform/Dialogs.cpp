#include "Dialogs.h"

#include "Application.h"
#include "Wait.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QtMath>

namespace
{
std::function<void(const QString &)> &recorder()
{
    static std::function<void(const QString &)> r;
    return r;
}

constexpr char16_t kWordJoiner = 0x2060;
constexpr char16_t kZeroWidthSpace = 0x200B;

bool breaksAfter(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('/');
}

// A line ends after a space or a "/" that the next line does not start with a space after.
bool lineMayEndBetween(QChar before, QChar after)
{
    return breaksAfter(before) && after != QLatin1Char(' ');
}

// The message as laid out: a line may end after a space or a "/" only, so a path breaks between its
// folders and never inside a name. Invisible marks say so to the layout (a word joiner where it would
// break otherwise, a zero-width space after a "/" where it would not); Map gives each displayed unit's
// place in the text, -1 for a mark.
struct TDisplayedText {
    QString Text;
    QList<qsizetype> Map;
};

TDisplayedText displayedText(const QString &text)
{
    TDisplayedText out;
    out.Text.reserve(text.size() * 2);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype next = lines.toNextBoundary();
    for (qsizetype i = 0; i < text.size(); ++i) {
        while (next >= 0 && next <= i)
            next = lines.toNextBoundary();
        out.Text += text.at(i);
        out.Map << i;
        const qsizetype after = i + 1;
        if (after >= text.size() || text.at(i) == QLatin1Char('\n') || text.at(after) == QLatin1Char('\n'))
            continue;
        const bool mayBreak = next == after;
        const bool shouldBreak = lineMayEndBetween(text.at(i), text.at(after));
        if (mayBreak == shouldBreak)
            continue;
        out.Text += QChar(shouldBreak ? kZeroWidthSpace : kWordJoiner);
        out.Map << -1;
    }
    out.Map << text.size();
    return out;
}

// The widest piece of the text that no line may be broken in.
int widestPiece(const QString &text, const QFontMetrics &metrics)
{
    int widest = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !breaksAfter(text.at(i)))
            continue;
        qsizetype end = i < text.size() && text.at(i) == QLatin1Char('/') ? i + 1 : i;
        widest = qMax(widest, metrics.horizontalAdvance(text.mid(start, end - start)));
        start = i + 1;
    }
    return widest;
}

// The box's text: read-only, selectable with the mouse, laid out with the marks above; what is copied
// (the clipboard, the selection a middle click pastes) and what a screen reader reads is the text itself.
class TMessageText : public QTextEdit
{
public:
    TMessageText(const QString &text, QWidget *parent)
        : QTextEdit(parent)
        , fText(text)
        , fShown(displayedText(text))
    {
        setObjectName(QStringLiteral("MessageText"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFocusPolicy(Qt::ClickFocus);
        setTabChangesFocus(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        viewport()->setAutoFillBackground(false);
        setBackgroundRole(QPalette::Window);
        // Drawn as a label's text is, on the box's own background.
        QPalette colours = palette();
        colours.setBrush(QPalette::Text, colours.windowText());
        setPalette(colours);
        document()->setDocumentMargin(0);
        setPlainText(fShown.Text);
    }

    const QString &Text() const { return fText; }

    // Lays the text out at width pixels: no taller than room, scrolling beyond it.
    void FitTo(int width, int room)
    {
        // Measured on a document of its own: the widget's lays itself out later, in the background.
        QTextDocument measure;
        measure.setDefaultFont(font());
        measure.setDocumentMargin(0);
        measure.setDefaultTextOption(document()->defaultTextOption());
        measure.setPlainText(fShown.Text);
        measure.setTextWidth(width);
        const int height = qCeil(measure.size().height());
        const bool scrolls = height > room;
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        const int bar = scrolls ? verticalScrollBar()->sizeHint().width() : 0;
        setFixedSize(width + bar, scrolls ? room : height);
    }

protected:
    QMimeData *createMimeDataFromSelection() const override
    {
        const QTextCursor cursor = textCursor();
        auto *data = new QMimeData;
        data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
        return data;
    }

private:
    QString textBetween(qsizetype from, qsizetype to) const
    {
        auto place = [this](qsizetype shown) {
            shown = qBound<qsizetype>(0, shown, fShown.Map.size() - 1);
            while (fShown.Map.at(shown) < 0)
                ++shown;
            return fShown.Map.at(shown);
        };
        const qsizetype start = place(from);
        return fText.mid(start, place(to) - start);
    }

    QString fText;
    TDisplayedText fShown;
};

// A screen reader meets the box's text as a label's: static text whose name is the text itself.
class TMessageTextAccessible : public QAccessibleWidget
{
public:
    explicit TMessageTextAccessible(TMessageText *text)
        : QAccessibleWidget(text, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<TMessageText *>(widget())->Text();
        return QAccessibleWidget::text(t);
    }
    // Its viewport and scroll bars are of no use to a listener who gets the whole text at once.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

QAccessibleInterface *messageTextFactory(const QString &, QObject *object)
{
    if (auto *text = dynamic_cast<TMessageText *>(object))
        return new TMessageTextAccessible(text);
    return nullptr;
}

// The box's own label keeps the plain text (the box gives it to a screen reader as its value); our text
// takes its place, as wide as its widest name needs up to the screen's room, and scrolls when it is taller
// than the screen, so the box and its OK button stay on the screen.
void layOutText(QMessageBox *box, const QString &text, const QScreen *screen)
{
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *buttons = box->findChild<QDialogButtonBox *>();
    if (!label || !buttons || !box->layout())
        return;
    static const bool factory = (QAccessible::installFactory(messageTextFactory), true);
    Q_UNUSED(factory);
    auto *shown = new TMessageText(text, box);
    delete box->layout()->replaceWidget(label, shown);
    label->hide();
    const QFontMetrics metrics(shown->font());
    // The widest the box makes itself (a small screen's width, else at most 1000 pixels), less the icon,
    // the margins and the frame beside the text; only a name wider than that is broken where it must be.
    constexpr int kChrome = 160;
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int boxLimit = available.width() <= 1024 ? available.width() : qMin(available.width() - 480, 1000);
    const int most = qMax(80, boxLimit - kChrome);
    int natural = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        natural = qMax(natural, metrics.horizontalAdvance(line));
    const int width
        = qMin(most, qMax(qMin(natural + 2, MessageTextWidth(screen)), widestPiece(text, metrics)));
    // Beside the text: the box's margins and spacing, its buttons, and the window frame's title bar.
    constexpr int kFrame = 48;
    const QMargins margins = box->layout()->contentsMargins();
    const int spacing
        = qMax(box->layout()->spacing(), 0) + box->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    const int room = available.height() - margins.top() - margins.bottom() - spacing
        - buttons->sizeHint().height() - kFrame;
    shown->FitTo(width, qMax(room, 3 * metrics.lineSpacing()));
}

void showBox(const QString &text, QMessageBox::Icon icon)
{
    if (auto &r = recorder()) {
        r(text);
        return;
    }
    const QString caption
        = Application().Title().isEmpty() ? QApplication::applicationName() : Application().Title();
    QPointer<QWidget> owner = QApplication::activeWindow();
    QPointer<QMessageBox> box = new QMessageBox(icon, caption, QString(), QMessageBox::Ok, owner);
    // Names inside the text are data: a "<b>" in one is shown, never taken as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    layOutText(box, text, owner ? owner->screen() : QGuiApplication::primaryScreen());
    box->setWindowModality(Qt::ApplicationModal);
    bool acknowledged = false;
    QObject::connect(box, &QDialog::finished, [&acknowledged] { acknowledged = true; });
    box->show();
    // Our own wait rather than the dialog's modal loop: a quit addressed to Qt's event loops ends those
    // at once, also ones started later, and would take the message away before anyone has read it.
    ProcessMessagesUntil([&] { return acknowledged || !box; });
    // Gone already if its owner window went first.
    delete box.data();
    // The keyboard goes back to the window the box came from, also where no window manager does it.
    if (owner && owner->isVisible())
        owner->activateWindow();
}
}

void ShowMessage(const QString &text)
{
    showBox(text, QMessageBox::NoIcon);
}
void ShowErrorMessage(const QString &text)
{
    showBox(text, QMessageBox::Critical);
}
void SetMessageRecorder(std::function<void(const QString &)> r)
{
    recorder() = std::move(r);
}

int MessageTextWidth(const QScreen *screen)
{
    // Room for the icon, the margins and the frame beside the text; narrower than the width at which
    // the box word-wraps by itself, so a piece cut here is not wrapped a second time.
    constexpr int kChrome = 160;
    constexpr int kReading = 360;
    const int available = screen ? screen->availableGeometry().width() : kReading + kChrome;
    return qBound(80, available - kChrome, kReading);
}

QString WrapToWidth(const QString &text, const QFont &font, int width)
{
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(width);
        layout.endLayout();
        if (layout.lineCount() == 0)
            lines << QString();
        // A space a line is broken at stays at its end, unseen: without the breaks, the text is whole.
        for (int i = 0; i < layout.lineCount(); ++i)
            lines << paragraph.mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength());
    }
    return lines.join(QLatin1Char('\n'));
}

int ToolTipTextWidth(const QScreen *screen)
{
    // A comfortable reading width, less on a narrow screen: room is kept for the tip's frame and for its
    // being placed beside the pointer.
    constexpr int kChrome = 40;
    constexpr int kReading = 600;
    const int available = screen ? screen->availableGeometry().width() : kReading + kChrome;
    return qBound(80, available - kChrome, kReading);
}
