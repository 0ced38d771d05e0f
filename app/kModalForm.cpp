#include "kModalForm.h"

#include "Application.h"
#include "Forms.h"
#include "kGradient.h"
#include "Wait.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>

TModalForm::TModalForm(QWidget *owner)
    : QWidget(owner)
{
    // A tool window whose frame has no caption-bar buttons; the owner only places it above itself.
    SetToolWindowFrame(this);
}

TModalForm::~TModalForm() = default;

TkGradient *TModalForm::AddGradient(TColor begin, TColor end)
{
    auto *gradient = new TkGradient(this);
    gradient->setObjectName(QStringLiteral("kGradient1"));
    gradient->setGeometry(rect());
    gradient->SetColorBegin(begin);
    gradient->SetColorEnd(end);
    return gradient;
}

QPushButton *TModalForm::AddOkButton(int left, int top, std::function<void()> onClick)
{
    auto *ok = new QPushButton(tr("&OK"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setGeometry(left, top, 40, 25);
    // Enter presses the focused button, as Space does.
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, [onClick = std::move(onClick)] { Guarded(onClick); });
    fOk = ok;
    return ok;
}

int TModalForm::ShowModal()
{
    QPointer<TModalForm> self(this);
    fModalResult = mrNone;
    fModal = true;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // A window destroyed under the loop (its owner went away) ends it as cancelled.
    ProcessMessagesUntil([&] { return !self || fModalResult != mrNone || !isVisible(); });
    if (!self)
        return mrCancel;
    if (isVisible())
        close();
    fModal = false;
    setWindowModality(Qt::NonModal);
    if (fModalResult == mrNone)
        fModalResult = mrCancel;
    // The keyboard goes back to the window that opened this one, also where no window manager does it.
    if (QWidget *owner = parentWidget(); owner && owner->window()->isVisible())
        owner->window()->activateWindow();
    return fModalResult;
}

void TModalForm::Close()
{
    if (fModal)
        fModalResult = mrCancel;
    else
        close();
}

void TModalForm::closeEvent(QCloseEvent *event)
{
    Guarded([this] { FormClose(); });
    // The window is only hidden; its owner destroys it.
    event->accept();
}

void TModalForm::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods == Qt::NoModifier) {
        if (event->key() == Qt::Key_Escape && fOk && fOk->isEnabled()) {
            fOk->click();
            return;
        }
        for (QPushButton *button : findChildren<QPushButton *>()) {
            if (!button->isVisible() || !button->isEnabled())
                continue;
            const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
            if (!mnemonic.isEmpty() && mnemonic[0].key() == Qt::Key(event->key())) {
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}
