#include "OutputTags.h"

#include "FileNames.h"
#include "Process.h"
#include "TempOutput.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace
{

TagLib::String tagString(const QString &s)
{
    return TagLib::String(s.toUtf8().toStdString(), TagLib::String::UTF8);
}

// Text frames replace any of the same kind the decoder may have written; every other frame stays.
void setTextFrame(TagLib::ID3v2::Tag *tag, const char *id, const QString &text)
{
    tag->removeFrames(id);
    auto *frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(tagString(text));
    tag->addFrame(frame);
}

void setId3Frames(TagLib::ID3v2::Tag *tag, const TTagFields &f)
{
    setTextFrame(tag, "TIT2", f.Title);
    setTextFrame(tag, "TSSE", f.Encoder);
    while (auto *old = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, "PALVEX_SOURCE"))
        tag->removeFrame(old);
    tag->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(
        "PALVEX_SOURCE", TagLib::StringList(tagString(f.Source)), TagLib::String::UTF8));
}

// The tagged file, made beside the output under the pattern of an unfinished output (see TempOutput.h, so
// that one a crash left behind goes with the other leftovers) and renamed over it only once complete. The
// run's lock in the folder is held until the file has been renamed or removed.
class TTagged
{
public:
    explicit TTagged(const QByteArray &Target)
        : fTarget(Target)
    {
    }
    ~TTagged()
    {
        if (fFd >= 0)
            ::close(fFd);
        if (!fPath.isEmpty())
            ::unlink(fPath.constData());
        fHold.Release();
    }

    // With the permissions the decoder's output got.
    bool Create(mode_t Mode, QString *Reason)
    {
        fFd = TTempOutput::CreateBeside(fTarget, Mode, &fPath, &fHold);
        return fFd >= 0 || fail(Reason, errno);
    }
    int Fd() const { return fFd; }
    const QByteArray &Path() const { return fPath; }

    bool Commit(QString *Reason)
    {
        const int closed = ::close(fFd);
        fFd = -1;
        if (closed != 0)
            return fail(Reason, errno);
        if (::rename(fPath.constData(), fTarget.constData()) != 0)
            return fail(Reason, errno);
        fPath.clear();
        return true;
    }

    static bool fail(QString *Reason, int error)
    {
        *Reason = SystemErrorText(error);
        return false;
    }

private:
    QByteArray fTarget;
    QByteArray fPath;
    int fFd = -1;
    TRunHold fHold;
};

// 0 or errno. In the kernel where it can (a shared extent on some file systems), else by reads.
int copyAll(int in, int out, off_t size)
{
    off_t left = size;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0)
            return EIO;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        char buf[65536];
        for (;;) {
            const ssize_t r = ::read(in, buf, sizeof buf);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return errno;
            if (r == 0)
                return 0;
            if (const int e = WriteAll(out, buf, size_t(r)))
                return e;
        }
    }
    return 0;
}

bool readAll(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t r = ::read(fd, data, size);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        data += r;
        size -= size_t(r);
    }
    return true;
}

bool tagMp3(TagLib::IOStream *stream, const TTagFields &f, QString *Reason)
{
    TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid() || file.firstFrameOffset() < 0) {
        *Reason = QCoreApplication::translate("Convert", "aucune trame MPEG lisible");
        return false;
    }
    setId3Frames(file.ID3v2Tag(true), f);
    // Only the ID3v2 tag is written: no ID3v1 or APE tag appears, and none the file has goes.
    if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
            TagLib::File::DoNotDuplicate)) {
        *Reason = QCoreApplication::translate("Convert", "écriture du tag impossible");
        return false;
    }
    return true;
}

