#pragma once
// A secondary window shown modally: ShowModal returns once the window has closed, and Close while it is
// shown modally only sets the modal result, the modal loop then doing the closing.
#include "PlatformTypes.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QPushButton;
class TkGradient;

constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

class TModalForm : public QWidget
{
    Q_OBJECT
public:
    explicit TModalForm(QWidget *owner);
    ~TModalForm() override;

    int ModalResult() const { return fModalResult; }
    void SetModalResult(int value) { fModalResult = value; }

    // Shows the window over all others of the program and returns its modal result once it is hidden.
    int ShowModal();
    // Closes the window: at once when shown normally, through the modal loop when shown modally.
    void Close();
    bool Modal() const { return fModal; }

protected:
    // The parts both secondary windows have: a gradient over the whole client area, and the OK button
    // (40 × 25, pressed by Enter when it has the focus) whose click runs under the general error handler.
    TkGradient *AddGradient(TColor begin, TColor end);
    QPushButton *AddOkButton(int left, int top, std::function<void()> onClick);

    // Runs on every closing, whatever caused it; the window is then hidden.
    virtual void FormClose() { }
    void closeEvent(QCloseEvent *event) override;
    // Keys the focused control left: a button's accelerator letter without Alt presses it, as the
    // platform's windows do; Escape presses OK.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *fOk = nullptr;
    int fModalResult = mrNone;
    bool fModal = false;
};

// Creates a new window of the class, keeps it in current while it is shown modally and destroys it once
// it is closed. Owned by its owner as well, it may vanish with it while shown; then there is nothing to
// delete.
template <class Form> void ShowModalForm(QWidget *owner, Form *&current)
{
    QPointer<Form> form = new Form(owner);
    current = form;
    form->ShowModal();
    current = nullptr;
    delete form.data();
}
