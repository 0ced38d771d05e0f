#pragma once
// What happens to a decoder's good output before it counts as converted: when the format is not what the
// decoder wrote, its WAV is encoded (FLAC, MP3, Opus) and the result takes its place under the same name;
// then the tags are written. It may run on a
// worker thread (one per busy slot), so that the event loop stays free for the other decoders and a stop.
#include "OutputFormat.h"
#include "OutputTags.h"

#include <QString>
#include <atomic>
#include <functional>
#include <thread>

struct TFinishRequest {
    TOutputKind Kind = TOutputKind::Mp3; // the output's format
    bool Encode = false; // the file is the decoder's WAV, to be encoded to Kind
    bool Tags = true;
    TEncodeSettings Settings;
    QString Resource; // the resource's path: its file name goes into the tags
    // The output is a temporary file only this run sees (see TTagWrite::InPlace).
    bool Private = false;
};

struct TFinishResult {
    QString Failure; // the output cannot be made (encoding); the file at the path is then still the decoder's
    QString Warning; // the tags could not be written; the output is good as the decoder (encoder) made it
    bool Stopped = false;
};

// Encodes the WAV at WavFd into OutFd as Kind (FLAC, MP3 or Opus), Tags going into an Opus stream.
bool EncodeWav(int WavFd, int OutFd, TOutputKind Kind, const TEncodeSettings &Settings,
    const TTagFields *Tags, const std::atomic<bool> *Stop, QString *Reason);

// Path: the decoder's finished output. Stop, when given, ends an encoding early (Stopped, Failure set).
TFinishResult FinishOutput(const QString &Path, const TFinishRequest &Request, const std::atomic<bool> *Stop);

// Work on its own thread; the thread that made it learns of the end by an event it is sent, so a wait in
// its event loop wakes up at once. The destructor waits for the work.
class TBackgroundWork
{
public:
    explicit TBackgroundWork(std::function<void()> Work);
    ~TBackgroundWork();
    TBackgroundWork(const TBackgroundWork &) = delete;
    TBackgroundWork &operator=(const TBackgroundWork &) = delete;
    bool Done() const { return fDone.load(std::memory_order_acquire); }

private:
    std::atomic<bool> fDone { false };
    std::thread fThread;
};
