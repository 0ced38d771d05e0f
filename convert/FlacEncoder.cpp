/*
 * Encodes a WAV into FLAC with libFLAC's stream encoder, which writes through callbacks to a
 * descriptor the caller keeps. encode reads the WAV header through TWavReader, sets the encoder up
 * from that format and the settings, then feeds it blocks of interleaved samples until the reader
 * ends or Stop turns true. The three public overloads all lead to encode: the path overload opens
 * both files, the level overload builds the settings, and the settings overload makes sure a
 * reason can always be written. The seek and tell callbacks let libFLAC go back to the start when
 * it finishes, to complete the stream header.
 */
#include "FlacEncoder.h"

#include "FileNames.h"
#include "Process.h"
#include "WavReader.h"

#include <QCoreApplication>

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// libFLAC writes through these to the descriptor, which stays ours.
FLAC__StreamEncoderWriteStatus writeOut(
    const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t, void *data)
{
    // Loops until every byte is out, because write may take fewer bytes than asked. EINTR retries,
    // while a zero or failed write is fatal and stops the encoder.
    const int fd = *static_cast<int *>(data);
    while (bytes > 0) {
        const ssize_t w = ::write(fd, buffer, bytes);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        buffer += w;
        bytes -= size_t(w);
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seekOut(const FLAC__StreamEncoder *, FLAC__uint64 offset, void *data)
{
    return ::lseek(*static_cast<int *>(data), off_t(offset), SEEK_SET) < 0
        ? FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR
        : FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tellOut(const FLAC__StreamEncoder *, FLAC__uint64 *offset, void *data)
{
    const off_t at = ::lseek(*static_cast<int *>(data), 0, SEEK_CUR);
    if (at < 0)
        return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
    *offset = FLAC__uint64(at);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// Closes its descriptor when it goes out of scope, so each early return in the path overload
// leaves nothing open.
struct TFd {
    int fd = -1;
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct TEncoderDeleter {
    void operator()(FLAC__StreamEncoder *e) const { FLAC__stream_encoder_delete(e); }
};
struct TMetadataDeleter {
    void operator()(FLAC__StreamMetadata *m) const { FLAC__metadata_object_delete(m); }
};

bool encode(int in, int out, const TEncodeSettings &settings, const std::atomic<bool> *stop, QString *Reason)
{
    TWavReader wav(in);
    if (!wav.Open(Reason))
        return false;
    const TWavFormat &f = wav.Format();
    if (f.SampleRate > FLAC__MAX_SAMPLE_RATE || f.Bits < FLAC__MIN_BITS_PER_SAMPLE) {
        *Reason = QCoreApplication::translate("Convert", "WAV illisible (%1)")
                      .arg(QCoreApplication::translate("Convert", "fréquence d'échantillonnage"));
        return false;
    }
    std::unique_ptr<FLAC__StreamEncoder, TEncoderDeleter> enc(FLAC__stream_encoder_new());
    if (!enc) {
        *Reason = SystemErrorText(ENOMEM);
        return false;
    }
    FLAC__stream_encoder_set_channels(enc.get(), f.Channels);
    FLAC__stream_encoder_set_bits_per_sample(enc.get(), f.Bits);
    FLAC__stream_encoder_set_sample_rate(enc.get(), f.SampleRate);
    // The level is clamped to libFLAC's range: 12 becomes 8, and -1 becomes 0.
    FLAC__stream_encoder_set_compression_level(enc.get(), unsigned(qBound(0, settings.FlacLevel, 8)));
    // Gives libFLAC the frame count up front, so the header can carry the total from the start.
    FLAC__stream_encoder_set_total_samples_estimate(enc.get(), f.Frames());
    // Each block is decoded back and compared with what went in.
    FLAC__stream_encoder_set_verify(enc.get(), settings.FlacVerify);
    // Room for the tags, so that writing them later rewrites no audio.
    std::unique_ptr<FLAC__StreamMetadata, TMetadataDeleter> padding(
        FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING));
    // The metadata array is passed to the encoder before init. When the padding object could not
    // be made, the encoder still runs, only without the reserved 4096 bytes.
    FLAC__StreamMetadata *blocks[1] = { padding.get() };
    if (padding) {
        padding->length = 4096;
        FLAC__stream_encoder_set_metadata(enc.get(), blocks, 1);
    }
    // Its address is the client data that all three callbacks read, so it must stay alive until
    // finish below has returned.
    int fd = out;
    const FLAC__StreamEncoderInitStatus init
        = FLAC__stream_encoder_init_stream(enc.get(), writeOut, seekOut, tellOut, nullptr, &fd);
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        *Reason = QCoreApplication::translate("Convert", "encodage FLAC impossible (%1)")
                      .arg(QLatin1String(FLAC__StreamEncoderInitStatusString[init]));
        return false;
    }

    constexpr quint64 kBlock = 8192; // frames per read
    // Each call hands over n frames of interleaved samples; process_interleaved counts in frames,
    // not samples.
    bool ok = wav.ReadBlocks(kBlock, stop, Reason, [&](const std::vector<int32_t> &samples, qint64 n) {
        return FLAC__stream_encoder_process_interleaved(enc.get(), samples.data(), unsigned(n)) != 0;
    });
    // Read before finish, which can change the state, so a verify failure met while processing is
    // still known afterwards.
    const FLAC__StreamEncoderState state = FLAC__stream_encoder_get_state(enc.get());
    const bool finished = FLAC__stream_encoder_finish(enc.get());
    // Finish can fail even when every block went through, for example on the last write or on the
    // seek back to the header.
    if (ok && !finished)
        ok = false;
    // Only when neither the reader nor a stop has given a reason already. The state from before
    // finish is used unless it was OK; in that case the state after finish tells what finish ran
    // into.
    if (!ok && Reason->isEmpty()) {
        const FLAC__StreamEncoderState now
            = state == FLAC__STREAM_ENCODER_OK ? FLAC__stream_encoder_get_state(enc.get()) : state;
        if (now == FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA
            || now == FLAC__STREAM_ENCODER_VERIFY_DECODER_ERROR)
            *Reason = QCoreApplication::translate(
                "Convert", "vérification FLAC échouée : le FLAC décodé diffère du WAV");
        else
            *Reason = QCoreApplication::translate("Convert", "encodage FLAC impossible (%1)")
                          .arg(QLatin1String(FLAC__StreamEncoderStateString[now]));
    }
    return ok;
}

} // namespace

bool EncodeWavToFlac(
    int WavFd, int FlacFd, const TEncodeSettings &Settings, const std::atomic<bool> *Stop, QString *Reason)
{
    // A null Reason is replaced by a local, so encode can always write one. It is cleared so that
    // the isEmpty test in encode only sees reasons set during this run.
    QString local;
    QString &reason = Reason ? *Reason : local;
    reason.clear();
    return encode(WavFd, FlacFd, Settings, Stop, &reason);
}

bool EncodeWavToFlac(int WavFd, int FlacFd, int Level, const std::atomic<bool> *Stop, QString *Reason)
{
    TEncodeSettings settings;
    settings.FlacLevel = Level;
    return EncodeWavToFlac(WavFd, FlacFd, settings, Stop, Reason);
}

bool EncodeWavToFlac(
    const QString &Wav, const QString &Flac, int Level, const std::atomic<bool> *Stop, QString *Reason)
{
    QString local;
    QString &reason = Reason ? *Reason : local;
    reason.clear();
    TFd in;
    in.fd = ::open(EncodeFileName(Wav).constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) {
        reason = SystemErrorText(errno);
        return false;
    }
    const QByteArray outPath = EncodeFileName(Flac);
    TFd out;
    // With O_CREAT and O_EXCL an existing name, a symbolic link included, is refused, so no file
    // that was there before is written.
    out.fd = ::open(outPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out.fd < 0) {
        reason = SystemErrorText(errno);
        return false;
    }
    const bool ok = EncodeWavToFlac(in.fd, out.fd, Level, Stop, &reason);
    // Only the file this call created is removed; the TFd members then close both descriptors.
    if (!ok)
        ::unlink(outPath.constData());
    return ok;
}
