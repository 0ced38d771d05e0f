#include "ConvertQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cerrno>
#include <unistd.h>

#include "FileNames.h"

bool DescriptorShortage(const QString &LaunchError)
{
    return LaunchError == SystemErrorText(EMFILE) || LaunchError == SystemErrorText(ENFILE);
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
            fFinishStop = true;
            for (TSlot &s : fRunning)
                if (!s.Run->Ended())
                    s.Run->Stop(GraceMs);
        }
        while (!stopping && next < n && int(fRunning.size()) < fJobs) {
            const int i = next++;
            auto run = std::make_unique<TDecoderRun>(fDecoder, Items[i].Input, fSwitch, Items[i].Output);
            QString error;
            const bool started = run->Start(&error);
            // Out of descriptors while others run: the item waits for one of them to end.
            if (!started && !fRunning.empty() && DescriptorShortage(error)) {
                next = i;
                break;
            }
            if (OnStart)
                OnStart(i);
            if (!started) {
                TDecoderResult failed;
                failed.LaunchFailed = true;
                failed.Reason = error;
                if (OnEnd)
                    OnEnd(i, failed);
                continue;
            }
            TSlot slot;
            slot.Index = i;
            slot.Run = std::move(run);
            fRunning.push_back(std::move(slot));
            // A handler called above may have asked for the stop.
            if (fStopAsked)
                break;
        }
        if (fRunning.empty() && (stopping || fStopAsked || next >= n))
            break;
        if (fRunning.empty())
            continue;
        // Blocks until some descriptor or timer has something: an end, a stop request, a kill deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        for (size_t k = 0; k < fRunning.size();) {
            if (!Advance(fRunning[k])) {
                ++k;
                continue;
            }
            TSlot slot = std::move(fRunning[k]);
            fRunning.erase(fRunning.begin() + qsizetype(k));
            if (OnEnd)
                OnEnd(slot.Index, slot.Result);
        }
    }
    return !fStopAsked;
}

bool TConvertQueue::Advance(TSlot &Slot)
{
    if (!Slot.Finishing) {
        if (!Slot.Run->Ended())
            return false;
        Slot.Result = Slot.Run->Conclude();
        if (!Slot.Result.Converted || !Finish)
            return true;
        Slot.Finished = std::make_shared<TFinishResult>();
        Slot.Finishing = std::make_unique<TBackgroundWork>(
            [this, finished = Slot.Finished, index = Slot.Index, output = Slot.Run->Output()] {
                *finished = Finish(index, output, fFinishStop);
            });
        return false;
    }
    if (!Slot.Finishing->Done())
        return false;
    Slot.Finishing.reset();
    const TFinishResult &finished = *Slot.Finished;
    if (!finished.Failure.isEmpty()) {
        Slot.Result.Converted = false;
        Slot.Result.Interrupted = finished.Stopped;
        Slot.Result.Reason = finished.Failure;
        // Nothing partial stays under the output's name.
        ::unlink(EncodeFileName(Slot.Run->Output()).constData());
    }
    Slot.Result.Warning = finished.Warning;
    return true;
}
