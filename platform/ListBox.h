#pragma once
// The list box with the platform's click event: OnClick runs after every mouse click on the list and
// after every key that moves the current item or changes the selection, also when a click leaves the
// selection as it was (Qt's selection signals alone say nothing then). Changes made by the program
// raise nothing.
#include <QListWidget>
#include <functional>

class TListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TListBox(QWidget *parent = nullptr);

    // Runs under the general error handler.
    std::function<void(QObject *sender)> OnClick;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void click();
    bool fChanged = false;
    bool fPressedOnItem = false;
};
