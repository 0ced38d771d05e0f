// The stand-in decoder, run as the program runs it: a separate process with four arguments.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// The decoder is the staged executable, and the inputs are the demo resources in the source tree;
// both paths come from macros.
const QString Decoder = QStringLiteral(PALVEX_STAGE_DIR "/Lib/ealayer3.exe");
const QString DemoDir = QStringLiteral(PALVEX_SOURCE_DIR "/assets/PalvexRES");

// Result of one run. exitCode stays -1 and crashed is set when the run timed out; err is standard
// error read as UTF-8.
struct DecoderRun {
    int exitCode = -1;
    bool crashed = false;
    QString err;
};

// The locale's variables the decoder is run with: none by default, whatever the caller's are (French).
using Locale = QList<std::pair<QString, QString>>;

DecoderRun runDecoder(const QStringList &args, const Locale &locale = {})
{
    QProcess p;
    // Starts from the test's environment and removes every locale variable, so with an empty list
    // the decoder sees none, whatever the machine sets.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" })
        env.remove(QString::fromLatin1(name));
    for (const auto &[name, value] : locale)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    p.start(Decoder, args);
    DecoderRun r;
    // Waits at most 60 seconds. A hung decoder is killed, reaped and reported as crashed, and
    // nothing else is read from it.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.crashed = true;
        return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool isOneLine(const QString &s)
{
    // True only for exactly one line ending in a newline: "x\n" passes, while "", "x" and "a\nb\n"
    // fail.
    return !s.isEmpty() && s.endsWith('\n') && s.count('\n') == 1;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so the byte comparisons that follow fail rather
    // than the helper.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// Every entry of a folder, hidden ones included (a leftover temporary file starts with a dot).
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Our demo resource header: "PVXA", version, header size, rate, channels, flags, sample frames, payload.
struct ResHeader {
    int size = 0;
    quint32 rate = 0;
    int channels = 0;
    quint32 frames = 0;
    quint32 payload = 0;
};

// Needs at least 24 bytes, because the last field read, the payload size at offset 20, ends there.
// All fields are little-endian; the version at 4 and the flags at 14 are not read.
std::optional<ResHeader> parseHeader(const QByteArray &file)
{
    if (file.size() < 24 || !file.startsWith("PVXA"))
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(file.constData());
    ResHeader h;
    h.size = qFromLittleEndian<quint16>(p + 6);
    h.rate = qFromLittleEndian<quint32>(p + 8);
    h.channels = qFromLittleEndian<quint16>(p + 12);
    h.frames = qFromLittleEndian<quint32>(p + 16);
    h.payload = qFromLittleEndian<quint32>(p + 20);
    return h;
}

// Sizes of the MPEG-1 layer III frames that make up `data` exactly; empty when anything else is found.
QList<int> layer3FrameSizes(const QByteArray &data)
{
    // Bitrates in kbps indexed by the header's 4-bit field, and sample rates by its 2-bit field; a
    // zero entry marks a value that is refused.
    static const int kbps[16] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static const int rates[4] = { 44100, 48000, 32000, 0 };
    QList<int> sizes;
    qsizetype pos = 0;
    // Walks from offset 0, one frame at a time. A partial header, a non-frame byte or a frame
    // running past the end empties the whole result, so a non-empty list means the data is nothing
    // but whole frames.
    while (pos < data.size()) {
        if (data.size() - pos < 4)
            return {};
        const auto *h = reinterpret_cast<const uchar *>(data.constData() + pos);
        // sync, MPEG-1, layer III
        if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA)
            return {};
        const int br = kbps[h[2] >> 4], sr = rates[(h[2] >> 2) & 3];
        if (br == 0 || sr == 0)
            return {};
        // Frame length is 144 × bitrate ÷ rate, plus the padding bit. Index 9 (128 kbps) at 44100
        // Hz gives 144 × 128000 ÷ 44100 = 417 bytes, or 418 with padding.
        const int size = 144 * br * 1000 / sr + ((h[2] >> 1) & 1);
        if (pos + size > data.size())
            return {};
        sizes.append(size);
        pos += size;
    }
    return sizes;
}

struct Pcm {
    long rate = 0;
    int channels = 0;
    QByteArray samples; // 16-bit signed, interleaved
};

// What libmpg123 itself makes of a file, as 16-bit samples.
std::optional<Pcm> decodeWithLibrary(const QString &path)
{
    int err = MPG123_OK;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    if (!mh)
        return std::nullopt;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // All output formats are cleared, then every rate the library supports is allowed in mono or
    // stereo with signed 16-bit samples only, matching the layout checkWav and peak read.
    mpg123_format_none(mh);
    const long *rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    std::optional<Pcm> result;
    if (mpg123_open(mh, QFile::encodeName(path).constData()) == MPG123_OK) {
        Pcm pcm;
        unsigned char buf[16384];
        for (;;) {
            size_t done = 0;
            // Whatever bytes a call delivers are appended before its return code is looked at.
            const int r = mpg123_read(mh, buf, sizeof buf, &done);
            pcm.samples.append(reinterpret_cast<const char *>(buf), static_cast<qsizetype>(done));
            // Rate and channel count come from the format-change notice. A stream that ends
            // without one gives no result, and so does any error code.
            if (r == MPG123_NEW_FORMAT) {
                int enc = 0;
                mpg123_getformat(mh, &pcm.rate, &pcm.channels, &enc);
            } else if (r == MPG123_DONE) {
                if (pcm.rate != 0)
                    result = pcm;
                break;
            } else if (r != MPG123_OK) {
                break;
            }
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return result;
}

int peak(const QByteArray &samples)
{
    int m = 0;
    const auto *p = reinterpret_cast<const uchar *>(samples.constData());
    // Reads little-endian 16-bit samples two bytes at a time, and an odd last byte is ignored.
    // Each value is widened to int before abs, so -32768 counts as 32768.
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2)
        m = std::max(m, std::abs(static_cast<int>(qFromLittleEndian<qint16>(p + i))));
    return m;
}

// Checks a WAV file's RIFF header against its own data and returns the data.
QByteArray checkWav(const QByteArray &wav, long rate, int channels)
{
    // A file shorter than 44 bytes fails and returns empty, so the callers' comparisons fail too
    // instead of reading past the end.
    EXPECT_GE(wav.size(), 44);
    if (wav.size() < 44)
        return {};
    const auto *p = reinterpret_cast<const uchar *>(wav.constData());
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size must be the file less 8 bytes, and the data size the file less 44, so an
    // unfinished header or an extra chunk fails. The byte rate is rate × channels × 2; 44100 Hz
    // stereo gives 176400.
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 4), quint32(wav.size() - 8));
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 16), 16u);
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 20), 1u); // PCM
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 22), quint16(channels));
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 24), quint32(rate));
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 28), quint32(rate * channels * 2));
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 32), quint16(channels * 2));
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 40), quint32(wav.size() - 44));
    return wav.mid(44);
}

