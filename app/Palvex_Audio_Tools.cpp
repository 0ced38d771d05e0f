// Program entry: the fixed start-up sequence, then the message loop.
#include "Application.h"
#include "Splash.h"
#include "kAudio.h"

#include <QApplication>
#include <memory>

int main(int argc, char *argv[])
{
    // Debian's ffmpeg media backend crashes when there is no audio device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);

    Application().Initialize();
    // Released by the application object when its loop starts.
    auto *frmSp = new TfrmSp;
    frmSp->show();
    // Painted now, before the slow steps; user input stays queued until the splash waits.
    frmSp->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Application().SetTitle(QStringLiteral("Palvex Audio Tools"));
    auto frmA = std::make_unique<TfrmA>();
    Application().CreateForm(frmA.get());
    frmSp->close();
    Application().Release(frmSp);
    return Application().Run();
}
