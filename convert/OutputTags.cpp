#include "OutputTags.h"

#include "FileNames.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace
{

bool isEscapedByte(QChar c)
{
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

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

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A private copy of the output in its own folder, removed unless it is renamed into place.
class TTagCopy
{
public:
    explicit TTagCopy(const QByteArray &Target)
        : fTarget(Target)
    {
    }
    ~TTagCopy()
    {
        if (fFd >= 0)
            ::close(fFd);
        if (!fPath.isEmpty())
            ::unlink(fPath.constData());
    }

    bool Make(QString *Reason)
    {
        const int in = ::open(fTarget.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (in < 0)
            return fail(Reason, errno);
        struct stat st;
        if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(in);
            *Reason = QStringLiteral("la sortie n'est pas un fichier ordinaire");
            return false;
        }
        // The pattern of an unfinished output (".NAME.part-XXXXXX.EXT"), so that a copy a crash left
        // behind goes with the other leftovers.
        const qsizetype slash = fTarget.lastIndexOf('/');
        const QByteArray base = fTarget.mid(slash + 1);
        const qsizetype dot = base.lastIndexOf('.');
        const QByteArray ext = dot > 0 ? base.mid(dot) : QByteArray();
        QByteArray name = fTarget.left(slash + 1) + '.' + base.left(base.size() - ext.size()) + ".part-XXXXXX" + ext;
        fFd = ::mkostemps(name.data(), int(ext.size()), O_CLOEXEC);
        if (fFd < 0) {
            const int e = errno;
            ::close(in);
            return fail(Reason, e);
        }
        fPath = name;
        // The copy keeps the permissions the decoder's output got.
        ::fchmod(fFd, st.st_mode & 07777);
        const int copied = copy(in, fFd, st.st_size);
        ::close(in);
        if (copied != 0)
            return fail(Reason, copied);
        ::close(fFd);
        fFd = -1;
        return true;
    }

    const QByteArray &Path() const { return fPath; }

    bool Commit(QString *Reason)
    {
        if (::rename(fPath.constData(), fTarget.constData()) != 0)
            return fail(Reason, errno);
        fPath.clear();
        return true;
    }

private:
    // 0 or errno. In the kernel where it can (a shared extent on some file systems), else by reads.
    static int copy(int in, int out, off_t size)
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
                for (ssize_t done = 0; done < r;) {
                    const ssize_t w = ::write(out, buf + done, size_t(r - done));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w < 0)
                        return errno;
                    done += w;
                }
            }
        }
        return 0;
    }

    static bool fail(QString *Reason, int error)
    {
        *Reason = systemText(error);
        return false;
    }

    QByteArray fTarget;
    QByteArray fPath;
    int fFd = -1;
};

bool tagMp3(const char *path, const TTagFields &f, QString *Reason)
{
    TagLib::MPEG::File file(path, false);
    if (!file.isValid() || file.firstFrameOffset() < 0) {
        *Reason = QStringLiteral("aucune trame MPEG lisible");
        return false;
    }
    setId3Frames(file.ID3v2Tag(true), f);
    // Only the ID3v2 tag is written: no ID3v1 or APE tag appears, and none the file has goes.
    if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
            TagLib::File::DoNotDuplicate)) {
        *Reason = QStringLiteral("écriture du tag impossible");
        return false;
    }
    return true;
}

bool tagWav(const char *path, const TTagFields &f, QString *Reason)
{
    // TagLib takes any series of chunks for a WAV: the header and the format are checked first.
    {
        TagLib::FileStream stream(path, true);
        if (!TagLib::RIFF::WAV::File::isSupported(&stream)) {
            *Reason = QStringLiteral("fichier WAV illisible");
            return false;
        }
    }
    TagLib::RIFF::WAV::File file(path, true, TagLib::AudioProperties::Fast);
    if (!file.isValid() || !file.audioProperties() || file.audioProperties()->channels() <= 0) {
        *Reason = QStringLiteral("fichier WAV illisible");
        return false;
    }
    TagLib::RIFF::Info::Tag *info = file.InfoTag();
    info->setTitle(tagString(f.Title));
    info->setFieldText("ISFT", tagString(f.Encoder));
    setId3Frames(file.ID3v2Tag(), f);
    if (!file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4)) {
        *Reason = QStringLiteral("écriture du tag impossible");
        return false;
    }
    return true;
}

bool tagFlac(const char *path, const TTagFields &f, QString *Reason)
{
    TagLib::FLAC::File file(path, false);
    if (!file.isValid()) {
        *Reason = QStringLiteral("fichier FLAC illisible");
        return false;
    }
    TagLib::Ogg::XiphComment *comment = file.xiphComment(true);
    comment->addField("TITLE", tagString(f.Title), true);
    comment->addField("ENCODER", tagString(f.Encoder), true);
    comment->addField("PALVEX_SOURCE", tagString(f.Source), true);
    if (!file.save()) {
        *Reason = QStringLiteral("écriture du tag impossible");
        return false;
    }
    return true;
}

} // namespace

TTagFields TagFieldsFor(const QString &ResourceName)
{
    const QString name = ResourceName.mid(ResourceName.lastIndexOf(QLatin1Char('/')) + 1);
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    TTagFields f;
    f.Title = DisplayFileName(dot > 0 ? QStringView(name).left(dot) : QStringView(name));
    f.Encoder = QStringLiteral("Palvex Audio Tools " PALVEX_VERSION);
    f.Source.reserve(name.size());
    for (const QChar c : name) {
        if (isEscapedByte(c))
            f.Source += QLatin1Char('%')
                + QString::number(c.unicode() - 0xDC00, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else if (c == QLatin1Char('%'))
            f.Source += QStringLiteral("%25");
        else
            f.Source += c;
    }
    return f;
}

QString DecodeTagSource(const QString &Source)
{
    QByteArray bytes = QByteArray::fromPercentEncoding(Source.toUtf8());
    return DecodeFileName(bytes);
}

bool WriteOutputTags(const QString &Output, TOutputKind Kind, const TTagFields &Fields, QString *Reason)
{
    QString local;
    QString &reason = Reason ? *Reason : local;
    TTagCopy copy(EncodeFileName(Output));
    if (!copy.Make(&reason))
        return false;
    bool done = false;
    switch (Kind) {
    case TOutputKind::Mp3:
        done = tagMp3(copy.Path().constData(), Fields, &reason);
        break;
    case TOutputKind::Wav:
        done = tagWav(copy.Path().constData(), Fields, &reason);
        break;
    case TOutputKind::Flac:
        done = tagFlac(copy.Path().constData(), Fields, &reason);
        break;
    }
    return done && copy.Commit(&reason);
}