QStringList demoFiles()
{
    // Only plain files, sorted by name; a missing or empty folder gives an empty list.
    return QDir(DemoDir).entryList(QDir::Files, QDir::Name);
}

class Ealayer3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Each test stops here, before running the decoder, if the staged decoder is missing or
        // not executable.
        ASSERT_TRUE(QFileInfo(Decoder).isExecutable()) << Decoder.toStdString();
        // The output folder's name holds a space, so every run writes through such a path.
        out = tmp.filePath("sortie audio");
        ASSERT_TRUE(QDir().mkpath(out));
    }

    QTemporaryDir tmp;
    QString out; // an empty output folder
};

TEST(DemoResources, VariedNamesAndOurHeaderBeforePlainFrames)
{
    const QStringList names = demoFiles();
    EXPECT_GE(names.size(), 6);
    EXPECT_LE(names.size(), 10);
    // Each flag records that at least one demo file covers a naming case. The cases are a base
    // name over 37 characters, a space with a non-ASCII letter, an upper-case "SNR" extension, and
    // an "snr" file with a same-named "sns" beside it.
    bool longName = false, spacedAccented = false, upperExt = false, pair = false;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QFileInfo fi(name);
        const QString ext = fi.suffix();
        EXPECT_TRUE(
            ext.compare("snr", Qt::CaseInsensitive) == 0 || ext.compare("sns", Qt::CaseInsensitive) == 0);
        longName |= fi.completeBaseName().size() > 37;
        spacedAccented |= name.contains(' ') && std::any_of(name.begin(), name.end(), [](QChar c) {
            return c.unicode() > 127 && c.isLetter();
        });
        upperExt |= ext == "SNR";
        pair |= ext == "snr" && names.contains(fi.completeBaseName() + ".sns");

        const QByteArray file = readAll(DemoDir + '/' + name);
        const auto h = parseHeader(file);
        ASSERT_TRUE(h);
        EXPECT_GE(h->size, 16);
        EXPECT_LE(h->size, 64);
        // The stated payload must be exactly the bytes after the header, and those bytes must be
        // whole layer III frames and nothing else.
        EXPECT_EQ(h->payload, quint32(file.size() - h->size));
        EXPECT_FALSE(layer3FrameSizes(file.mid(h->size)).isEmpty())
            << "payload is not whole layer III frames";
        // Sample frames between one and three times the rate means 1 to 3 seconds of audio.
        EXPECT_GE(h->frames, h->rate) << "at least a second of audio";
        EXPECT_LE(h->frames, 3 * h->rate);
    }
    EXPECT_TRUE(longName);
    EXPECT_TRUE(spacedAccented);
    EXPECT_TRUE(upperExt);
    EXPECT_TRUE(pair);
}

