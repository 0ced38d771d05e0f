#include "Dialogs.h"

#include "Application.h"

#include <QApplication>
#include <QMessageBox>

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
    QMessageBox box(icon, Application().Title().isEmpty() ? QApplication::applicationName() : Application().Title(),
                    text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
}

void ShowMessage(const QString &text) { showBox(text, QMessageBox::NoIcon); }
void ShowErrorMessage(const QString &text) { showBox(text, QMessageBox::Critical); }
void SetMessageRecorder(std::function<void(const QString &)> r) { recorder() = std::move(r); }
