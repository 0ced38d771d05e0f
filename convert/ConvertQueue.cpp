#include "ConvertQueue.h"

#include "FileNames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <cerrno>
#include <sys/stat.h>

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
            fFinishStop = true;
            // Every group at once, with one deadline for all: the stop takes the grace, whatever their
            // number.
            const QDeadlineTimer deadline(GraceMs, Qt::PreciseTimer);
            for (TSlot &s : fRunning)
                if (!s.Run->Ended())
                    s.Run->Stop(int(qMax<qint64>(0, deadline.remainingTime())));
        }
        // A handler called in here may ask for the stop.
        while (!stopping && !fStopAsked && !fDecoderUnusable && next < n && int(fRunning.size()) < fJobs) {
            const int i = next++;
            auto run = std::make_unique<TDecoderRun>(
                fDecoder, Items[i].Input, fSwitch, Items[i].Output, true, TempExt);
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
            TSlot slot;
            slot.Index = i;
            slot.Run = std::move(run);
            fRunning.push_back(std::move(slot));
        }
        if (fRunning.empty() && (stopping || fStopAsked || fDecoderUnusable || next >= n))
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
        if (!Finish || !Slot.Run->Verdict().Converted) {
            Slot.Result = Slot.Run->Conclude();
            return true;
        }
        Slot.Finished = std::make_shared<TFinishResult>();
        const QString written = Slot.Run->Written();
        struct stat st;
        if (FinishHereUpTo >= 0 && ::stat(EncodeFileName(written).constData(), &st) == 0
            && st.st_size <= FinishHereUpTo) {
            *Slot.Finished = Finish(Slot.Index, written, fFinishStop);
        } else {
            // The slot stays taken while its output is finished beside the event loop.
            Slot.Finishing = std::make_unique<TBackgroundWork>(
                [this, finished = Slot.Finished, index = Slot.Index, written] {
                    *finished = Finish(index, written, fFinishStop);
                });
            return false;
        }
    } else {
        if (!Slot.Finishing->Done())
            return false;
        Slot.Finishing.reset();
    }
    // What the finishing found decides whether the output is moved into place or goes.
    const std::shared_ptr<TFinishResult> finished = Slot.Finished;
    std::function<QString(const QString &)> before = std::move(Slot.Run->BeforeCommit);
    Slot.Run->BeforeCommit = [finished, before](const QString &temp) {
        if (!finished->Failure.isEmpty())
            return finished->Failure;
        return before ? before(temp) : QString();
    };
    Slot.Result = Slot.Run->Conclude();
    Slot.Result.Interrupted = Slot.Result.Interrupted || finished->Stopped;
    if (Slot.Result.Converted)
        Slot.Result.Warning = finished->Warning;
    return true;
}
