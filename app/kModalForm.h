#pragma once
// A secondary window shown modally: ShowModal returns once the window has closed, and Close while it is
// shown modally only sets the modal result, the modal loop then doing the closing.
#include <QWidget>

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
    // Runs on every closing, whatever caused it; the window is then hidden.
    virtual void FormClose() { }
    void closeEvent(QCloseEvent *event) override;

private:
    int fModalResult = mrNone;
    bool fModal = false;
};
