#pragma once
// A job queue: runs the decoder over a list of items with up to N runs at once, reporting each item's
// start and end in the order they happen. Waiting costs nothing: the event loop blocks on the decoders'
// process descriptors. A stop request ends the running decoders (their whole groups: SIGTERM, then
// SIGKILL after the grace) and starts no more. Each decoder writes under a temporary name beside its
// output, which takes the output's place only once the run has succeeded: a run cut short by anything,
// even a kill of this program, never leaves a file under the output's name.
#include "DecoderRun.h"
#include "OutputFinish.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct TConvertItem {
    QString Input;
    QString Output;
};

// The launch failed for want of file descriptors (this process's or the system's): a later try may work.
// LaunchError: TDecoderRun::StartError().
bool DescriptorShortage(int LaunchError);

class TConvertQueue
{
public:
    // Writes: what each decoder run is asked for (Mp3 or Wav).
    TConvertQueue(const TDecoder &Decoder, TOutputKind Writes, int Jobs);
    ~TConvertQueue();

    std::function<void(int Index)> OnStart;
    std::function<void(int Index, const TDecoderResult &Result)> OnEnd;
    // After a successful verdict, on a worker thread (but see FinishHereUpTo) while the item keeps its slot:
    // makes the output what it is meant to be (encoding, tags). A failure fails the item and its output goes;
    // a warning is passed on in the result. Stop turns true when the queue is stopped.
    // Output: the decoder's finished file, under its temporary name; it is moved into place afterwards.
    std::function<TFinishResult(int Index, const QString &Output, const std::atomic<bool> &Stop)> Finish;
    // Outputs up to this many bytes are finished on the queue's own thread instead: for a small file,
    // handing it to a worker costs more than the work. Negative: always on a worker.
    qint64 FinishHereUpTo = -1;
    // The extension of the decoders' temporary names when it is not the outputs' own (".wav" for an
    // encoding).
    QString TempExt;
    // After a successful verdict, before the output is moved into place: may work on the finished file
    // at its temporary path; returns why the item fails, or an empty text to go on.
    std::function<QString(int Index, const QString &TempPath)> BeforeCommit;

    // Runs the items, serving events meanwhile, until each has ended or a stop has ended the running ones.
    // Returns false when stopped. An item whose launch fails ends at once, with LaunchFailed set; when
    // the decoder cannot run at all (DecoderUnusable), nothing more is started.
    bool Run(const QList<TConvertItem> &Items);
    // May be called from any handler that runs inside Run (a signal's notifier, a timer).
    void Stop() { fStopAsked = true; }
    bool StopAsked() const { return fStopAsked; }
    // The decoder could not be run at all: the run stopped there.
    bool DecoderUnusable() const { return fDecoderUnusable; }
    int Running() const { return int(fRunning.size()); }
    int GraceMs = 2000;

private:
    struct TSlot {
        int Index = 0;
        std::unique_ptr<TDecoderRun> Run;
        TDecoderResult Result; // the decoder's verdict, once it has one
        // Written by the worker: its own place, which stays where it is while slots move.
        std::shared_ptr<TFinishResult> Finished;
        std::unique_ptr<TBackgroundWork> Finishing;
    };
    // True when the slot's item has ended; its result is then in Result.
    bool Advance(TSlot &Slot);
    TDecoder fDecoder;
    TOutputKind fWrites;
    int fJobs;
    bool fStopAsked = false;
    std::atomic<bool> fFinishStop { false };
    bool fDecoderUnusable = false;
    std::vector<TSlot> fRunning;
};
