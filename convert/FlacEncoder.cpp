#include "FlacEncoder.h"

#include "FileNames.h"
#include "Process.h"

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

quint32 le32(const unsigned char *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const unsigned char *p)
{
    return quint16(p[0] | p[1] << 8);
}

// Reads up to n bytes; fewer only at the end of the file. -1 on error.
ssize_t readFully(int fd, void *buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, static_cast<char *>(buf) + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += size_t(r);
    }
    return ssize_t(done);
}

struct TWavFormat {
    unsigned Channels = 0;
    unsigned SampleRate = 0;
    unsigned Bits = 0; // the significant bits of a sample
    unsigned Bytes = 0; // the bytes a sample takes
    quint64 DataBytes = 0;
};

// Leaves fd at the first byte of the samples.
bool readWavHeader(int fd, TWavFormat *f, QString *Reason)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *Reason = SystemErrorText(errno);
        return false;
    }
    const auto bad = [&](const char *what) {
        *Reason = QCoreApplication::translate("Convert", "WAV illisible (%1)")
                      .arg(QCoreApplication::translate("Convert", what));
        return false;
    };
    unsigned char riff[12];
    if (readFully(fd, riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return bad(QT_TRANSLATE_NOOP("Convert", "pas d'en-tête RIFF/WAVE"));
    quint64 pos = 12;
    bool haveFormat = false;
    for (;;) {
        unsigned char head[8];
        if (readFully(fd, head, 8) != 8)
            return bad(QT_TRANSLATE_NOOP("Convert", "pas de bloc data"));
        pos += 8;
        const quint32 size = le32(head + 4);
        if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat)
                return bad(QT_TRANSLATE_NOOP("Convert", "bloc data avant le bloc fmt"));
            const quint64 left = quint64(st.st_size) > pos ? quint64(st.st_size) - pos : 0;
            f->DataBytes = qMin<quint64>(size, left);
            // A stream writer could not know the size: all that follows is samples.
            if (size == 0xFFFFFFFFu || (size == 0 && left > 0))
                f->DataBytes = left;
            return true;
        }
        const quint64 padded = quint64(size) + (size & 1);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size < 16)
                return bad(QT_TRANSLATE_NOOP("Convert", "bloc fmt trop court"));
            unsigned char fmt[40] = {};
            const size_t want = qMin<size_t>(size, sizeof fmt);
            if (readFully(fd, fmt, want) != ssize_t(want))
                return bad(QT_TRANSLATE_NOOP("Convert", "bloc fmt tronqué"));
            quint16 tag = le16(fmt);
            const unsigned channels = le16(fmt + 2);
            const unsigned blockAlign = le16(fmt + 12);
            unsigned bits = le16(fmt + 14);
            if (tag == 0xFFFE && size >= 40) {
                if (le16(fmt + 18) != 0)
                    bits = le16(fmt + 18);
                tag = le16(fmt + 24); // the sub-format's first two bytes
            }
            if (tag != 1)
                return bad(QT_TRANSLATE_NOOP("Convert", "pas du PCM entier"));
            if (channels < 1 || channels > FLAC__MAX_CHANNELS || blockAlign % channels != 0)
                return bad(QT_TRANSLATE_NOOP("Convert", "nombre de canaux"));
            const unsigned bytes = blockAlign / channels;
            if (bytes < 1 || bytes > 4 || bits < FLAC__MIN_BITS_PER_SAMPLE || bits > bytes * 8)
                return bad(QT_TRANSLATE_NOOP("Convert", "taille d'échantillon"));
            f->Channels = channels;
            f->SampleRate = le32(fmt + 4);
            f->Bits = bits;
            f->Bytes = bytes;
            if (f->SampleRate < 1 || f->SampleRate > FLAC__MAX_SAMPLE_RATE)
                return bad(QT_TRANSLATE_NOOP("Convert", "fréquence d'échantillonnage"));
            haveFormat = true;
            if (padded > want && ::lseek(fd, off_t(padded - want), SEEK_CUR) < 0)
                return bad(QT_TRANSLATE_NOOP("Convert", "bloc fmt tronqué"));
        } else if (::lseek(fd, off_t(padded), SEEK_CUR) < 0) {
            return bad(QT_TRANSLATE_NOOP("Convert", "bloc tronqué"));
        }
        pos += padded;
    }
}

