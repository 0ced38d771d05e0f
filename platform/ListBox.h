#pragma once
// The list box with the platform's click event: OnClick runs after every mouse click on the list and
// after every key that moves the current item or changes the selection, also when a click leaves the
// selection as it was (Qt's selection signals alone say nothing then), and after a row is selected or
// unselected by assistive technology. Changes made by the program raise nothing.
#include <QListWidget>
#include <functional>

class TListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TListBox(QWidget *parent = nullptr);

    // Runs under the general error handler.
    std::function<void(QObject *sender)> OnClick;
    // A selection made by assistive technology on a row: raises OnClick as the user's click would.
    void AssistiveClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void click();
    bool fChanged = false;
    bool fPressedOnItem = false;
};