// The tunes staged into Lib/: readable MP3 at 44.1 kHz, of the lengths the windows expect.
TEST(Tunes, DecodeAt44100WithExpectedLengths)
{
    const struct {
        const char *name;
        double minSeconds, maxSeconds;
    } tunes[] = { { "jingle.mp3", 10, 16.66 }, { "Intro.mp3", 20, 30 }, { "about.mp3", 10, 20 } };
    for (const auto &t : tunes) {
        SCOPED_TRACE(t.name);
        const auto pcm = decodeWithLibrary(QStringLiteral(PALVEX_STAGE_DIR "/Lib/") + t.name);
        ASSERT_TRUE(pcm);
        EXPECT_EQ(pcm->rate, 44100);
        // Seconds = bytes ÷ (2 × channels × rate): 2 646 000 bytes of stereo at 44100 Hz is
        // 2646000 ÷ 176400 = 15 s.
        const double seconds = double(pcm->samples.size()) / (2.0 * pcm->channels * pcm->rate);
        EXPECT_GE(seconds, t.minSeconds);
        EXPECT_LE(seconds, t.maxSeconds);
        EXPECT_GT(peak(pcm->samples), 8000) << "audible";
    }
}

// Every demo resource in both modes: -m gives the frames unchanged, -w the same samples the library
// decodes from them, behind a header that matches the data.
TEST_F(Ealayer3, ExtractsAndDecodesEveryDemoResource)
{
    const QStringList names = demoFiles();
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString input = DemoDir + '/' + name;
        const QByteArray file = readAll(input);
        const auto h = parseHeader(file);
        ASSERT_TRUE(h);

        const QString mp3 = out + '/' + name + ".mp3";
        DecoderRun r = runDecoder({ input, "-m", "-o", mp3 });
        ASSERT_FALSE(r.crashed);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty());
        const QByteArray frames = readAll(mp3);
        // -m must write the payload byte for byte, with the resource header removed.
        EXPECT_EQ(frames, file.mid(h->size));
        const auto fromMp3 = decodeWithLibrary(mp3);
        ASSERT_TRUE(fromMp3);
        EXPECT_EQ(fromMp3->rate, long(h->rate));
        EXPECT_EQ(fromMp3->channels, h->channels);
        // Decoded sample frames must reach the header's count and may exceed it by up to 3 × 1152
        // = 3456.
        const qsizetype decodedFrames = fromMp3->samples.size() / (2 * h->channels);
        EXPECT_GE(decodedFrames, qsizetype(h->frames));
        EXPECT_LE(decodedFrames, qsizetype(h->frames) + 3 * 1152)
            << "no more than the encoder's delay and padding";
        EXPECT_GT(peak(fromMp3->samples), 1000) << "not silence";

        const QString wav = out + '/' + name + ".wav";
        r = runDecoder({ input, "-w", "-o", wav });
        ASSERT_FALSE(r.crashed);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray data = checkWav(readAll(wav), h->rate, h->channels);
        // The -w samples must equal the library's decoding of the -m output exactly, which ties
        // the two modes to each other.
        EXPECT_TRUE(data == fromMp3->samples) << "WAV samples differ from the library's decoding";
    }
    // Two outputs for each input and nothing more, so no temporary file was left behind.
    EXPECT_EQ(entries(out).size(), 2 * names.size()) << "nothing else left beside the outputs";
}

