/*
 * Parses a RIFF/WAVE header from the descriptor's current position, walking chunks until the data
 * chunk. It accepts only an integer-PCM fmt chunk with 1 to 8 channels, 1 to 4 bytes per sample
 * and a rate up to 1,000,000, and records that format and the frame count. Read depends on Open
 * having succeeded: it uses fFormat and fLeft and expects the descriptor to sit at the first
 * sample byte. It then turns raw little-endian frames into sign-extended int32 values of the
 * significant bits, reusing fRaw as its byte buffer between calls.
 */
#include "WavReader.h"

#include "Process.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Bounds a frame to 8 × 4 = 32 bytes.
constexpr unsigned kMaxChannels = 8;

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
        // A zero read means end of file, and the short count returned tells the caller so.
        if (r == 0)
            break;
        done += size_t(r);
    }
    return ssize_t(done);
}

} // namespace

TWavReader::TWavReader(int Fd)
    : fFd(Fd)
{
}

bool TWavReader::Open(QString *Reason)
{
    TWavFormat *f = &fFormat;
    struct stat st;
    if (::fstat(fFd, &st) != 0) {
        *Reason = SystemErrorText(errno);
        return false;
    }
    const auto bad = [&](const char *what) {
        *Reason = QCoreApplication::translate("Convert", "WAV illisible (%1)")
                      .arg(QCoreApplication::translate("Convert", what));
        return false;
    };
    // pos tracks absolute offsets so it can be compared with st_size; a descriptor that cannot
    // seek gives -1, which counts as 0.
    const off_t start = ::lseek(fFd, 0, SEEK_CUR);
    unsigned char riff[12];
    if (readFully(fFd, riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return bad(QT_TRANSLATE_NOOP("Convert", "pas d'en-tête RIFF/WAVE"));
    quint64 pos = quint64(start > 0 ? start : 0) + 12;
    bool haveFormat = false;
    for (;;) {
        unsigned char head[8];
        if (readFully(fFd, head, 8) != 8)
            return bad(QT_TRANSLATE_NOOP("Convert", "pas de bloc data"));
        pos += 8;
        const quint32 size = le32(head + 4);
        if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat)
                return bad(QT_TRANSLATE_NOOP("Convert", "bloc data avant le bloc fmt"));
            // Bytes the file really holds past the data header: st_size 1044 and pos 44 give 1000,
            // so a declared size of 5000 is cut to 1000.
            const quint64 left = quint64(st.st_size) > pos ? quint64(st.st_size) - pos : 0;
            f->DataBytes = qMin<quint64>(size, left);
            // A stream writer could not know the size: all that follows is samples.
            if (size == 0xFFFFFFFFu || (size == 0 && left > 0))
                f->DataBytes = left;
            fLeft = f->Frames();
            return true;
        }
        // Chunks are padded to an even length, so a 7-byte chunk takes 8.
        const quint64 padded = quint64(size) + (size & 1);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size < 16)
                return bad(QT_TRANSLATE_NOOP("Convert", "bloc fmt trop court"));
            unsigned char fmt[40] = {};
            // Only the 40 bytes the extensible format uses are read; the rest of the chunk is
            // skipped further down.
            const size_t want = qMin<size_t>(size, sizeof fmt);
            if (readFully(fFd, fmt, want) != ssize_t(want))
                return bad(QT_TRANSLATE_NOOP("Convert", "bloc fmt tronqué"));
            quint16 tag = le16(fmt);
            const unsigned channels = le16(fmt + 2);
            const unsigned blockAlign = le16(fmt + 12);
            unsigned bits = le16(fmt + 14);
            // In the extensible form, a nonzero valid-bits field at offset 18 replaces bits, and
            // the sub-format at offset 24 carries the real tag.
            if (tag == 0xFFFE && size >= 40) {
                if (le16(fmt + 18) != 0)
                    bits = le16(fmt + 18);
                tag = le16(fmt + 24); // the sub-format's first two bytes
            }
            if (tag != 1)
                return bad(QT_TRANSLATE_NOOP("Convert", "pas du PCM entier"));
            if (channels < 1 || channels > kMaxChannels || blockAlign % channels != 0)
                return bad(QT_TRANSLATE_NOOP("Convert", "nombre de canaux"));
            // blockAlign 6 with 2 channels gives 3 bytes per sample.
            const unsigned bytes = blockAlign / channels;
            if (bytes < 1 || bytes > 4 || bits < 4 || bits > bytes * 8)
                return bad(QT_TRANSLATE_NOOP("Convert", "taille d'échantillon"));
            f->Channels = channels;
            f->SampleRate = le32(fmt + 4);
            f->Bits = bits;
            f->Bytes = bytes;
            if (f->SampleRate < 1 || f->SampleRate > 1000000)
                return bad(QT_TRANSLATE_NOOP("Convert", "fréquence d'échantillonnage"));
            haveFormat = true;
            if (padded > want && ::lseek(fFd, off_t(padded - want), SEEK_CUR) < 0)
                return bad(QT_TRANSLATE_NOOP("Convert", "bloc fmt tronqué"));
        } else if (::lseek(fFd, off_t(padded), SEEK_CUR) < 0) {
            return bad(QT_TRANSLATE_NOOP("Convert", "bloc tronqué"));
        }
        pos += padded;
    }
}

qint64 TWavReader::Read(std::vector<int32_t> &Samples, quint64 MaxFrames, QString *Reason)
{
    const TWavFormat &f = fFormat;
    const quint64 frameBytes = quint64(f.Channels) * f.Bytes;
    const quint64 want = qMin(fLeft, MaxFrames);
    if (want == 0)
        return 0;
    // The buffer holds whole frames: 1024 stereo frames of 3 bytes each take 1024 × 6 = 6144
    // bytes.
    fRaw.resize(size_t(want * frameBytes));
    const ssize_t got = readFully(fFd, fRaw.data(), fRaw.size());
    if (got < 0) {
        *Reason = SystemErrorText(errno);
        return -1;
    }
    // A partial frame at the end of the read is dropped.
    const quint64 n = quint64(got) / frameBytes;
    // The file ended early: what it holds is all there is.
    fLeft = n < want ? 0 : fLeft - n;
    Samples.resize(size_t(n * f.Channels));
    const unsigned char *p = fRaw.data();
    int32_t *s = Samples.data();
    // 20-bit samples in 3-byte containers shift right by 4.
    const unsigned shift = f.Bytes * 8 - f.Bits;
    for (quint64 i = 0, count = n * f.Channels; i < count; ++i, p += f.Bytes) {
        switch (f.Bytes) {
        case 1:
            // 8-bit WAV samples are unsigned and centred on 128.
            s[i] = int32_t(p[0]) - 128;
            break;
        case 2:
            s[i] = int16_t(le16(p));
            break;
        case 3:
            // The three bytes go into the top 24 bits, then the signed right shift by 8 extends
            // the sign.
            s[i] = int32_t(quint32(p[0]) << 8 | quint32(p[1]) << 16 | quint32(p[2]) << 24) >> 8;
            break;
        default:
            s[i] = int32_t(le32(p));
            break;
        }
        // Samples narrower than their container are stored in its high bits.
        s[i] >>= shift;
    }
    return qint64(n);
}
