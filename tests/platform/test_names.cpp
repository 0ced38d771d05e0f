// The file system's name order and the file names of a dragged uri-list.
#include "FileNames.h"
#include "NameOrder.h"
#include "UriList.h"

#include <gtest/gtest.h>

TEST(NameOrder, UnitsComparedUpperCasedOneByOne)
{
    const struct {
        const char16_t *a, *b;
        int sign;
    } cases[] = {
        {u"abc", u"ABC", 0},
        {u"a.snr", u"B.snr", -1},
        {u"Z", u"_", -1}, // 'Z' is 0x5A, '_' 0x5F: no letter-first collation
        {u"a", u"ab", -1},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0}, // é and É
        {u"\u00e9", u"f", 1}, // by units, not by a language's alphabet
        {u"\u00df", u"SS", 1}, // ß has no single-unit upper case
        {u"\u00ff", u"\u0178", 0}, // ÿ and Ÿ, beyond Latin-1
        {u"\u03c3", u"\u03a3", 0}, // σ and Σ
        {u"\xDCE9", u"\xDCC9", 1}, // escaped bytes are compared as they are
        {u"\U0001F3B5", u"\U0001F3B6", -1},
    };
    for (const auto &c : cases) {
        const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
        const int r = CompareNamesIgnoringCase(a, b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << a.toStdString() << " / " << b.toStdString();
        const int back = CompareNamesIgnoringCase(b, a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
}

TEST(UriList, LocalFileNamesByteForByte)
{
    const QByteArray list = "# comment\r\n"
                            "file:///home/u/a%20b.snr\r\n"
                            "file://localhost/home/u/n%E9.snr\r\n"
                            "file:/home/u/short\n"
                            "FILE:///home/u/upper\r\n"
                            "file:///home/u/q%3F%23.snr?query#frag\r\n"
                            "file://otherhost/home/u/remote.snr\r\n"
                            "http://example.com/x.snr\r\n"
                            "file:relative\r\n"
                            "\r\n";
    const QStringList names = FileNamesFromUriList(list);
    QList<QByteArray> bytes;
    for (const QString &n : names)
        bytes << EncodeFileName(n);
    EXPECT_EQ(bytes, (QList<QByteArray>{"/home/u/a b.snr", "/home/u/n\xE9.snr", "/home/u/short", "/home/u/upper",
                         "/home/u/q?#.snr"}));
}
