/*
 * Checks the file name codec: any byte string decoded to a QString encodes back to the same bytes,
 * valid UTF-8 decodes as ordinary text, different invalid byte strings never decode to equal
 * strings, and the display form shows a replacement mark where bytes could not be decoded.
 */
#include "FileNames.h"

#include <gtest/gtest.h>

TEST(FileNames, EveryByteStringRoundTrips)
{
    const QByteArray cases[] = {
        "plain.snr", "caf\xC3\xA9.snr", "caf\xE9", "n\xE9.txt", "\xFF.txt", "\xFE.txt", "\xEF\xBF\xBD.txt",
        "\xED\xB2\x80", // a surrogate written as UTF-8 is not valid UTF-8
        "\xF0\x9F\x8E\xB5 note", "\xF4\x90\x80\x80", "\xC0\xAF", "\xE2\x82", "\xF5\x80\x80", "-x",
    };
    for (const QByteArray &bytes : cases)
        EXPECT_EQ(EncodeFileName(DecodeFileName(bytes)), bytes) << bytes.toHex().constData();
    // Random bytes too (NUL and "/" cannot occur in a name, but the codec does not care).
    quint32 seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        // The length, 0 to 11, is taken before the seed advances for the bytes.
        const int len = int(seed % 12);
        for (int i = 0; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Takes bits from the upper half of the state, which vary more than the low bits.
            bytes.append(char(seed >> 16));
        }
        // Advances once more so the next round's length does not come from the state of this
        // round's last byte.
        seed = seed * 1103515245u + 12345u;
        // ASSERT stops at the first failing round rather than printing up to 2000 failures.
        ASSERT_EQ(EncodeFileName(DecodeFileName(bytes)), bytes) << bytes.toHex().constData();
    }
}

TEST(FileNames, DistinctBytesGiveDistinctNamesAndValidUtf8DecodesNormally)
{
    EXPECT_EQ(DecodeFileName(QByteArray("caf\xC3\xA9")), QStringLiteral("café"));
    EXPECT_EQ(DecodeFileName(QByteArray("\xF0\x9F\x8E\xB5")), QString::fromUcs4(U"\U0001F3B5"));
    const QString a = DecodeFileName(QByteArray("\xFF.txt"));
    const QString b = DecodeFileName(QByteArray("\xFE.txt"));
    const QString c = DecodeFileName(QByteArray("\xEF\xBF\xBD.txt"));
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    // Pins the exact code unit an undecodable byte decodes to.
    EXPECT_EQ(a.at(0).unicode(), 0xDCFF);
}

TEST(FileNames, DisplayShowsAReplacementMark)
{
    EXPECT_EQ(DisplayFileName(DecodeFileName(QByteArray("n\xE9.snr"))), QStringLiteral("n\uFFFD.snr"));
    // Valid names pass through the display form unchanged.
    EXPECT_EQ(DisplayFileName(QStringLiteral("café.snr")), QStringLiteral("café.snr"));
}
