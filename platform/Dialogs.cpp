#include "Dialogs.h"

#include "Application.h"
#include "Wait.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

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
    QPointer<QMessageBox> box = new QMessageBox(icon, caption, text, QMessageBox::Ok, owner);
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

QString CutForMessage(const QString &text, int limit)
{
    if (limit < 1 || text.size() <= limit)
        return text;
    qsizetype keep = limit - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}
