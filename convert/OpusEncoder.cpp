/*
 * Encodes a WAV into Ogg Opus through libopusenc, which writes through writeOut to a descriptor
 * the caller keeps; the close callback leaves it open. The comments are filled with the tags
 * before the encoder is made, since it takes them at creation for the stream's header. Samples are
 * read in blocks, scaled to floats and written; the drain at the end flushes the last packets. A
 * failed write is kept in TSink, so the reason can give the system's error rather than only
 * libopusenc's code.
 */
#include "OpusEncoder.h"

#include "Process.h"
#include "WavReader.h"

#include <QCoreApplication>

#include <opus/opusenc.h>

#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

// Error holds the errno of the failed write; libopusenc itself only learns that the callback
// returned nonzero.
struct TSink {
    int Fd = -1;
    int Error = 0;
};

int writeOut(void *user, const unsigned char *data, opus_int32 size)
{
    auto *sink = static_cast<TSink *>(user);
    while (size > 0) {
        const ssize_t w = ::write(sink->Fd, data, size_t(size));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0) {
            sink->Error = errno;
            // A nonzero return tells libopusenc that the write failed.
            return 1;
        }
        data += w;
        size -= opus_int32(w);
    }
    return 0;
}

// The descriptor is the caller's.
int closeNothing(void *)
{
    return 0;
}

struct TCommentsDeleter {
    void operator()(OggOpusComments *c) const { ope_comments_destroy(c); }
};
struct TEncoderDeleter {
    void operator()(OggOpusEnc *e) const { ope_encoder_destroy(e); }
};

QString opusFailure(int code)
{
    return QCoreApplication::translate("Convert", "encodage Opus impossible (%1)")
        .arg(QString::fromUtf8(ope_strerror(code)));
}

} // namespace

bool EncodeWavToOpus(int WavFd, int OpusFd, const TEncodeSettings &Settings, const TTagFields *Tags,
    const std::atomic<bool> *Stop, QString *Reason)
{
    QString local;
    QString &reason = Reason ? *Reason : local;
    reason.clear();
    TWavReader wav(WavFd);
    if (!wav.Open(&reason))
        return false;
    const TWavFormat &f = wav.Format();
    std::unique_ptr<OggOpusComments, TCommentsDeleter> comments(ope_comments_create());
    if (!comments) {
        reason = SystemErrorText(ENOMEM);
        return false;
    }
    if (Tags) {
        ope_comments_add(comments.get(), "TITLE", Tags->Title.toUtf8().constData());
        ope_comments_add(comments.get(), "ENCODER", Tags->Encoder.toUtf8().constData());
        ope_comments_add(comments.get(), "PALVEX_SOURCE", Tags->Source.toUtf8().constData());
    }
    TSink sink { OpusFd, 0 };
    const OpusEncCallbacks callbacks { writeOut, closeNothing };
    int error = OPE_OK;
    // Mapping family 1 for more than two channels and family 0 for mono or stereo, the only counts
    // family 0 takes.
    std::unique_ptr<OggOpusEnc, TEncoderDeleter> enc(ope_encoder_create_callbacks(&callbacks, &sink,
        comments.get(), opus_int32(f.SampleRate), int(f.Channels), f.Channels > 2 ? 1 : 0, &error));
    if (!enc) {
        reason = opusFailure(error);
        return false;
    }
    // The bit rate is clamped to the program's bounds, then given in bit/s: 128 kbit/s becomes
    // 128000.
    const int kbits = qBound(kMinOpusBitrate, Settings.OpusBitrate, kMaxOpusBitrate);
    ope_encoder_ctl(enc.get(), OPUS_SET_BITRATE(kbits * 1000));

    constexpr int kBlock = 8192; // frames per read
    std::vector<float> pcm;
    // Maps the full signed range of Bits onto -1 to 1: with 16 bits the scale is 1/32768, so
    // -32768 becomes -1.0.
    const float scale = 1.0f / float(1u << (f.Bits - 1));
    const bool read
        = wav.ReadBlocks(kBlock, Stop, &reason, [&](const std::vector<int32_t> &samples, qint64 n) {
              pcm.resize(samples.size());
              for (size_t i = 0; i < samples.size(); ++i)
                  pcm[i] = float(samples[i]) * scale;
              // error keeps the last libopusenc code, so after the read it tells whether the
              // reader or the encoder stopped the loop.
              error = ope_encoder_write_float(enc.get(), pcm.data(), int(n));
              return error == OPE_OK;
          });
    // Stopped, or the WAV could not be read: the reason is given.
    if (!read && error == OPE_OK)
        return false;
    // The drain runs only when every block went in; an encoder error skips it.
    if (error == OPE_OK)
        error = ope_encoder_drain(enc.get());
    // A failed write takes precedence over libopusenc's code, since it is the cause of the
    // encoder's error.
    if (error != OPE_OK || sink.Error) {
        reason = sink.Error ? SystemErrorText(sink.Error) : opusFailure(error);
        return false;
    }
    return true;
}
