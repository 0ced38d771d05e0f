#include "Application.h"

#include "Dialogs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPalette>

TApplication &TApplication::Instance()
{
    static TApplication *instance = new TApplication; // lives for the whole run, like the original's
    return *instance;
}

void TApplication::Initialize()
{
    // Closing the last window must not end the program behind the main loop's back.
    QApplication::setQuitOnLastWindowClosed(false);
    UseGrayTextForDisabled();
}

void UseGrayTextForDisabled()
{
    // The platform's grey text (clGrayText): readable on white and on silver alike, where the style's
    // own light grey vanishes on a silver background.
    const QColor grayText(128, 128, 128);
    QPalette pal = QApplication::palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, grayText);
    QApplication::setPalette(pal);
}

void TApplication::SetTitle(const QString &title)
{
    // Not Qt's display name: the platform would append that to every window's caption.
    fTitle = title;
}

void TApplication::CreateForm(QWidget *form)
{
    if (!fMainForm)
        fMainForm = form;
}

void TApplication::Terminate()
{
    fTerminated = true;
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::Release(QWidget *form)
{
    if (!form)
        return;
    if (fRunning) {
        delete form;
        return;
    }
    fReleased.emplace_back(form);
}

void TApplication::releasePending()
{
    auto pending = std::move(fReleased);
    fReleased.clear();
    for (auto &form : pending)
        delete form.data();
}

int TApplication::Run()
{
    fRunning = true;
    releasePending();
    if (!fTerminated && fMainForm)
        Guard([this] {
            fMainForm->show();
            // The keyboard goes to the main window, also where no window manager hands it over.
            fMainForm->activateWindow();
        });
    while (!fTerminated)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    fRunning = false;
    return 0;
}

void TApplication::HandleException(const std::exception &e)
{
    const QString text = QString::fromUtf8(e.what());
    if (OnException) {
        OnException(text);
        return;
    }
    // A second error raised while the first one's box is open is not stacked on top of it.
    if (fHandling)
        return;
    fHandling = true;
    ShowErrorMessage(text);
    fHandling = false;
}

void TApplication::HandleUnknownException()
{
    HandleException(EPlatformError(QCoreApplication::translate("TApplication", "Erreur inattendue.")));
}
