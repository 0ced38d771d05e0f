// The file system's name order and the file names of a dragged uri-list.
#include "FileNames.h"
#include "NameOrder.h"
#include "UriList.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(NameOrder, UnitsComparedUpperCasedOneByOne)
{
    const struct {
        const char16_t *a, *b;
        int sign;
    } cases[] = {
        { u"abc", u"ABC", 0 },
        { u"a.snr", u"B.snr", -1 },
        { u"Z", u"_", -1 }, // 'Z' is 0x5A, '_' 0x5F: no letter-first collation
        { u"a", u"ab", -1 },
        { u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0 }, // é and É
        { u"\u00e9", u"f", 1 }, // by units, not by a language's alphabet
        { u"\u00df", u"SS", 1 }, // ß has no single-unit upper case
        { u"\u00ff", u"\u0178", 0 }, // ÿ and Ÿ, beyond Latin-1
        { u"\u03c3", u"\u03a3", 0 }, // σ and Σ
        { u"\xDCE9", u"\xDCC9", 1 }, // escaped bytes are compared as they are
        { u"\U0001F3B5", u"\U0001F3B6", -1 },
        // Greek letters with iota subscript upper-case to the capitals with prosgegrammeni.
        { u"\u1f80", u"\u1f88", 0 },
        { u"\u1f97", u"\u1f9f", 0 },
        { u"\u1fa7", u"\u1faf", 0 },
        { u"\u1fb3", u"\u1fbc", 0 },
        { u"\u1fc3", u"\u1fcc", 0 },
        { u"\u1ff3", u"\u1ffc", 0 },
        { u"\u1fb2", u"\u1fbc", -1 }, // with an accent there is no single capital: it stays
        { u"\u1f80", u"\u1f89", -1 },
    };
    for (const auto &c : cases) {
        const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
        const int r = CompareNamesIgnoringCase(a, b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << a.toStdString() << " / " << b.toStdString();
        const int back = CompareNamesIgnoringCase(b, a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
}

// Every unit of the basic plane against Unicode's simple upper case as Python's own tables give it: the
// one-unit upper case, or, where that takes several units, the one-unit title case (U+1F80 -> U+1F88).
TEST(NameOrder, EveryUnitUpperCasedAsUnicodesSimpleMapping)
{
    const char *script = R"(
for cp in range(0x10000):
    if 0xD800 <= cp <= 0xDFFF:
        continue
    c = chr(cp)
    u = c.upper() if len(c.upper()) == 1 else c.title() if len(c.title()) == 1 else c
    if u != c and ord(u) <= 0xFFFF:
        print('%04X %04X' % (cp, ord(u)))
)";
    QProcess python;
    python.start(QStringLiteral("python3"), { QStringLiteral("-c"), QString::fromLatin1(script) });
    ASSERT_TRUE(python.waitForFinished(60000)) << "python3 is needed for the reference";
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<char16_t> expected(0x10000);
    for (qsizetype u = 0; u < 0x10000; ++u)
        expected[u] = char16_t(u);
    int mapped = 0;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> pair = line.split(' ');
        if (pair.size() != 2)
            continue;
        expected[pair[0].toUInt(nullptr, 16)] = char16_t(pair[1].toUInt(nullptr, 16));
        ++mapped;
    }
    ASSERT_GT(mapped, 1000);
    int wrong = 0;
    for (qsizetype u = 0; u < 0x10000; ++u) {
        const char16_t got = UpperNameUnit(char16_t(u));
        if (got != expected[u] && ++wrong <= 20)
            ADD_FAILURE() << std::hex << "U+" << u << ": " << int(got) << " instead of " << int(expected[u]);
    }
    EXPECT_EQ(wrong, 0);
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
    EXPECT_EQ(bytes,
        (QList<QByteArray> {
            "/home/u/a b.snr", "/home/u/n\xE9.snr", "/home/u/short", "/home/u/upper", "/home/u/q?#.snr" }));
}

TEST(UriList, AnEscapeThatIsNotOneStaysLiterallyAndANulRefusesTheUri)
{
    const struct {
        QByteArray uri;
        QList<QByteArray> names; // empty: the URI is refused
    } cases[] = {
        { "file:///m/%zz.snr", { "/m/%zz.snr" } },
        { "file:///m/%2z.snr", { "/m/%2z.snr" } },
        { "file:///m/%G1.snr", { "/m/%G1.snr" } },
        { "file:///m/a%", { "/m/a%" } },
        { "file:///m/a%4", { "/m/a%4" } },
        { "file:///m/%%41.snr", { "/m/%A.snr" } },
        { "file:///m/%c3%A9.snr", { "/m/\xC3\xA9.snr" } },
        { "file:///m/a.snr%00junk.snr", {} },
        { QByteArray("file:///m/a.snr\0junk.snr", 24), {} },
    };
    for (const auto &c : cases) {
        QList<QByteArray> bytes;
        for (const QString &n : FileNamesFromUriList(c.uri + "\r\nfile:///m/next\r\n"))
            bytes << EncodeFileName(n);
        EXPECT_EQ(bytes, c.names + QList<QByteArray> { "/m/next" }) << c.uri.toStdString();
    }
}