// Only the run of whole frames that follow each other from the first one comes out: frames far behind a
// long header are found, a last frame cut short is dropped, and a trailer after the frames (text, or
// noise in which stray sync patterns occur) is not taken for audio.
TEST_F(Ealayer3, TakesTheRunOfWholeFramesOnly)
{
    const QByteArray file = readAll(DemoDir + "/door_creak.snr");
    const auto h = parseHeader(file);
    ASSERT_TRUE(h);
    const QByteArray payload = file.mid(h->size);
    const QList<int> sizes = layer3FrameSizes(payload);
    ASSERT_GE(sizes.size(), 4);
    // Bytes of the last two frames. The first case keeps everything before them, then the first
    // 100 bytes of the second-to-last frame, so a cut frame trails and must be dropped.
    const int lastTwo = sizes.at(sizes.size() - 1) + sizes.at(sizes.size() - 2);

    // About 5000 bytes of text stand in for the resource header, so the input does not start with
    // the header's magic.
    QByteArray longHeader = "LONGHEADER";
    while (longHeader.size() < 5000)
        longHeader += " some container metadata, no audio here;";
    QByteArray textTrailer;
    while (textTrailer.size() < 100000)
        textTrailer += "trailer: cue points, loop marks, names;";
    // Pseudo-random bytes from a fixed seed, the same on every run; the top byte of each state is
    // used.
    QByteArray noise(200000, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char &c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }

    const struct {
        const char *what;
        QByteArray input;
        QByteArray frames;
    } cases[] = {
        { "long header, last frame cut", longHeader + payload.left(payload.size() - lastTwo + 100),
            payload.left(payload.size() - lastTwo) },
        { "text trailer", file + textTrailer, payload },
        { "noise trailer", file + noise, payload },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString input = tmp.filePath("in.sns");
        writeFile(input, c.input);
        const QString mp3 = out + "/out.mp3";
        const DecoderRun r = runDecoder({ input, "-m", "-o", mp3 });
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(readAll(mp3) == c.frames);

        const QString wav = out + "/out.wav";
        // The WAV is compared with the library's decoding of this case's own extracted frames, not
        // the full payload.
        ASSERT_EQ(runDecoder({ input, "-w", "-o", wav }).exitCode, 0);
        const auto lib = decodeWithLibrary(mp3);
        ASSERT_TRUE(lib);
        EXPECT_TRUE(checkWav(readAll(wav), lib->rate, lib->channels) == lib->samples);
    }
}

TEST_F(Ealayer3, PathsWithSpacesAndAccents)
{
    // Folder and file names with spaces and accented letters; the input is a copy of the demo file
    // of the same name.
    const QString inDir = tmp.filePath("mes ressources/Palvex éditées");
    ASSERT_TRUE(QDir().mkpath(inDir));
    const QString input = inDir + "/Thème du château.snr";
    ASSERT_TRUE(QFile::copy(DemoDir + "/Thème du château.snr", input));
    for (const char *mode : { "-m", "-w" }) {
        const QString output
            = out + QString("/Thème du château.snr ") + mode + (mode[1] == 'm' ? ".mp3" : ".wav");
        const DecoderRun r = runDecoder({ input, mode, "-o", output });
        EXPECT_EQ(r.exitCode, 0) << mode << ' ' << r.err.toStdString();
        EXPECT_GT(QFileInfo(output).size(), 1000) << mode;
    }
    // Exactly the two outputs; no temporary file is left.
    EXPECT_EQ(entries(out).size(), 2);
}