bool tagWav(TagLib::IOStream *stream, const TTagFields &f, QString *Reason)
{
    // TagLib takes any series of chunks for a WAV: the header and the format are checked first.
    if (!TagLib::RIFF::WAV::File::isSupported(stream)) {
        *Reason = QCoreApplication::translate("Convert", "fichier WAV illisible");
        return false;
    }
    TagLib::RIFF::WAV::File file(stream, true, TagLib::AudioProperties::Fast);
    if (!file.isValid() || !file.audioProperties() || file.audioProperties()->channels() <= 0) {
        *Reason = QCoreApplication::translate("Convert", "fichier WAV illisible");
        return false;
    }
    TagLib::RIFF::Info::Tag *info = file.InfoTag();
    info->setTitle(tagString(f.Title));
    info->setFieldText("ISFT", tagString(f.Encoder));
    setId3Frames(file.ID3v2Tag(), f);
    if (!file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4)) {
        *Reason = QCoreApplication::translate("Convert", "écriture du tag impossible");
        return false;
    }
    return true;
}

void setComments(TagLib::Ogg::XiphComment *comment, const TTagFields &f)
{
    comment->addField("TITLE", tagString(f.Title), true);
    comment->addField("ENCODER", tagString(f.Encoder), true);
    comment->addField("PALVEX_SOURCE", tagString(f.Source), true);
}

bool tagOpus(TagLib::IOStream *stream, const TTagFields &f, QString *Reason)
{
    TagLib::Ogg::Opus::File file(stream, false);
    if (!file.isValid() || !file.tag()) {
        *Reason = QCoreApplication::translate("Convert", "fichier Opus illisible");
        return false;
    }
    setComments(file.tag(), f);
    if (!file.save()) {
        *Reason = QCoreApplication::translate("Convert", "écriture du tag impossible");
        return false;
    }
    return true;
}

bool tagFlac(TagLib::IOStream *stream, const TTagFields &f, QString *Reason)
{
    TagLib::FLAC::File file(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid()) {
        *Reason = QCoreApplication::translate("Convert", "fichier FLAC illisible");
        return false;
    }
    setComments(file.xiphComment(true), f);
    if (!file.save()) {
        *Reason = QCoreApplication::translate("Convert", "écriture du tag impossible");
        return false;
    }
    return true;
}

// 0 or errno when the file is as it was, minus errno when the rewrite could not be undone. New bytes
// beyond the old end are written first: a full disk is met before anything of the old content changes.
int rewrite(int fd, const TagLib::ByteVector &before, const TagLib::ByteVector &after)
{
    const size_t old = before.size(), now = after.size();
    if (now > old) {
        if (::lseek(fd, off_t(old), SEEK_SET) < 0)
            return errno;
        if (const int e = WriteAll(fd, after.data() + old, now - old)) {
            // Nothing of the old content has changed yet.
            return ::ftruncate(fd, off_t(old)) == 0 ? e : -e;
        }
    }
    // Of the old length, only what differs is written: a tag that fits its room (FLAC's padding) rewrites
    // no audio.
    const char *was = before.data(), *is = after.data();
    size_t from = 0, to = std::min(old, now);
    while (from < to && was[from] == is[from])
        ++from;
    if (now == old)
        while (to > from && was[to - 1] == is[to - 1])
            --to;
    int e = ::lseek(fd, off_t(from), SEEK_SET) < 0 ? errno : WriteAll(fd, after.data() + from, to - from);
    if (e == 0 && now < old && ::ftruncate(fd, off_t(now)) != 0)
        e = errno;
    if (e == 0)
        return 0;
    const bool undone = ::lseek(fd, off_t(from), SEEK_SET) == off_t(from)
        && WriteAll(fd, before.data() + from, old - from) == 0 && ::ftruncate(fd, off_t(old)) == 0;
    return undone ? e : -e;
}

// 0, or errno when the file is as it was, or minus errno when it could not be set back.
int pWriteAll(int fd, const char *data, size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t w = ::pwrite(fd, data, size, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return errno;
        data += w;
        size -= size_t(w);
        at += w;
    }
    return 0;
}

