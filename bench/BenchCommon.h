#pragma once
// What the benchmarks share: the process's CPU time, the busy-wait reference, and a run no box can block.
#include "Application.h"
#include "Dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

namespace bench
{

// CPU seconds used by this process so far (user and system).
inline double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Headless, with the media backend the program uses; call before the application object exists.
inline void headless()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

// Message boxes and handled errors are printed instead of shown, so nothing waits for a user.
inline void printMessages()
{
    SetMessageRecorder([](const QString &text) { std::printf("message: %s\n", qPrintable(text)); });
    Application().OnException = [](const QString &text) { std::printf("error: %s\n", qPrintable(text)); };
}

// The busy wait the waits replace, over one second: the reference for CPU per wall second.
inline void printBusyWaitReference()
{
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = cpuSeconds();
    while (clock.elapsed() < 1000)
        QCoreApplication::processEvents();
    std::printf("busy wait (reference): %.3f CPU s per wall s\n", (cpuSeconds() - cpu0) / 1.0);
}

} // namespace bench
