#include "Dialogs.h"

#include "Application.h"
#include "Wait.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTextLayout>

namespace {
std::function<void(const QString &)> &recorder()
{
    static std::function<void(const QString &)> r;
    return r;
}

// A text too tall for the screen (a long list of names) scrolls in the box, so the box and its OK button
// stay within the screen's height, as its width already does.
void fitHeight(QMessageBox *box, const QString &text, const QScreen *screen)
{
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *buttons = box->findChild<QDialogButtonBox *>();
    if (!label || !buttons || !box->layout() || !screen)
        return;
    // Every line laid out at the reading width, so the label's height is known before the box is shown.
    const int width = MessageTextWidth(screen);
    const QString lines = WrapToWidth(text, box->font(), width);
    const QFontMetrics metrics(box->font());
    const int textHeight = int(lines.count(QLatin1Char('\n')) + 1) * metrics.lineSpacing();
    // Beside the text: the box's margins and spacing, its buttons, and the window frame's title bar.
    constexpr int kFrame = 48;
    const QMargins margins = box->layout()->contentsMargins();
    const int spacing = qMax(box->layout()->spacing(), 0)
        + box->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    const int room = screen->availableGeometry().height() - margins.top() - margins.bottom() - spacing
        - buttons->sizeHint().height() - kFrame;
    if (textHeight <= room)
        return;
    box->setText(lines);
    auto *scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("MessageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Window);
    delete box->layout()->replaceWidget(label, scroll);
    scroll->setWidget(label);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    scroll->setFixedSize(label->sizeHint().width() + bar, qMax(room, 3 * metrics.lineSpacing()));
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
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    box->setText(WrapForMessage(text, box->font(), MessageTextWidth(screen)));
    fitHeight(box, text, screen);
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

void ShowMessage(const QString &text) { showBox(text, QMessageBox::NoIcon); }
void ShowErrorMessage(const QString &text) { showBox(text, QMessageBox::Critical); }
void SetMessageRecorder(std::function<void(const QString &)> r) { recorder() = std::move(r); }

int MessageTextWidth(const QScreen *screen)
{
    // Room for the icon, the margins and the frame beside the text; narrower than the width at which
    // the box word-wraps by itself, so a piece cut here is not wrapped a second time.
    constexpr int kChrome = 160;
    constexpr int kReading = 360;
    const int available = screen ? screen->availableGeometry().width() : kReading + kChrome;
    return qBound(80, available - kChrome, kReading);
}

QString WrapForMessage(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    QString out;
    out.reserve(text.size());
    qsizetype wordStart = 0;
    auto flushWord = [&](qsizetype end) {
        const QString word = text.mid(wordStart, end - wordStart);
        if (metrics.horizontalAdvance(word) <= width) {
            out += word;
            return;
        }
        // A word wider than the box (a path, a decoder's endless line) is broken where it must be;
        // between words the box wraps by itself.
        QTextLayout layout(word, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine())
            piece.setLineWidth(width);
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            if (i > 0)
                out += QLatin1Char('\n');
            out += word.mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength());
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\n')) {
            flushWord(i);
            out += c;
            wordStart = i + 1;
        }
    }
    flushWord(text.size());
    return out;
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

