#include "Mp3Encoder.h"

#include "Process.h"
#include "TempOutput.h"
#include "WavReader.h"

#include <QCoreApplication>

#include <lame/lame.h>

#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

struct TLameDeleter {
    void operator()(lame_global_flags *g) const { lame_close(g); }
};

QString lameFailure(int code)
{
    return QCoreApplication::translate("Convert", "encodage MP3 impossible (LAME : %1)").arg(code);
}

} // namespace

bool EncodeWavToMp3(
    int WavFd, int Mp3Fd, const TEncodeSettings &Settings, const std::atomic<bool> *Stop, QString *Reason)
{
    QString local;
    QString &reason = Reason ? *Reason : local;
    reason.clear();
    TWavReader wav(WavFd);
    if (!wav.Open(&reason))
        return false;
    const TWavFormat &f = wav.Format();
    if (f.Channels > 2) {
        reason = QCoreApplication::translate("Convert", "le MP3 ne porte qu'un ou deux canaux, pas %1")
                     .arg(f.Channels);
        return false;
    }
    std::unique_ptr<lame_global_flags, TLameDeleter> lame(lame_init());
    if (!lame) {
        reason = SystemErrorText(ENOMEM);
        return false;
    }
    lame_set_num_channels(lame.get(), int(f.Channels));
    lame_set_in_samplerate(lame.get(), int(f.SampleRate));
    // A rate MP3 holds stays: LAME would otherwise lower it at the low qualities, and a player would get
    // another number of samples than the decoder made.
    for (const unsigned rate : { 8000u, 11025u, 12000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u })
        if (f.SampleRate == rate)
            lame_set_out_samplerate(lame.get(), int(rate));
    lame_set_mode(lame.get(), f.Channels == 1 ? MONO : JOINT_STEREO);
    lame_set_num_samples(lame.get(), (unsigned long)qMin<quint64>(f.Frames(), 0xFFFFFFFFu));
    lame_set_VBR(lame.get(), vbr_default);
    lame_set_VBR_quality(lame.get(), float(qBound(0, Settings.Mp3Quality, 9)));
    // The tags are the program's own (ID3v2.4, written afterwards); the LAME tag is written at the end.
    lame_set_write_id3tag_automatic(lame.get(), 0);
    lame_set_bWriteVbrTag(lame.get(), 1);
    if (const int code = lame_init_params(lame.get()); code < 0) {
        reason = lameFailure(code);
        return false;
    }
    const off_t start = ::lseek(Mp3Fd, 0, SEEK_CUR);

    constexpr int kBlock = 8192; // frames per read
    std::vector<int> scaled;
    // LAME's own bound for the output of a block: 1.25 times the samples, and 7200 bytes.
    std::vector<unsigned char> mp3(size_t(kBlock) * 5 / 4 + 7200);
    const unsigned shift = 32 - f.Bits;
    // What LAME made of a block or of its end, written out; false with the reason when it failed.
    auto put = [&](int Bytes) {
        if (Bytes < 0) {
            reason = lameFailure(Bytes);
            return false;
        }
        if (const int e = WriteAll(Mp3Fd, mp3.data(), size_t(Bytes))) {
            reason = SystemErrorText(e);
            return false;
        }
        return true;
    };
    const bool read
        = wav.ReadBlocks(kBlock, Stop, &reason, [&](const std::vector<int32_t> &samples, qint64 n) {
              // LAME takes integers at the full range of an int.
              scaled.resize(samples.size());
              for (size_t i = 0; i < samples.size(); ++i)
                  scaled[i] = int(uint32_t(samples[i]) << shift);
              const int bytes = f.Channels == 2 ? lame_encode_buffer_interleaved_int(
                                    lame.get(), scaled.data(), int(n), mp3.data(), int(mp3.size()))
                                                : lame_encode_buffer_int(lame.get(), scaled.data(),
                                                    scaled.data(), int(n), mp3.data(), int(mp3.size()));
              return put(bytes);
          });
    if (!read || !put(lame_encode_flush(lame.get(), mp3.data(), int(mp3.size()))))
        return false;
    // The LAME tag takes the place LAME kept for it in front of the frames.
    unsigned char tag[4096];
    const size_t tagSize = lame_get_lametag_frame(lame.get(), tag, sizeof tag);
    if (tagSize > 0 && tagSize <= sizeof tag && start >= 0) {
        if (::pwrite(Mp3Fd, tag, tagSize, start) != ssize_t(tagSize)) {
            reason = SystemErrorText(errno ? errno : EIO);
            return false;
        }
    }
    return true;
}