bool preadAll(int fd, unsigned char *data, size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t r = ::pread(fd, data, size, at);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        data += r;
        size -= size_t(r);
        at += r;
    }
    return true;
}

quint32 le32(const unsigned char *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// A WAV as a decoder writes it: its RIFF size is the file's, whole chunks (an odd one with its zero pad byte)
// up to the end, one PCM or float format with channels, samples, and no tag yet. Only the chunks' headers are
// read.
bool plainWav(int fd, off_t size)
{
    unsigned char head[12];
    if (size < 12 || size - 8 > off_t(0xFFFFFFFF) || !preadAll(fd, head, sizeof head, 0))
        return false;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0
        || le32(head + 4) != size - 8)
        return false;
    bool format = false, samples = false;
    off_t at = 12;
    for (int n = 0; at < size; ++n) {
        unsigned char h[12];
        if (n == 64 || size - at < 8 || !preadAll(fd, h, size - at >= 12 ? 12 : 8, at))
            return false;
        for (int i = 0; i < 4; ++i)
            if (h[i] < 32 || h[i] > 126)
                return false;
        const quint32 length = le32(h + 4);
        if (off_t(length) > size - at - 8)
            return false;
        // A chunk of odd size is followed by a zero byte that keeps the next one at an even place.
        off_t next = at + 8 + off_t(length);
        if ((length & 1) != 0) {
            unsigned char pad = 1;
            if (next >= size || !preadAll(fd, &pad, 1, next) || pad != 0)
                return false;
            ++next;
        }
        if (std::memcmp(h, "LIST", 4) == 0 || strncasecmp(reinterpret_cast<const char *>(h), "id3 ", 4) == 0)
            return false;
        if (std::memcmp(h, "fmt ", 4) == 0) {
            const unsigned tag = h[8] | h[9] << 8, channels = h[10] | h[11] << 8;
            if (format || length < 16 || (tag != 1 && tag != 3) || channels == 0)
                return false;
            format = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            if (samples || length == 0)
                return false;
            samples = true;
        }
        at = next;
    }
    return format && samples && at == size;
}

void appendChunk(TagLib::ByteVector &to, const char *name, const TagLib::ByteVector &data)
{
    to.append(TagLib::ByteVector(name, 4));
    to.append(TagLib::ByteVector::fromUInt(data.size(), false));
    to.append(data);
    if (data.size() & 1)
        to.append('\0');
}

constexpr int kNotPlain = 1 << 30;

// The tags of a plain WAV (see plainWav) appended in place: the same chunks, in the same order, as TagLib
// appends to such a file, then the RIFF size. 0, kNotPlain (nothing done: TagLib decides), errno when the
// file is as it was, minus errno when it could not be set back.
int appendWavTags(int fd, off_t size, const TTagFields &f)
{
    if (!plainWav(fd, size))
        return kNotPlain;
    TagLib::ID3v2::Tag id3;
    setId3Frames(&id3, f);
    TagLib::RIFF::Info::Tag info;
    info.setTitle(tagString(f.Title));
    info.setFieldText("ISFT", tagString(f.Encoder));
    TagLib::ByteVector tail;
    appendChunk(tail, "ID3 ", id3.render(TagLib::ID3v2::v4));
    appendChunk(tail, "LIST", info.render());
    const off_t total = size + off_t(tail.size());
    if (total - 8 > off_t(0xFFFFFFFF))
        return kNotPlain;
    // The chunks first, beyond the samples: a full disk is met before the header changes.
    int e = pWriteAll(fd, tail.data(), tail.size(), size);
    if (e == 0) {
        const TagLib::ByteVector riff = TagLib::ByteVector::fromUInt(quint32(total - 8), false);
        e = pWriteAll(fd, riff.data(), riff.size(), 4);
        if (e != 0) {
            // The old size back, in case part of it was written.
            const TagLib::ByteVector old = TagLib::ByteVector::fromUInt(quint32(size - 8), false);
            if (pWriteAll(fd, old.data(), old.size(), 4) != 0)
                return -e;
        }
    }
    if (e != 0 && ::ftruncate(fd, size) != 0)
        return -e;
    return e;
}

