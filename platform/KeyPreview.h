#pragma once
// Keyboard preview: a window's key handler sees every key pressed in that window before the focused
// control does. A handler that sets the key to 0 keeps it from the control.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class TKeyPreview : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(int &key, Qt::KeyboardModifiers shift)>;
    TKeyPreview(QWidget *form, Handler handler);
    ~TKeyPreview() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> fForm;
    Handler fHandler;
    const QEvent *fLast = nullptr;
    QPointer<QWidget> fLastReceiver;
    int fLastKey = 0;
    quint64 fLastTime = 0;
};