// libFLAC writes through these to the descriptor, which stays ours.
FLAC__StreamEncoderWriteStatus writeOut(
    const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t, void *data)
{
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
    return ::lseek(*static_cast<int *>(data), off_t(offset), SEEK_SET) < 0 ? FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR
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

bool encode(int in, int out, int level, const std::atomic<bool> *stop, QString *Reason)
{
    TWavFormat f;
    if (!readWavHeader(in, &f, Reason))
        return false;
    std::unique_ptr<FLAC__StreamEncoder, TEncoderDeleter> enc(FLAC__stream_encoder_new());
    if (!enc) {
        *Reason = SystemErrorText(ENOMEM);
        return false;
    }
    const quint64 frameBytes = quint64(f.Channels) * f.Bytes;
    const quint64 frames = f.DataBytes / frameBytes;
    FLAC__stream_encoder_set_channels(enc.get(), f.Channels);
    FLAC__stream_encoder_set_bits_per_sample(enc.get(), f.Bits);
    FLAC__stream_encoder_set_sample_rate(enc.get(), f.SampleRate);
    FLAC__stream_encoder_set_compression_level(enc.get(), unsigned(qBound(0, level, 8)));
    FLAC__stream_encoder_set_total_samples_estimate(enc.get(), frames);
    // Room for the tags, so that writing them later rewrites no audio.
    std::unique_ptr<FLAC__StreamMetadata, TMetadataDeleter> padding(
        FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING));
    FLAC__StreamMetadata *blocks[1] = { padding.get() };
    if (padding) {
        padding->length = 4096;
        FLAC__stream_encoder_set_metadata(enc.get(), blocks, 1);
    }
    int fd = out;
    const FLAC__StreamEncoderInitStatus init
        = FLAC__stream_encoder_init_stream(enc.get(), writeOut, seekOut, tellOut, nullptr, &fd);
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        *Reason = QCoreApplication::translate("Convert", "encodage FLAC impossible (%1)")
                      .arg(QLatin1String(FLAC__StreamEncoderInitStatusString[init]));
        return false;
    }

    constexpr quint64 kBlock = 8192; // frames per read
    std::vector<unsigned char> raw(size_t(kBlock * frameBytes));
    std::vector<FLAC__int32> samples(size_t(kBlock * f.Channels));
    const unsigned shift = f.Bytes * 8 - f.Bits;
    bool ok = true;
    for (quint64 left = frames; left > 0 && ok;) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            *Reason = QCoreApplication::translate("Convert", "interrompu");
            ok = false;
            break;
        }
        const quint64 want = qMin(left, kBlock);
        const ssize_t got = readFully(in, raw.data(), size_t(want * frameBytes));
        if (got < 0) {
            *Reason = SystemErrorText(errno);
            ok = false;
            break;
        }
        const quint64 n = quint64(got) / frameBytes;
        if (n == 0) // the file ended early: what it holds is encoded
            break;
        const unsigned char *p = raw.data();
        FLAC__int32 *s = samples.data();
        for (quint64 i = 0, count = n * f.Channels; i < count; ++i, p += f.Bytes) {
            switch (f.Bytes) {
            case 1:
                s[i] = FLAC__int32(p[0]) - 128;
                break;
            case 2:
                s[i] = FLAC__int16(le16(p));
                break;
            case 3:
                s[i] = FLAC__int32(quint32(p[0]) << 8 | quint32(p[1]) << 16 | quint32(p[2]) << 24) >> 8;
                break;
            default:
                s[i] = FLAC__int32(le32(p));
                break;
            }
            // Samples narrower than their container are stored in its high bits.
            s[i] >>= shift;
        }
        if (!FLAC__stream_encoder_process_interleaved(enc.get(), samples.data(), unsigned(n))) {
            ok = false;
            break;
        }
        left -= n;
        if (n < want)
            break;
    }
    const bool finished = FLAC__stream_encoder_finish(enc.get());
    if (ok && !finished)
        ok = false;
    if (!ok && Reason->isEmpty())
        *Reason = QCoreApplication::translate("Convert", "encodage FLAC impossible (%1)")
                      .arg(QLatin1String(
                          FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(enc.get())]));
    return ok;
}

} // namespace

bool EncodeWavToFlac(int WavFd, int FlacFd, int Level, const std::atomic<bool> *Stop, QString *Reason)
{
    QString local;
    QString &reason = Reason ? *Reason : local;
    reason.clear();
    return encode(WavFd, FlacFd, Level, Stop, &reason);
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
    out.fd = ::open(outPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out.fd < 0) {
        reason = SystemErrorText(errno);
        return false;
    }
    const bool ok = EncodeWavToFlac(in.fd, out.fd, Level, Stop, &reason);
    if (!ok)
        ::unlink(outPath.constData());
    return ok;
}
