/*
 * Builds inputs for the audio conversion tests and reads their outputs back. The writers produce
 * raw bytes: a run of identical silent MP3 frames with an optional ID3v1 trailer, a PCM tone
 * ending in its extreme values, and a WAV file around such samples with an odd-sized chunk to
 * skip. The readers decode FLAC through libFLAC callbacks, read tags through TagLib, ask the
 * mutagen Python library for a second reading in a child process, and run an external tool while
 * capturing its exit code and output. Paths given to libFLAC, TagLib and the script pass through
 * EncodeFileName first.
 */
#include "AudioFixture.h"

#include "FileNames.h"

#include <FLAC/stream_decoder.h>
#include <QProcess>
#include <QtEndian>
#include <cmath>

#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace
{

void put16(QByteArray &b, quint16 v)
{
    char c[2];
    // RIFF fields are little-endian whatever the host order.
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

QString qs(const TagLib::String &s)
{
    // to8Bit(true) gives UTF-8, which fromStdString decodes back.
    return QString::fromStdString(s.to8Bit(true));
}

void readId3(TagLib::ID3v2::Tag *tag, TReadTags &t)
{
    if (!tag)
        return;
    t.Id3Version = int(tag->header()->majorVersion());
    const auto &map = tag->frameListMap();
    // Only the first frame of each ID is read; an absent ID leaves the field empty.
    if (!map["TIT2"].isEmpty())
        t.Title = qs(map["TIT2"].front()->toString());
    if (!map["TSSE"].isEmpty())
        t.Encoder = qs(map["TSSE"].front()->toString());
    if (auto *f = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, "PALVEX_SOURCE"))
        if (f->fieldList().size() >= 2)
            t.Source = qs(f->fieldList()[1]);
}

} // namespace

QByteArray SilentMp3(int Frames, bool WithId3v1)
{
    // 144 * 128000 / 44100 = 417 bytes a frame; zero side information decodes to silence.
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x64);
    QByteArray mp3;
    for (int i = 0; i < Frames; ++i)
        mp3 += frame;
    if (WithId3v1) {
        QByteArray v1(128, '\0');
        // An ID3v1 tag is 128 bytes starting with "TAG", with the title in the 30 bytes from
        // offset 3; the rest stays zero.
        v1.replace(0, 3, "TAG");
        v1.replace(3, 9, "old title");
        mp3 += v1;
    }
    return mp3;
}

TPcm Tone(unsigned Channels, unsigned Bytes, unsigned Bits, int Frames)
{
    TPcm p;
    p.Channels = Channels;
    p.Bytes = Bytes;
    p.Bits = Bits;
    // peak = 2^(Bits - 1) - 1; for 16 bits, 32767.
    const double peak = std::ldexp(1.0, int(Bits) - 1) - 1;
    for (int i = 0; i < Frames; ++i)
        for (unsigned c = 0; c < Channels; ++c)
            p.Samples.push_back(int32_t(std::lround(peak * std::sin(0.05 * i * (c + 1)))));
    // The extremes, which a wrong sign extension or shift would change.
    p.Samples.push_back(int32_t(-peak - 1));
    for (unsigned c = 1; c < Channels; ++c)
        p.Samples.push_back(int32_t(peak));
    return p;
}

QByteArray WavBytes(const TPcm &p)
{
    QByteArray data;
    // Samples sit in the high bits of their container: 20 bits in 3 bytes are shifted left by 4.
    const unsigned shift = p.Bytes * 8 - p.Bits;
    for (int32_t s : p.Samples) {
        // 8-bit WAV samples are unsigned, so 128 is added: -128 becomes 0 and 127 becomes 255.
        const quint32 v = p.Bytes == 1 ? quint32(s + 128) << shift : quint32(s) << shift;
        for (unsigned b = 0; b < p.Bytes; ++b)
            data.append(char(v >> (8 * b)));
    }
    QByteArray fmt;
    // Format 1 is plain PCM and 0xFFFE is the extensible form.
    put16(fmt, p.Extensible ? 0xFFFE : 1);
    put16(fmt, quint16(p.Channels));
    put32(fmt, p.Rate);
    // Byte rate, then block alignment, then container bits per sample.
    put32(fmt, p.Rate * p.Channels * p.Bytes);
    put16(fmt, quint16(p.Channels * p.Bytes));
    put16(fmt, quint16(p.Bytes * 8));
    if (p.Extensible) {
        // The extensible extra part is 22 bytes long and begins with the valid bits per sample.
        put16(fmt, 22);
        put16(fmt, quint16(p.Bits));
        put32(fmt, 0); // channel mask
        // KSDATAFORMAT_SUBTYPE_PCM
        fmt += QByteArray::fromHex("0100000000001000800000aa00389b71");
    }
    QByteArray wav("RIFF");
    // The RIFF size is a placeholder, filled in once the whole file is built.
    put32(wav, 0);
    wav += "WAVE";
    wav += "fmt ";
    put32(wav, quint32(fmt.size()));
    wav += fmt;
    // A chunk the reader has to step over, of odd size (with its pad byte).
    wav += "junk";
    put32(wav, 3);
    // Three data bytes plus the pad byte that an odd-sized chunk takes.
    wav += QByteArray("abc\0", 4);
    wav += "data";
    // A streamed file gets an all-ones data size instead of its real length.
    put32(wav, p.Streamed ? 0xFFFFFFFFu : quint32(data.size()));
    wav += data;
    if (data.size() & 1)
        wav += '\0';
    // The RIFF size counts everything after the "RIFF" tag and its own size field.
    qToLittleEndian(quint32(wav.size() - 8), wav.data() + 4);
    return wav;
}