TEST_F(Ealayer3, InputWithoutAudioFailsAndLeavesNothing)
{
    const QString text = tmp.filePath("notes.snr");
    // 8400 bytes of text with no frame in them.
    writeFile(text, QByteArray("Palvex resource list\n").repeated(400));
    const QString empty = tmp.filePath("empty.sns");
    writeFile(empty, QByteArray());
    const QString headerOnly = tmp.filePath("header only.snr");
    // The first 32 bytes of a demo resource, which the test expects to hold no frame.
    writeFile(headerOnly, readAll(DemoDir + "/rain_light.snr").left(32));
    const QString folder = tmp.filePath("a folder.snr");
    ASSERT_TRUE(QDir().mkpath(folder));

    // The line lands in French boxes and lines of the program: it is French too.
    const struct {
        const char *what;
        QString input;
        QString says;
    } cases[] = {
        { "text", text, "ealayer3: aucun son MPEG trouvé dans " + text },
        { "empty file", empty, "ealayer3: aucun son MPEG trouvé dans " + empty },
        { "header without frames", headerOnly, "ealayer3: aucun son MPEG trouvé dans " + headerOnly },
        { "folder", folder,
            "ealayer3: lecture impossible de " + folder + " : ce n'est pas un fichier ordinaire" },
        { "missing file", tmp.filePath("absent.snr"),
            "ealayer3: lecture impossible de " + tmp.filePath("absent.snr")
                + " : fichier ou dossier introuvable" },
    };
    for (const auto &c : cases) {
        for (const char *mode : { "-m", "-w" }) {
            SCOPED_TRACE(std::string(c.what) + ' ' + mode);
            // For every failing input and both modes, neither the output "result" nor any
            // temporary file may appear.
            const DecoderRun r = runDecoder({ c.input, mode, "-o", out + "/result" });
            ASSERT_FALSE(r.crashed);
            EXPECT_NE(r.exitCode, 0);
            EXPECT_TRUE(isOneLine(r.err)) << r.err.toStdString();
            EXPECT_EQ(r.err.trimmed(), c.says);
            EXPECT_EQ(entries(out), QStringList()) << "no output, no temporary file";
        }
    }
}

// Its line lands in the program's boxes and lines, so it speaks the language the program chose.
TEST_F(Ealayer3, MessagesFollowTheLocaleAsTheProgramDoes)
{
    const QString text = tmp.filePath("notes.snr");
    writeFile(text, QByteArray("Palvex resource list\n").repeated(400));
    const QString absent = tmp.filePath("absent.snr");
    const QString in = DemoDir + "/rain_light.snr";
    const QString english = "ealayer3: no MPEG audio found in " + text;
    const QString french = "ealayer3: aucun son MPEG trouvé dans " + text;
    const struct {
        Locale locale;
        QString noAudio;
    } cases[] = {
        { { { "LANG", "en_US.UTF-8" } }, english },
        { { { "LANG", "en_GB.UTF-8" }, { "LC_MESSAGES", "en_GB.UTF-8" } }, english },
        { { { "LANG", "fr_FR.UTF-8" }, { "LC_ALL", "en_US.UTF-8" } }, english },
        { { { "LANG", "de_DE.UTF-8" }, { "LANGUAGE", "de:en:fr" } }, english },
        { { { "LANG", "fr_FR.UTF-8" } }, french },
        { { { "LANG", "en_US.UTF-8" }, { "LANGUAGE", "fr" } }, french },
        { { { "LC_ALL", "C" }, { "LANGUAGE", "en" } }, french }, // LANGUAGE means nothing under C
        { { { "LANG", "de_DE.UTF-8" } }, french },
        { {}, french },
    };
    for (const auto &c : cases) {
        QStringList said;
        for (const auto &[name, value] : c.locale)
            said << name + "=" + value;
        SCOPED_TRACE(said.join(' ').toStdString());
        DecoderRun r = runDecoder({ text, "-m", "-o", out + "/x.mp3" }, c.locale);
        EXPECT_EQ(r.err.trimmed(), c.noAudio);
        // The next three messages must follow the language the first message chose.
        const bool en = c.noAudio == english;
        r = runDecoder({ absent, "-w", "-o", out + "/x.wav" }, c.locale);
        EXPECT_EQ(r.err.trimmed(),
            en ? "ealayer3: cannot read " + absent + ": no such file or folder"
               : "ealayer3: lecture impossible de " + absent + " : fichier ou dossier introuvable");
        // Giving the existing output folder itself as OUTPUT is refused with code 3.
        r = runDecoder({ in, "-m", "-o", out }, c.locale);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err.trimmed(),
            en ? "ealayer3: the output is an existing folder: " + out
               : "ealayer3: la sortie est un dossier existant : " + out);
        // An unknown mode gives the usage line; its French form has a space before the colon.
        r = runDecoder({ in, "-x" }, c.locale);
        EXPECT_EQ(r.err.trimmed(),
            en ? "usage: ealayer3.exe INPUT -m|-w -o OUTPUT" : "usage : ealayer3.exe ENTRÉE -m|-w -o SORTIE");
    }
    EXPECT_EQ(entries(out), QStringList());
}