bool tagStream(TagLib::IOStream *stream, TOutputKind kind, const TTagFields &f, QString *Reason)
{
    switch (kind) {
    case TOutputKind::Mp3:
        return tagMp3(stream, f, Reason);
    case TOutputKind::Wav:
        return tagWav(stream, f, Reason);
    case TOutputKind::Flac:
        return tagFlac(stream, f, Reason);
    case TOutputKind::Opus:
        return tagOpus(stream, f, Reason);
    }
    return false;
}

// Up to this size an output is tagged in memory: one read, one write. A larger one is copied, then tagged
// in the copy.
constexpr off_t kInMemory = 64 * 1024 * 1024;

} // namespace

bool WriteOutputTags(const QString &Output, TOutputKind Kind, const TTagFields &Fields, QString *Reason,
    TTagWrite Write, bool *Damaged)
{
    QString local;
    QString &reason = Reason ? *Reason : local;
    if (Damaged)
        *Damaged = false;
    const QByteArray target = EncodeFileName(Output);
    const bool inPlace = Write == TTagWrite::InPlace;
    const int in = ::open(target.constData(), (inPlace ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return TTagged::fail(&reason, errno);
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        reason = QCoreApplication::translate("Convert", "la sortie n'est pas un fichier ordinaire");
        return false;
    }
    if (inPlace && Kind == TOutputKind::Wav) {
        const int appended = appendWavTags(in, st.st_size, Fields);
        if (appended != kNotPlain) {
            bool ok = appended == 0 || TTagged::fail(&reason, appended < 0 ? -appended : appended);
            if (appended < 0 && Damaged)
                *Damaged = true;
            if (::close(in) != 0 && ok)
                ok = TTagged::fail(&reason, errno);
            return ok;
        }
    }
    if (st.st_size <= kInMemory) {
        TagLib::ByteVector data(static_cast<unsigned int>(st.st_size), '\0');
        if (!readAll(in, data.data(), data.size())) {
            const int error = errno;
            ::close(in);
            return TTagged::fail(&reason, error ? error : EIO);
        }
        // The stream works on its own copy: data stays the decoder's bytes.
        TagLib::ByteVectorStream stream(data);
        bool ok = tagStream(&stream, Kind, Fields, &reason);
        if (ok && inPlace) {
            const int error = rewrite(in, data, *stream.data());
            if (error < 0 && Damaged)
                *Damaged = true;
            if (error != 0)
                ok = TTagged::fail(&reason, error < 0 ? -error : error);
        }
        if (::close(in) != 0 && ok)
            ok = TTagged::fail(&reason, errno);
        if (!ok || inPlace)
            return ok;
        TTagged tagged(target);
        if (!tagged.Create(st.st_mode, &reason))
            return false;
        const TagLib::ByteVector &out = *stream.data();
        if (const int e = WriteAll(tagged.Fd(), out.data(), out.size()))
            return TTagged::fail(&reason, e);
        return tagged.Commit(&reason);
    }
    // A larger one, whatever the write mode, is copied on disk and tagged there by TagLib, and the copy
    // replaces it.
    TTagged tagged(target);
    const bool made = tagged.Create(st.st_mode, &reason);
    const int copied = made ? copyAll(in, tagged.Fd(), st.st_size) : 0;
    ::close(in);
    if (!made)
        return false;
    if (copied != 0)
        return TTagged::fail(&reason, copied);
    {
        TagLib::FileStream stream(tagged.Path().constData());
        if (!stream.isOpen())
            return TTagged::fail(&reason, EIO);
        if (!tagStream(&stream, Kind, Fields, &reason))
            return false;
    }
    return tagged.Commit(&reason);
}
