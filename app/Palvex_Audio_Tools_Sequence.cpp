#include "Palvex_Audio_Tools_Sequence.h"

#include "AppIcon.h"
#include "Application.h"
#include "Splash.h"
#include "kAccessible.h"
#include "kAudio.h"

#include <QCoreApplication>
#include <memory>

int StartUpAndRun(const QStringList &Paths)
{
    Application().Initialize();
    InstallAccessibility();
    SetApplicationIcon();
    // Released by the application object when its loop starts.
    auto *frmSp = new TfrmSp;
    frmSp->show();
    // Painted now, before the slow steps; user input stays queued until the splash waits.
    frmSp->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Application().SetTitle(QStringLiteral("Palvex Audio Tools"));
    auto frmA = std::make_unique<TfrmA>(Paths);
    Application().CreateForm(frmA.get());
    frmSp->close();
    Application().Release(frmSp);
    return Application().Run();
}