TEST_F(Ealayer3, WrongArgumentsAreRefused)
{
    const QString in = DemoDir + "/rain_light.snr";
    const QString o = out + "/x.mp3";
    // Missing parts, an unknown or upper-case mode, options out of order, an extra argument, both
    // modes at once, or an empty input or output name: each is a usage error, code 2.
    const QList<QStringList> cases = {
        {},
        { in },
        { in, "-m" },
        { in, "-m", "-o" },
        { in, "-x", "-o", o },
        { in, "-M", "-o", o },
        { in, "-m", o, "-o" },
        { "-m", in, "-o", o },
        { in, "-m", "-o", o, "extra" },
        { in, "-m", "-w", "-o", o },
        { "", "-m", "-o", o },
        { in, "-m", "-o", "" },
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const DecoderRun r = runDecoder(args);
        ASSERT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 2);
        // One line starting with the French usage prefix, since the environment holds no locale
        // variables.
        EXPECT_TRUE(isOneLine(r.err) && r.err.startsWith("usage : ")) << r.err.toStdString();
    }
    EXPECT_EQ(entries(out), QStringList());
}

TEST_F(Ealayer3, UnwritableOutputFailsCleanly)
{
    const QString in = DemoDir + "/MENU_CLICK.SNR";
    const QString plainFile = out + "/plain file";
    writeFile(plainFile, "x");
    const QString existingDir = out + "/already a folder";
    ASSERT_TRUE(QDir().mkpath(existingDir));

    const struct {
        const char *what;
        QString output;
    } cases[] = {
        { "missing folder", out + "/no such folder/x.mp3" },
        { "file used as folder", plainFile + "/x.mp3" },
        { "output is a folder", existingDir },
        { "trailing slash", out + "/new/" },
        { "dot", out + "/." },
        { "folder nobody may write in", "/proc/ealayer3-test.mp3" },
    };
    for (const auto &c : cases) {
        for (const char *mode : { "-m", "-w" }) {
            SCOPED_TRACE(std::string(c.what) + ' ' + mode);
            const DecoderRun r = runDecoder({ in, mode, "-o", c.output });
            ASSERT_FALSE(r.crashed);
            EXPECT_EQ(r.exitCode, 3);
            EXPECT_TRUE(isOneLine(r.err)) << r.err.toStdString();
            // After each refusal the folder holds only what was there before, the existing folder
            // stays empty, and the plain file keeps its byte.
            EXPECT_EQ(entries(out), QStringList({ "already a folder", "plain file" }));
            EXPECT_EQ(entries(existingDir), QStringList());
            EXPECT_EQ(readAll(plainFile), "x");
        }
    }

    // A folder the user may not write into (meaningless for root, who may write anywhere).
    if (geteuid() != 0) {
        const QString locked = out + "/locked";
        ASSERT_TRUE(QDir().mkpath(locked));
        ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0555), 0);
        const DecoderRun r = runDecoder({ in, "-w", "-o", locked + "/x.wav" });
        // Write permission is restored before the checks so that the temporary folder can still be
        // removed.
        chmod(QFile::encodeName(locked).constData(), 0755);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(entries(locked), QStringList());
    }
}

// OUTPUT is replaced only by a complete result: a failure keeps what was there, and a symbolic link
// standing at OUTPUT is replaced rather than written through.
TEST_F(Ealayer3, OutputReplacedOnlyWhenComplete)
{
    const QString output = out + "/result.mp3";
    writeFile(output, "previous result");
    const QString junk = tmp.filePath("junk.snr");
    writeFile(junk, QByteArray(3000, 'j'));
    // 3000 bytes of 'j' hold no frame, so the run fails and the earlier result must be untouched.
    EXPECT_NE(runDecoder({ junk, "-m", "-o", output }).exitCode, 0);
    EXPECT_EQ(readAll(output), "previous result");

    const QString victim = tmp.filePath("victim.txt");
    writeFile(victim, "keep me");
    const QString link = out + "/linked.wav";
    // OUTPUT is a symbolic link to a file outside the output folder.
    ASSERT_TRUE(QFile::link(victim, link));
    const DecoderRun r = runDecoder({ DemoDir + "/rain_light.snr", "-w", "-o", link });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(victim), "keep me");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(readAll(link).startsWith("RIFF"));
    // The link's name now holds the WAV itself, and nothing else was added.
    EXPECT_EQ(entries(out), QStringList({ "linked.wav", "result.mp3" }));
}

