#pragma once
// Starting an external program: an argument list, no shell and no command-line quoting, so each
// argument reaches the program exactly. The current folder is inherited; no window is shown.
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

class TProcessLaunch
{
public:
    TProcessLaunch();
    ~TProcessLaunch();

    // Starts the program and returns once it runs. On failure returns false and puts the system's
    // text for the error in errorText.
    bool Start(const QString &program, const QStringList &arguments, QString *errorText);
    // Processes events (blocking between them, never spinning) until the program has ended.
    void WaitForEnd();
    bool Finished() const;
    int ExitCode() const;

private:
    std::unique_ptr<QProcess> fProcess;
    bool fFinished = false;
};