QByteArray RiffChunk(const QByteArray &Wav, const char *Id)
{
    // Walks chunks after the 12-byte RIFF header and stops when fewer than 8 bytes remain for a
    // chunk header.
    for (qsizetype pos = 12; pos + 8 <= Wav.size();) {
        const quint32 size = qFromLittleEndian<quint32>(Wav.constData() + pos + 4);
        if (Wav.mid(pos, 4) == QByteArray(Id, 4))
            return Wav.mid(pos + 8, size);
        // Odd sizes take a pad byte, so the 3-byte junk chunk spans 12 bytes in all.
        pos += 8 + qsizetype(size) + (size & 1);
    }
    return QByteArray();
}

TDecoded DecodeFlac(const QString &Path)
{
    TDecoded out;
    FLAC__StreamDecoder *dec = FLAC__stream_decoder_new();
    const auto write = [](const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                           const FLAC__int32 *const buffer[], void *data) {
        auto *o = static_cast<TDecoded *>(data);
        // Format fields are taken from each frame's header, so the last frame's values remain.
        o->Channels = frame->header.channels;
        o->Rate = frame->header.sample_rate;
        o->Bits = frame->header.bits_per_sample;
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            for (unsigned c = 0; c < frame->header.channels; ++c)
                o->Samples.push_back(buffer[c][i]);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [](const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *data) {
        // A decode error sets Channels to zero through the same client data.
        static_cast<TDecoded *>(data)->Channels = 0;
    };
    if (FLAC__stream_decoder_init_file(dec, EncodeFileName(Path).constData(), write, nullptr, error, &out)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        out.Ok = FLAC__stream_decoder_process_until_end_of_stream(dec)
            && FLAC__stream_decoder_get_state(dec) == FLAC__STREAM_DECODER_END_OF_STREAM;
    // The decoder is deleted whether or not initialisation succeeded.
    FLAC__stream_decoder_delete(dec);
    return out;
}

TReadTags ReadMp3Tags(const QString &Path)
{
    TReadTags t;
    const QByteArray path = EncodeFileName(Path);
    // false skips reading audio properties; only the tags are needed.
    TagLib::MPEG::File f(path.constData(), false);
    t.Ok = f.isValid();
    t.Id3v1 = f.hasID3v1Tag();
    t.Ape = f.hasAPETag();
    if (f.hasID3v2Tag())
        readId3(f.ID3v2Tag(), t);
    return t;
}

TReadTags ReadWavTags(const QString &Path)
{
    TReadTags t;
    const QByteArray path = EncodeFileName(Path);
    TagLib::RIFF::WAV::File f(path.constData(), false);
    t.Ok = f.isValid();
    if (f.hasID3v2Tag())
        readId3(f.ID3v2Tag(), t);
    if (f.hasInfoTag()) {
        t.InfoTitle = qs(f.InfoTag()->title());
        t.InfoSoftware = qs(f.InfoTag()->fieldText("ISFT"));
    }
    return t;
}

TReadTags ReadFlacTags(const QString &Path)
{
    TReadTags t;
    const QByteArray path = EncodeFileName(Path);
    TagLib::FLAC::File f(path.constData(), false);
    t.Ok = f.isValid();
    if (auto *x = f.xiphComment()) {
        const auto &fields = x->fieldListMap();
        const auto one = [&](const char *key) {
            // A missing key or an empty value list gives an empty string.
            return fields.contains(key) && !fields[key].isEmpty() ? qs(fields[key].front()) : QString();
        };
        t.Title = one("TITLE");
        t.Encoder = one("ENCODER");
        t.Source = one("PALVEX_SOURCE");
    }
    return t;
}

QString MutagenTags(const QString &Path)
{
    // The path goes as hexadecimal: any bytes reach the reader as they are.
    const char *script = "import sys, mutagen\n"
                         "f = mutagen.File(bytes.fromhex(sys.argv[1]))\n"
                         "t = f.tags\n"
                         "if hasattr(t, 'getall'):\n"
                         "    print(t['TIT2'].text[0]); print(t.getall('TXXX:PALVEX_SOURCE')[0].text[0])\n"
                         "else:\n"
                         "    print(f['title'][0]); print(f['palvex_source'][0])\n";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Forces UTF-8 on the child's output, so fromUtf8 reads non-ASCII titles correctly.
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    p.setProcessEnvironment(env);
    // The system's interpreter, which the Debian package of mutagen is for.
    p.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"), QString::fromLatin1(script),
            QString::fromLatin1(EncodeFileName(Path).toHex()) });
    // A timeout of 30 seconds, a crash or a nonzero exit give an empty string; otherwise the
    // output is the title line, then the source line.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TToolRun RunTool(const QString &Program, const QStringList &Args, const QString &StdoutFile)
{
    QProcess p;
    // When output goes to a file, readAllStandardOutput below returns nothing.
    if (!StdoutFile.isEmpty())
        p.setStandardOutputFile(StdoutFile, QIODevice::Truncate);
    p.start(Program, Args);
    TToolRun r;
    if (!p.waitForFinished(60000))
        return r;
    // A crash is reported as code -1 rather than as an exit code.
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}