// Runs the decoder with arguments that are bytes (a name need not be UTF-8); exit code, -1 when it did not
// end within the time given or did not end normally.
int runDecoderBytes(const std::vector<QByteArray> &args, int timeoutMs = 60000)
{
    const QByteArray program = QFile::encodeName(Decoder);
    // argv points straight into the byte arrays, which outlive the spawn, so no text conversion
    // touches the names.
    std::vector<char *> argv { const_cast<char *>(program.constData()) };
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error goes to /dev/null; standard input and output stay the test's own.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // environ is passed unchanged, so unlike runDecoder the locale variables are not removed.
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // Polls every 10 ms, so 10000 ms allows about 1000 polls. At the limit the child is killed and
    // reaped before -1 is returned.
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited >= timeoutMs) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        QThread::msleep(10);
    }
    // A death by signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A long input: the frames of a demo resource many times over, after its header.
QByteArray longResource(int repeats)
{
    const QByteArray file = readAll(DemoDir + "/victory_fanfare.sns");
    const auto h = parseHeader(file);
    if (!h)
        return {};
    const QByteArray payload = file.mid(h->size);
    if (layer3FrameSizes(payload).isEmpty())
        return {};
    // The header is kept as it is and the payload is repeated after it.
    return file.left(h->size) + payload.repeated(repeats);
}

// Whether the process holds a file open in Folder (the unnamed output file shows there too).
bool writesInto(qint64 pid, const QString &folder)
{
    // Each entry of /proc/PID/fd is a link naming what its descriptor holds; a file open in Folder
    // reads back as a path starting with Folder and a slash.
    const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd";
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    DIR *d = opendir(fds.constData());
    if (!d)
        return false;
    bool found = false;
    while (const dirent *e = readdir(d)) {
        char target[4096];
        // readlink adds no terminator, so only n bytes are used. Entries that are not links, such
        // as "." and "..", fail and are skipped by n > 0.
        const ssize_t n = readlink((fds + '/' + e->d_name).constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, n).startsWith(prefix))
            found = true;
    }
    closedir(d);
    return found;
}

// A decoder stopped halfway (the program closing, a user's kill, even SIGKILL) leaves nothing behind.
TEST_F(Ealayer3, StoppedMidwayLeavesNothing)
{
    const QString input = tmp.filePath("long input.sns");
    // 600 copies of the frames make an input over 1 MB, so the decoder is still writing when the
    // signal arrives.
    writeFile(input, longResource(600));
    ASSERT_GT(QFileInfo(input).size(), 1000000);
    for (int sig : { SIGTERM, SIGKILL }) {
        SCOPED_TRACE(sig);
        QProcess p;
        p.start(Decoder, { input, "-w", "-o", out + "/partial.wav" });
        ASSERT_TRUE(p.waitForStarted());
        // Polls every millisecond, up to about 5 seconds, until the decoder holds a file in the
        // output folder.
        for (int i = 0; i < 5000 && !writesInto(p.processId(), out); ++i)
            QThread::msleep(1);
        ASSERT_TRUE(writesInto(p.processId(), out)) << "the decoder is writing its result";
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(10000));
        // Both signals must end the process abnormally, and the folder must then be empty.
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(entries(out), QStringList());
    }
}

// Only a regular file is read: a fifo that nobody writes into, or a device, is refused at once.
TEST_F(Ealayer3, InputThatIsNotARegularFileIsRefusedAtOnce)
{
    const QString fifo = tmp.filePath("fifo.snr");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A fifo with no writer would block a plain open, and /dev/zero never ends. The 10-second
    // limit turns a hang into -1 instead of a stuck test.
    for (const QString &input : { fifo, QStringLiteral("/dev/zero") }) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(runDecoderBytes(
                      { QFile::encodeName(input), "-m", "-o", QFile::encodeName(out + "/x.mp3") }, 10000),
            1);
        EXPECT_EQ(entries(out), QStringList());
    }
}

// OUTPUT naming INPUT itself (the same name, another link to it, a symbolic link to it) is refused and
// INPUT stays as it was.
TEST_F(Ealayer3, OutputThatIsTheInputIsRefused)
{
    const QString input = out + "/in.snr";
    ASSERT_TRUE(QFile::copy(DemoDir + "/rain_light.snr", input));
    const QByteArray before = readAll(input);
    ASSERT_EQ(
        ::link(QFile::encodeName(input).constData(), QFile::encodeName(out + "/hard.snr").constData()), 0);
    ASSERT_TRUE(QFile::link(input, out + "/soft.snr"));
    // Four names for the input: the path itself, a hard link, a symbolic link, and a path that
    // leaves and re-enters the folder through "..".
    const QString names[] = { input, out + "/hard.snr", out + "/soft.snr",
        out + "/../" + QFileInfo(out).fileName() + "/in.snr" };
    for (const QString &output : names) {
        for (const char *mode : { "-m", "-w" }) {
            SCOPED_TRACE(output.toStdString() + ' ' + mode);
            const DecoderRun r = runDecoder({ input, mode, "-o", output });
            EXPECT_EQ(r.exitCode, 3);
            EXPECT_TRUE(isOneLine(r.err)) << r.err.toStdString();
            EXPECT_EQ(readAll(input), before);
            EXPECT_EQ(entries(out), QStringList({ "hard.snr", "in.snr", "soft.snr" }));
        }
    }
}

