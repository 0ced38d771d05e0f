/*
 * Covers the finishing step that follows each decoder run: TConvertQueue runs the decoder for each
 * item, then hands its file to a Finish callback and maps the TFinishResult into the item's
 * TDecoderResult. The queue cases check slot counting and overlap, the temporary name during
 * finishing, and a stop arriving through the event loop while a finish is busy. FinishOutput is
 * checked directly as well: it keeps the file's mode and samples, leaves the file untouched when
 * it fails or is stopped, and turns unwritable tags into a warning.
 */
#include "AudioFixture.h"
#include "ConvertFixture.h"
#include "ConvertQueue.h"
#include "OutputFinish.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <sys/stat.h>
#include <thread>

namespace
{

using FinishTest = ScriptFolderTest;

class FinishQueue : public ScriptFolderTest
{
protected:
    // Creates empty resources r0..r(n-1) in the folder and pairs each with its output path, the
    // same name plus ext.
    QList<TConvertItem> items(int n, const char *ext)
    {
        QList<TConvertItem> list;
        for (int i = 0; i < n; ++i) {
            const QByteArray name = "r" + QByteArray::number(i);
            file(name);
            list.append({ root + name, root + name + ext });
        }
        return list;
    }
};

TEST_F(FinishQueue, FinishingKeepsItsSlotRunsBesideTheOthersAndItsResultIsTheItems)
{
    // The decoder script writes a fixed content to its fourth argument, the path the queue gives
    // it for its output.
    const QString decoder = script("dec.sh", "printf 'decoded' > \"$4\"");
    const QList<TConvertItem> work = items(5, ".mp3");
    // The last argument, 2, is the slot count that the checks below hold the queue to.
    TConvertQueue queue(decoder, "-m", 2);
    // inside counts finish callbacks running at this moment, and most keeps the highest value ever
    // seen.
    std::atomic<int> inside { 0 }, most { 0 };
    std::atomic<int> decodersStarted { 0 };
    queue.OnStart = [&](int) { ++decodersStarted; };
    queue.Finish = [&](int index, const QString &output, const std::atomic<bool> &) {
        const int now = ++inside;
        // Lock-free maximum: compare_exchange_weak reloads seen when it fails, and the loop ends
        // once most is at least now.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) { }
        // The two slots' finishing overlap when both are busy: wait a little for the other one.
        for (int i = 0; i < 200 && most < 2 && index < 4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Decremented before the slow checks, so only the waiting window counts toward overlap.
        --inside;
        TFinishResult r;
        // Item 1 fails and item 2 warns. The checks after Run expect these values in ends[1] and
        // ends[2].
        if (index == 1)
            r.Failure = QStringLiteral("encodage impossible");
        if (index == 2)
            r.Warning = QStringLiteral("tags non écrits");
        // The decoder's file under its temporary name: the output's own name comes only afterwards.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\.r%1\\.part-[A-Za-z0-9]{6}-[A-Za-z0-9]{6}\\.mp3$").arg(index))
                        .match(output)
                        .hasMatch())
            << output.toStdString();
        EXPECT_FALSE(exists(QStringLiteral("r%1.mp3").arg(index)));
        return r;
    };
    QMap<int, TDecoderResult> ends;
    queue.OnEnd = [&](int i, const TDecoderResult &r) {
        ends[i] = r;
        // No more decoders than slots, counting those finishing.
        EXPECT_LE(decodersStarted - ends.size(), 2);
    };
    EXPECT_TRUE(queue.Run(work));
    // A peak of exactly 2 proves that two finishes really overlapped and that no third ever joined
    // them.
    EXPECT_EQ(most, 2);
    ASSERT_EQ(ends.size(), 5);
    EXPECT_TRUE(ends[0].Converted);
    EXPECT_FALSE(ends[1].Converted);
    EXPECT_EQ(ends[1].Reason, QStringLiteral("encodage impossible"));
    // A failed finish removes the temporary as well, so the final name never appears.
    EXPECT_FALSE(exists("r1.mp3")) << "a failed finish leaves no output";
    EXPECT_TRUE(ends[2].Converted);
    EXPECT_EQ(ends[2].Warning, QStringLiteral("tags non écrits"));
    EXPECT_TRUE(exists("r2.mp3"));
}

TEST_F(FinishQueue, AStopReachesAFinishingSlotThroughAnEventLoopThatStayedFree)
{
    const QString decoder = script("dec.sh", "printf 'decoded' > \"$4\"");
    const QList<TConvertItem> work = items(3, ".flac");
    // One slot, so items 1 and 2 can only start after item 0's finish, which never ends without a
    // stop.
    TConvertQueue queue(decoder, "-w", 1);
    queue.Finish = [](int, const QString &, const std::atomic<bool> &stop) {
        // An endless encoding that only a stop ends.
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        TFinishResult r;
        r.Stopped = true;
        r.Failure = QStringLiteral("interrompu");
        return r;
    };
    QList<int> started;
    QMap<int, TDecoderResult> ends;
    queue.OnStart = [&](int i) { started << i; };
    queue.OnEnd = [&](int i, const TDecoderResult &r) { ends[i] = r; };
    // A timer of the event loop asks for the stop: it fires only if the loop is not held by the finishing.
    QTimer::singleShot(200, [&] { queue.Stop(); });
    EXPECT_FALSE(queue.Run(work));
    // Only item 0 started: after the stop, the remaining items are never launched.
    EXPECT_EQ(started, QList<int> { 0 });
    ASSERT_EQ(ends.size(), 1);
    // A result marked Stopped becomes Interrupted, not Converted.
    EXPECT_TRUE(ends[0].Interrupted);
    EXPECT_FALSE(ends[0].Converted);
    EXPECT_FALSE(exists("r0.flac"));
}

TEST_F(FinishTest, FlacReplacesTheDecodersWavUnderItsNameOrLeavesTheWavAsItWas)
{
    const TPcm pcm = Tone(2, 2, 16, 20000);
    const QByteArray wav = WavBytes(pcm);
    TFinishRequest request;
    request.Kind = TOutputKind::Flac;
    request.Resource = root + "Thème.snr";
    for (const bool tags : { true, false }) {
        file("out.flac", wav);
        // The decoder's WAV mode carries over (the encoder's own temporary file starts private).
        const QByteArray out = QFile::encodeName(root + "out.flac");
        // The two passes use different modes, so a mode copied from the first pass or a fixed
        // default would be caught.
        const mode_t mode = tags ? 0644 : 0640;
        ASSERT_EQ(::chmod(out.constData(), mode), 0);
        request.Tags = tags;
        const TFinishResult r = FinishOutput(root + "out.flac", request, nullptr);
        // lstat reports the name itself, so a symlink put in place of the file would not pass as
        // the original.
        struct stat st {
        };
        ASSERT_EQ(::lstat(out.constData(), &st), 0);
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_TRUE(r.Failure.isEmpty()) << r.Failure.toStdString();
        EXPECT_TRUE(r.Warning.isEmpty());
        const TDecoded back = DecodeFlac(root + "out.flac");
        EXPECT_TRUE(back.Ok);
        EXPECT_TRUE(back.Samples == pcm.Samples);
        // The title comes from the resource name without its extension: Thème.snr gives Thème.
        // With tags off, there is no title.
        EXPECT_EQ(ReadFlacTags(root + "out.flac").Title, tags ? QStringLiteral("Thème") : QString());
    }
    // Not a WAV, or stopped: a failure, and the file is untouched, with no other file beside it.
    std::atomic<bool> stop { true };
    // Two cases: bytes that are not a WAV, with no stop flag, and a valid WAV with the stop
    // already raised.
    for (const auto &[bytes, flag] : { std::pair { QByteArray("no wav"), (std::atomic<bool> *)nullptr },
             std::pair { wav, &stop } }) {
        file("out.flac", bytes);
        const TFinishResult r = FinishOutput(root + "out.flac", request, flag);
        EXPECT_FALSE(r.Failure.isEmpty());
        // Only the stopped case reports Stopped; the bad input is a plain failure.
        EXPECT_EQ(r.Stopped, flag != nullptr);
        EXPECT_EQ(read("out.flac"), bytes);
    }
    // Exactly one file remains, so neither failure left a temporary beside out.flac.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList { "out.flac" });
    // Tags that cannot be written are a warning only; --no-tags writes none.
    request.Kind = TOutputKind::Mp3;
    file("out.mp3", "not mpeg");
    request.Tags = true;
    // The bytes are not MPEG, so writing tags fails; that yields a warning and no failure.
    TFinishResult r = FinishOutput(root + "out.mp3", request, nullptr);
    EXPECT_TRUE(r.Failure.isEmpty());
    EXPECT_FALSE(r.Warning.isEmpty());
    file("out.mp3", SilentMp3(5));
    request.Tags = false;
    r = FinishOutput(root + "out.mp3", request, nullptr);
    EXPECT_TRUE(r.Warning.isEmpty());
    // With tags off, a valid MP3 comes back byte for byte.
    EXPECT_EQ(read("out.mp3"), SilentMp3(5));
}

} // namespace
