// CPU used during a tune's wait (process CPU s per wall s, offscreen), with the tune's four animations
// and its sound, and with all of them stilled and the sound paused. The peer is the same window with the
// same pictures and sound in a plain event loop, without the tune's wait: the wait itself should add
// nothing to it (stilled goal 0.002; the busy wait it replaces costs 1.0).
#include "AnimatedPicture.h"
#include "Application.h"
#include "BenchCommon.h"
#include "Dialogs.h"
#include "MediaPlayer.h"
#include "Splash.h"
#include "Wait.h"
#include "kAudio.h"
#include "kBlinkLabel.h"
#include "kLibAud.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace
{

constexpr int kSettleMs = 1000;
constexpr int kMeasureMs = 5000;
constexpr double kGoalStill = 0.002;

struct TFigure {
    double cpu = 0;  // CPU s per wall s
    double wall = 0; // s measured
    bool ok = false;
    // At the end of the measure the pictures moved and the sound played, or all was still and paused.
    bool asExpected = false;
};

// Two rounds of the same kind: the mean of their figures.
TFigure Mean(const TFigure &a, const TFigure &b)
{
    return {(a.cpu + b.cpu) / 2, a.wall + b.wall, a.ok && b.ok, a.asExpected && b.asExpected};
}

// Runs body, which blocks until finish is called. Once the sound really plays (optionally paused then),
// the window settles for a second and the CPU is measured over the next five, then finish ends the body.
TFigure Drive(TfrmA &w, bool paused, const std::function<void()> &body, const std::function<void()> &finish)
{
    TFigure fig;
    double cpu0 = 0;
    QElapsedTimer clock;
    QTimer poll, settle, measure, safety;
    settle.setSingleShot(true);
    measure.setSingleShot(true);
    measure.setTimerType(Qt::PreciseTimer);
    safety.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (w.MPlayer->Mode() != mpPlaying)
            return;
        poll.stop();
        if (paused)
            w.MPlayer->Button(btPause)->click(); // through the window's handler, which stills the pictures
        settle.start(kSettleMs);
    });
    QObject::connect(&settle, &QTimer::timeout, [&] {
        cpu0 = bench::cpuSeconds();
        clock.start();
        measure.start(kMeasureMs);
    });
    QObject::connect(&measure, &QTimer::timeout, [&] {
        fig.wall = double(clock.nsecsElapsed()) / 1e9;
        fig.cpu = (bench::cpuSeconds() - cpu0) / fig.wall;
        fig.ok = true;
        const bool still = !w.ImgS->Animate() && !w.ImgB->Animate() && !w.Hpg->Animate() && !w.Hpd->Animate();
        const bool moving = w.ImgS->Animate() && w.ImgB->Animate() && w.Hpg->Animate() && w.Hpd->Animate();
        const TMPModes mode = w.MPlayer->Mode();
        fig.asExpected = paused ? still && mode == mpPaused : moving && mode == mpPlaying;
        safety.stop();
        finish();
    });
    QObject::connect(&safety, &QTimer::timeout, [&] {
        std::printf("the sound never started playing\n");
        poll.stop();
        settle.stop();
        measure.stop();
        finish();
    });
    poll.start(20);
    safety.start(20000);
    body();
    return fig;
}

// What PlayTune sets up, without its wait.
void StartLikeTune(TfrmA &w)
{
    w.GrbA->setVisible(false);
    w.lblInfo->setVisible(false);
    w.MPlayer->Close();
    w.MPlayer->SetFileName(LibPath + QStringLiteral("jingle.mp3"));
    w.MPlayer->Open();
    w.MPlayer->setEnabled(true);
    w.ImgS->SetAnimationSpeed(160);
    w.ImgS->SetAnimate(true);
    w.ImgB->SetAnimationSpeed(150);
    w.ImgB->SetAnimate(true);
    w.Hpg->SetAnimate(true);
    w.Hpd->SetAnimate(true);
    w.MPlayer->Play();
    IsPlaying = true;
    for (auto *pic : {w.ImgS, w.ImgB, w.Hpg, w.Hpd})
        pic->setVisible(true);
}

TFigure Tune(TfrmA &w, bool paused)
{
    TFigure fig = Drive(w, paused, [&] { w.mnuJingleClick(); }, [] { StopAsked = true; });
    ProcessMessagesFor(300);
    return fig;
}

TFigure Peer(TfrmA &w, bool paused)
{
    QEventLoop loop;
    TFigure fig = Drive(w, paused, [&] {
        StartLikeTune(w);
        loop.exec();
    }, [&] { loop.quit(); });
    w.StopPlayback(w.ImgS, w.ImgB, w.Hpg, w.Hpd);
    ProcessMessagesFor(300);
    return fig;
}

} // namespace

int main(int argc, char **argv)
{
    bench::headless();
    QApplication app(argc, argv);
    Application().Initialize();
    bench::printMessages();
    SetExeFolder(QStringLiteral(PALVEX_STAGE_DIR));
    SetupFolders();

    bench::printBusyWaitReference();

    TfrmA w;
    w.show();
    ProcessMessagesFor(300);

    // A first round of each kind, not counted: the first pass of each animation decodes its frames (kept
    // for the later passes) and the sound backend warms up, which would weigh on whichever came first.
    Tune(w, false);
    Peer(w, false);
    // Each kind twice, in the order tune, peer, peer, tune, so that a drift of the machine's load (other
    // work on it) weighs on both sides alike.
    const TFigure tune1 = Tune(w, false);
    const TFigure peer1 = Peer(w, false);
    const TFigure peer2 = Peer(w, false);
    const TFigure tune2 = Tune(w, false);
    const TFigure tuneStill1 = Tune(w, true);
    const TFigure peerStill1 = Peer(w, true);
    const TFigure peerStill2 = Peer(w, true);
    const TFigure tuneStill2 = Tune(w, true);
    const TFigure tune = Mean(tune1, tune2), peer = Mean(peer1, peer2);
    const TFigure tuneStill = Mean(tuneStill1, tuneStill2), peerStill = Mean(peerStill1, peerStill2);

    std::printf("tune wait, two animations, loudspeakers and sound: %.4f CPU s per wall s over %.2f s"
                " (%.4f, %.4f)\n",
        tune.cpu, tune.wall, tune1.cpu, tune2.cpu);
    std::printf("pictures and sound on their own, plain event loop (peer): %.4f CPU s per wall s over %.2f s"
                " (%.4f, %.4f)\n",
        peer.cpu, peer.wall, peer1.cpu, peer2.cpu);
    std::printf("ratio tune/peer, animated: %.2f (goal 1.00 or less)\n",
        peer.cpu > 0 ? tune.cpu / peer.cpu : 0.0);
    std::printf("tune wait, all stilled and sound paused: %.4f CPU s per wall s over %.2f s"
                " (goal %.3f, ratio %.2f)\n",
        tuneStill.cpu, tuneStill.wall, kGoalStill, tuneStill.cpu / kGoalStill);
    std::printf("stilled and paused, plain event loop (peer): %.4f CPU s per wall s over %.2f s\n",
        peerStill.cpu, peerStill.wall);
    if (!tune.asExpected || !peer.asExpected)
        std::printf("note: in an animated round, not every picture moved or the sound was not playing\n");
    if (!tuneStill.asExpected || !peerStill.asExpected)
        std::printf("note: in a stilled round, a picture still moved or the sound was not paused\n");
    if (!tune.ok || !peer.ok || !tuneStill.ok || !peerStill.ok)
        std::printf("note: a measurement did not complete\n");
    SetMessageRecorder(nullptr);
    Application().OnException = nullptr;
    return 0;
}
