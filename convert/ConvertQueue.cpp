#include "ConvertQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cerrno>

bool DescriptorShortage(int LaunchError)
{
    return LaunchError == EMFILE || LaunchError == ENFILE;
}

TConvertQueue::TConvertQueue(const QString &Decoder, const QString &Switch, int Jobs)
    : fDecoder(Decoder)
    , fSwitch(Switch)
    , fJobs(qMax(1, Jobs))
{
}

TConvertQueue::~TConvertQueue() = default;

bool TConvertQueue::Run(const QList<TConvertItem> &Items)
{
    const int n = int(Items.size());
    int next = 0;
    bool stopping = false;
    for (;;) {
        if (fStopAsked && !stopping) {
            stopping = true;
            for (TSlot &s : fRunning)
                s.Run->Stop(GraceMs);
        }
        // A handler called in here may ask for the stop.
        while (!stopping && !fStopAsked && !fDecoderUnusable && next < n && int(fRunning.size()) < fJobs) {
            const int i = next++;
            auto run
                = std::make_unique<TDecoderRun>(fDecoder, Items[i].Input, fSwitch, Items[i].Output, true);
            run->Launch().GraceMs = GraceMs;
            if (BeforeCommit)
                run->BeforeCommit = [this, i](const QString &temp) { return BeforeCommit(i, temp); };
            QString error;
            const bool started = run->Start(&error);
            // Out of descriptors while others run: the item waits for one of them to end.
            if (!started && !fRunning.empty() && DescriptorShortage(run->StartError())) {
                next = i;
                break;
            }
            if (OnStart)
                OnStart(i);
            if (!started) {
                TDecoderResult failed;
                failed.LaunchFailed = true;
                failed.DecoderUnusable = TDecoderRun::DecoderUnusable(run->LaunchError());
                failed.Reason = error;
                // The same failure awaits every item: those running finish, no more start.
                fDecoderUnusable = fDecoderUnusable || failed.DecoderUnusable;
                if (OnEnd)
                    OnEnd(i, failed);
                continue;
            }
            fRunning.push_back({ i, std::move(run) });
        }
        if (fRunning.empty() && (stopping || fStopAsked || fDecoderUnusable || next >= n))
            break;
        if (fRunning.empty())
            continue;
        // Blocks until some descriptor or timer has something: an end, a stop request, a kill deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        for (size_t k = 0; k < fRunning.size();) {
            if (!fRunning[k].Run->Ended()) {
                ++k;
                continue;
            }
            TSlot slot = std::move(fRunning[k]);
            fRunning.erase(fRunning.begin() + qsizetype(k));
            const TDecoderResult result = slot.Run->Conclude();
            if (OnEnd)
                OnEnd(slot.Index, result);
        }
    }
    return !fStopAsked;
}
