#pragma once
// The application object: a request to terminate is only recorded and takes effect back in the main
// loop, so a wait running inside a handler always finishes first.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <vector>

class TApplication : public QObject
{
    Q_OBJECT
public:
    static TApplication &Instance();

    // Settings for the whole program: no quit when the last window closes, the platform's colours.
    void Initialize();
    QString Title() const { return fTitle; }
    void SetTitle(const QString &title);

    // The first window registered becomes the main window; Run shows it.
    void CreateForm(QWidget *form);
    QWidget *MainForm() const { return fMainForm; }

    void Terminate();
    bool Terminated() const { return fTerminated; }
    // Clears a pending request; for tests that run several sequences in one process.
    void ResetTermination() { fTerminated = false; }

    // Processes every pending event once, without waiting.
    void ProcessMessages();
    // Destroys the window when Run starts (or at once if Run is already going).
    void Release(QWidget *form);
    // Releases pending windows, shows the main window, serves events until termination is requested.
    int Run();

    // The general error handler: shows the error's text in a message box; ends only the failed handler.
    void HandleException(const std::exception &e);
    void HandleUnknownException();
    // Tests observe handled errors here instead of a box.
    std::function<void(const QString &)> OnException;

    // Runs one handler so that no exception can leave it and cross the event loop.
    template <class F> void Guard(F &&handler)
    {
        try {
            handler();
        } catch (const std::exception &e) {
            HandleException(e);
        } catch (...) {
            HandleUnknownException();
        }
    }

private:
    TApplication() = default;
    void releasePending();

    QString fTitle;
    QPointer<QWidget> fMainForm;
    bool fTerminated = false;
    bool fRunning = false;
    bool fHandling = false;
    std::vector<QPointer<QWidget>> fReleased;
};

inline TApplication &Application() { return TApplication::Instance(); }

// Disabled text in every window of the program takes the platform's grey text colour; part of
// Initialize.
void UseGrayTextForDisabled();

// Runs an event handler under the general error handler.
template <class F> void Guarded(F &&handler) { Application().Guard(std::forward<F>(handler)); }

// An error raised by a platform operation, with a readable message.
class EPlatformError : public std::exception
{
public:
    explicit EPlatformError(const QString &message) : fMessage(message), fUtf8(message.toUtf8()) { }
    const char *what() const noexcept override { return fUtf8.constData(); }
    QString Message() const { return fMessage; }

private:
    QString fMessage;
    QByteArray fUtf8;
};
