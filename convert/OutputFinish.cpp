#include "OutputFinish.h"

#include "EncodeFunctions.h"
#include "FileNames.h"
#include "Process.h"
#include "TempOutput.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The decoder's WAV becomes the encoded file under the same name; on failure it stays as it was.
bool encodeInPlace(const QByteArray &path, const TFinishRequest &request, const TTagFields *tags,
    const std::atomic<bool> *stop, QString *reason)
{
    const int in = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        *reason = SystemErrorText(errno);
        return false;
    }
    // A name of the pattern of an unfinished output, so that a crash leaves nothing a later run keeps; the
    // mode the decoder's WAV got, like any other output.
    struct stat wav {
    };
    QByteArray temp;
    TRunHold hold; // until the FLAC has been renamed or removed
    const int out = ::fstat(in, &wav) == 0
        ? TTempOutput::CreateBeside(path, wav.st_mode, &temp, &hold, OutputFormat(request.Kind).Ext)
        : -1;
    if (out < 0) {
        *reason = SystemErrorText(errno);
        ::close(in);
        return false;
    }
    bool ok = EncodeWav(in, out, request.Kind, request.Settings, tags, stop, reason);
    ::close(in);
    if (::close(out) != 0 && ok) {
        *reason = SystemErrorText(errno);
        ok = false;
    }
    if (ok && ::rename(temp.constData(), path.constData()) != 0) {
        *reason = SystemErrorText(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

} // namespace

bool EncodeWav(int WavFd, int OutFd, TOutputKind Kind, const TEncodeSettings &Settings,
    const TTagFields *Tags, const std::atomic<bool> *Stop, QString *Reason)
{
    const TEncodeFunctions *functions = EncodeFunctions(Reason);
    return functions && functions->EncodeWav(WavFd, OutFd, Kind, Settings, Tags, Stop, Reason);
}

TFinishResult FinishOutput(const QString &Path, const TFinishRequest &Request, const std::atomic<bool> *Stop)
{
    TFinishResult result;
    // Opus takes its tags while it is written: no second pass over the file.
    const bool tagsInStream = Request.Encode && Request.Kind == TOutputKind::Opus;
    if (Request.Encode) {
        QString reason;
        const TTagFields fields = TagFieldsFor(Request.Resource);
        if (!encodeInPlace(EncodeFileName(Path), Request, Request.Tags ? &fields : nullptr, Stop, &reason)) {
            result.Stopped = Stop && Stop->load();
            result.Failure = result.Stopped ? QCoreApplication::translate("Convert", "interrompu") : reason;
            return result;
        }
    }
    if (Request.Tags && !tagsInStream) {
        QString reason;
        bool damaged = false;
        const TEncodeFunctions *functions = EncodeFunctions(&reason);
        if (!functions
            || !functions->WriteOutputTags(Path, Request.Kind, TagFieldsFor(Request.Resource), &reason,
                Request.Private ? TTagWrite::InPlace : TTagWrite::Beside, &damaged)) {
            if (damaged)
                result.Failure = reason;
            else
                result.Warning = QCoreApplication::translate("Convert", "tags non écrits (%1)").arg(reason);
        }
    }
    return result;
}

TBackgroundWork::TBackgroundWork(std::function<void()> Work)
{
    QCoreApplication *app = QCoreApplication::instance();
    fThread = std::thread([this, app, work = std::move(Work)] {
        work();
        fDone.store(true, std::memory_order_release);
        // Wakes the waiting event loop, which then finds Done().
        if (app)
            QMetaObject::invokeMethod(
                app, [] {}, Qt::QueuedConnection);
    });
}

TBackgroundWork::~TBackgroundWork()
{
    if (fThread.joinable())
        fThread.join();
}