// Names are bytes: an input and an output whose names are not UTF-8 are used as given.
TEST_F(Ealayer3, ArgumentsAreTakenAsBytes)
{
    const QByteArray folder = QFile::encodeName(out) + '/';
    const QByteArray input = folder + "n\xE9 caf\xE9.snr";
    {
        QFile src(DemoDir + "/door_creak.snr");
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QByteArray data = src.readAll();
        const int fd = ::open(input.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
        ::close(fd);
    }
    for (const char *mode : { "-m", "-w" }) {
        const QByteArray output = folder + "sortie \xFF" + (mode[1] == 'm' ? ".mp3" : ".wav");
        // Run through runDecoderBytes because QProcess takes its arguments as text.
        EXPECT_EQ(runDecoderBytes({ input, mode, "-o", output }), 0) << mode;
        struct stat st {
        };
        EXPECT_EQ(::stat(output.constData(), &st), 0) << mode;
        EXPECT_GT(st.st_size, 1000) << mode;
        ::unlink(output.constData());
    }
    ::unlink(input.constData()); // QTemporaryDir cannot name these to remove them
}

} // namespace

namespace
{

// The stand-in's other faces: a WAV-only decoder's command line, and the result on standard output.
TEST_F(Ealayer3, OtherFacesWriteWhatTheDescribedCommandLineWrites)
{
    const QString in = DemoDir + "/door_creak.snr";
    ASSERT_EQ(runDecoder({ in, "-m", "-o", out + "/ref.mp3" }).exitCode, 0);
    ASSERT_EQ(runDecoder({ in, "-w", "-o", out + "/ref.wav" }).exitCode, 0);
    const QByteArray mp3 = readAll(out + "/ref.mp3"), wav = readAll(out + "/ref.wav");
    ASSERT_FALSE(mp3.isEmpty());
    ASSERT_TRUE(wav.startsWith("RIFF"));

    // The WAV-only form takes -o OUTPUT before INPUT and must write the same bytes as -w.
    const DecoderRun wavOnly = runDecoder({ "--wav-only", "-o", out + "/only.wav", in });
    EXPECT_EQ(wavOnly.exitCode, 0) << wavOnly.err.toStdString();
    EXPECT_EQ(readAll(out + "/only.wav"), wav);

    // Standard output on a file, as the program gives it: the WAV's header is completed at the end.
    struct TCase {
        QStringList Args;
        QByteArray Expected;
    };
    const TCase cases[] = {
        { { "--stdout", in, "-m" }, mp3 },
        { { "--stdout", in, "-w" }, wav },
        { { "--wav-only", "--stdout", in }, wav },
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        QProcess p;
        // The file is truncated for each case, so an earlier, longer output cannot remain behind a
        // shorter one.
        p.setStandardOutputFile(out + "/stdout.bin", QIODevice::Truncate);
        p.start(Decoder, c.Args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(readAll(out + "/stdout.bin"), c.Expected);
    }

    // Faces mixed or incomplete are refused as any wrong command line.
    const QList<QStringList> wrong = {
        { "--wav-only", in, "-w", "-o", out + "/x.wav" },
        { "--wav-only", "-o", out + "/x.wav" },
        { "--stdout", in, "-m", "-o", out + "/x.mp3" },
        { "--stdout", in },
        { "--wav-only", "--stdout", in, "-w" },
    };
    for (const QStringList &args : wrong) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const DecoderRun r = runDecoder(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.startsWith("usage : ")) << r.err.toStdString();
    }
    // None of the refused command lines may have left an output behind.
    EXPECT_FALSE(QFileInfo::exists(out + "/x.wav"));
    EXPECT_FALSE(QFileInfo::exists(out + "/x.mp3"));
}

} // namespace
