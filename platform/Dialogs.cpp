#include "Dialogs.h"

#include "Application.h"
#include "Wait.h"

#include <QApplication>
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
    // Room for the icon, the margins and the frame beside the text; the reading width is the one the
    // box itself starts wrapping at.
    constexpr int kChrome = 160;
    constexpr int kReading = 500;
    const int available = screen ? screen->availableGeometry().width() : kReading + kChrome;
    return qBound(80, available - kChrome, kReading);
}

QString WrapForMessage(const QString &text, const QFont &font, int width)
{
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        QTextOption option;
        // Between words where it can, inside an endless word (a path, a decoder's line) where it must.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine())
            piece.setLineWidth(width);
        layout.endLayout();
        if (layout.lineCount() <= 1) {
            out << line;
            continue;
        }
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine piece = layout.lineAt(i);
            QString part = line.mid(piece.textStart(), piece.textLength());
            while (part.size() > 1 && part.endsWith(QLatin1Char(' ')))
                part.chop(1);
            out << part;
        }
    }
    return out.join(QLatin1Char('\n'));
}

QString CutForMessage(const QString &text, int limit)
{
    if (limit < 1 || text.size() <= limit)
        return text;
    qsizetype keep = limit - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}
