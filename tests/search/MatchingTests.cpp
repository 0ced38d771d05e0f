#include "SearchTestUtil.h"
#include "kFindFileMatching.h"

#include "CodePage.h"
#include "FileTimes.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{

struct MaskCase {
    const char16_t *Text;
    const char16_t *Mask;
    bool Expected;
};

TEST(TextMatchesMask, Table)
{
    const MaskCase cases[] = {
        { u"abc", u"ABC", true },
        { u"ÉTÉ", u"été", true },
        { u"abc", u"a?c", true },
        { u"ac", u"a?c", false },
        { u"ab", u"ab?", true },
        { u"abc", u"ab?", true },
        { u"abcd", u"ab?", false },
        { u"", u"", true },
        { u"a", u"", false },
        { u"", u"?", true },
        { u"", u"*", true },
        { u"x", u"*", true },
        { u"file.txt", u"*.*", true },
        { u"file", u"*.*", false },
        { u"/d/file.", u"*.", true },
        { u"axbyd", u"a*b?d", true },
        { u"abd", u"a*?d", true },
        { u"aXa", u"*a?", true },
        { u"abc", u"*?c", true },
        { u"abcbd", u"a*b?d", false },
        { u"/r/x.SNR", u"*.snr", true },
        { u"/r/x.snr.bak", u"*.snr", false },
        { u"mississippi", u"*sip*", true },
        { u"ab", u"abc", false },
        { u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
          u"aaa",
            u"*a*a*a*a*a*a*a*a*b", false },
        { u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
          u"aab",
            u"*a*a*a*a*a*a*a*a*b", true },
    };
    for (const MaskCase &c : cases)
        EXPECT_EQ(TextMatchesMask(QString::fromUtf16(c.Text), QString::fromUtf16(c.Mask)), c.Expected)
            << QString::fromUtf16(c.Text).toStdString() << " / " << QString::fromUtf16(c.Mask).toStdString();
    // The texts end at their first NUL.
    EXPECT_TRUE(TextMatchesMask(QString::fromUtf16(u"ab\0cd", 5), QStringLiteral("ab")));
}

TEST(CharTables, SingleByteCodePage)
{
    BuildCharTables();
    EXPECT_EQ(ByteLowerMap[quint8('A')], 'a');
    EXPECT_EQ(ByteLowerMap[0xC9], 0xE9); // É
    EXPECT_EQ(ByteLowerMap[0x8A], 0x9A); // Š
    EXPECT_EQ(ByteLowerMap[0x9F], 0xFF); // Ÿ
    EXPECT_EQ(ByteLowerMap[0xD7], 0xD7); // ×
    EXPECT_TRUE(ByteDelimiter[0]);
    EXPECT_TRUE(ByteDelimiter[quint8(' ')]);
    EXPECT_FALSE(ByteDelimiter[0xE9]);
    EXPECT_FALSE(ByteDelimiter[quint8('7')]);
    EXPECT_EQ(WideLowerMap[0x212A], u'k'); // KELVIN SIGN
    EXPECT_TRUE(WideDelimiter[0]);
    EXPECT_FALSE(WideDelimiter[0x4E2D]);
    TStringVariants v;
    MakePhraseVariants(QStringLiteral("€é中"), v);
    EXPECT_EQ(v.Ansi, QByteArray("\x80\xE9?"));
    EXPECT_EQ(v.Utf8, QStringLiteral("€é中").toUtf8());
    EXPECT_EQ(v.Unicode, QStringLiteral("€é中"));
}

class ScanTest : public ::testing::Test
{
protected:
    // Memory-backed when possible: the differential test writes thousands of small files.
    QTemporaryDir dir { QFileInfo(QStringLiteral("/dev/shm")).isWritable()
            ? QStringLiteral("/dev/shm/scan-XXXXXX")
            : QString() };
    int serial = 0;

    bool Scan(const QByteArray &Bytes, const QString &Phrase, TContentSearchOptions Options = {})
    {
        const QString path = dir.filePath(QString::number(++serial));
        WriteBytes(path, Bytes);
        TStringVariants v;
        MakePhraseVariants(Phrase, v);
        const bool found = ScanFileForPhrase(path, v, Options);
        QFile::remove(path);
        return found;
    }
};

const QByteArray Bom16Le("\xFF\xFE");
const QByteArray Bom16Be("\xFE\xFF");
const QByteArray Bom8("\xEF\xBB\xBF");

// The same text in each encoding the scanner reads, with its byte-order mark.
QByteArray Encode(const QString &Text, int Encoding)
{
    switch (Encoding) {
    case 0:
        return UnicodeToCp1252(Text);
    case 1:
        return Bom16Le + Utf16Bytes(Text, false);
    case 2:
        return Bom16Be + Utf16Bytes(Text, true);
    default:
        return Bom8 + Text.toUtf8();
    }
}

TEST_F(ScanTest, ByteOrderMarksChooseTheEncoding)
{
    const QString text = QStringLiteral("Le son de l'élan dans la forêt");
    for (int e = 0; e < 4; ++e) {
        EXPECT_TRUE(Scan(Encode(text, e), QStringLiteral("élan"))) << e;
        EXPECT_TRUE(Scan(Encode(text, e), QStringLiteral("DANS LA"))) << e;
        EXPECT_FALSE(Scan(Encode(text, e), QStringLiteral("DANS LA"), { csoCaseSensitive })) << e;
        // Accented capitals fold in the single-byte and UTF-16 tables, not through UTF-8's byte maps.
        EXPECT_EQ(Scan(Encode(text, e), QStringLiteral("FORÊT")), e != 3) << e;
        EXPECT_FALSE(Scan(Encode(text, e), QStringLiteral("élans"))) << e;
    }
    // Without their marks UTF-16 and UTF-8 files are read as single bytes.
    EXPECT_FALSE(Scan(Utf16Bytes(text, false), QStringLiteral("élan")));
    EXPECT_FALSE(Scan(text.toUtf8(), QStringLiteral("élan")));
    EXPECT_TRUE(Scan(text.toUtf8(), QStringLiteral("dans")));
    // A file of one byte, even the first byte of a mark, is single-byte text.
    EXPECT_TRUE(Scan("a", QStringLiteral("A")));
    EXPECT_FALSE(Scan("\xFF", QStringLiteral("ÿÿ")));
    EXPECT_TRUE(Scan("\xFF", QStringLiteral("ÿ")));
    // EF BB without BF is single-byte text from the first byte.
    EXPECT_TRUE(Scan("\xEF\xBBX", QStringLiteral("ï»x")));
}

TEST_F(ScanTest, OccurrenceInsideAFailedPartialMatch)
{
    for (int e = 0; e < 4; ++e) {
        EXPECT_TRUE(Scan(Encode(QStringLiteral("aaab"), e), QStringLiteral("aab"))) << e;
        EXPECT_TRUE(Scan(Encode(QStringLiteral("xababac"), e), QStringLiteral("abac"))) << e;
        EXPECT_TRUE(Scan(Encode(QStringLiteral("ééééa"), e), QStringLiteral("éééa"))) << e;
        // With whole words the first candidate fails the word test, a later one passes.
        EXPECT_TRUE(Scan(Encode(QStringLiteral("abab ab"), e), QStringLiteral("ab"), { csoWholeWord })) << e;
    }
}

TEST_F(ScanTest, WholeWordAndNegate)
{
    for (int e = 0; e < 4; ++e) {
        const TContentSearchOptions ww { csoWholeWord };
        EXPECT_TRUE(Scan(Encode(QStringLiteral("son de cloche"), e), QStringLiteral("son"), ww)) << e;
        EXPECT_TRUE(Scan(Encode(QStringLiteral("son de cloche"), e), QStringLiteral("cloche"), ww)) << e;
        EXPECT_TRUE(Scan(Encode(QStringLiteral("(son)"), e), QStringLiteral("son"), ww)) << e;
        EXPECT_FALSE(Scan(Encode(QStringLiteral("sons de cloches"), e), QStringLiteral("son"), ww)) << e;
        EXPECT_FALSE(Scan(Encode(QStringLiteral("1son de 2cloche2"), e), QStringLiteral("cloche"), ww)) << e;
        EXPECT_FALSE(Scan(Encode(QStringLiteral("ason"), e), QStringLiteral("son"), ww)) << e;
        EXPECT_FALSE(Scan(Encode(QStringLiteral("sonétait"), e), QStringLiteral("son"), ww)) << e;
        const TContentSearchOptions neg { csoNegate };
        EXPECT_FALSE(Scan(Encode(QStringLiteral("son de cloche"), e), QStringLiteral("cloche"), neg)) << e;
        EXPECT_TRUE(Scan(Encode(QStringLiteral("son de cloche"), e), QStringLiteral("bruit"), neg)) << e;
        EXPECT_TRUE(
            Scan(Encode(QStringLiteral("sons"), e), QStringLiteral("son"), { csoNegate, csoWholeWord }))
            << e;
    }
}

TEST_F(ScanTest, Utf8CharacterBoundaries)
{
    // ASCII right after a multi-byte character starts a match.
    EXPECT_TRUE(Scan(Bom8 + QStringLiteral("éabc").toUtf8(), QStringLiteral("abc")));
    EXPECT_FALSE(Scan(Bom8 + QStringLiteral("éabc").toUtf8(), QStringLiteral("abc"), { csoWholeWord }));
    EXPECT_TRUE(Scan(Bom8 + QStringLiteral("€abc€").toUtf8(), QStringLiteral("abc"), { csoWholeWord }));
    // Byte maps of the single-byte code page fold A-Z in UTF-8 text, not the bytes of other letters.
    EXPECT_TRUE(Scan(Bom8 + QByteArray("ABC"), QStringLiteral("abc")));
    EXPECT_FALSE(Scan(Bom8 + QStringLiteral("É").toUtf8(), QStringLiteral("é")));
    // A character beyond 16 bits: a letter keeps a word whole, an emoji delimits.
    EXPECT_FALSE(Scan(Bom8 + QStringLiteral("𝐀mot").toUtf8(), QStringLiteral("mot"), { csoWholeWord }));
    EXPECT_TRUE(Scan(Bom8 + QStringLiteral("😀mot😀").toUtf8(), QStringLiteral("mot"), { csoWholeWord }));
}

TEST_F(ScanTest, CandidatesFromTheRarestUnits)
{
    // Phrases whose rarest units stand in the middle or at the end, in texts full of their common units and
    // of near misses.
    const struct {
        const char16_t *Text;
        const char16_t *Phrase;
        TContentSearchOptions Options;
        bool Found;
    } cases[] = {
        { u"aaaaaaaaaaaab", u"aab", {}, true },
        { u"aaaaaaaaaaaaba", u"aab", { csoWholeWord }, false },
        { u"e e ee eee e e x ex", u"e ex", {}, false },
        { u"e e ee eee e e ex", u"e ex", { csoWholeWord }, true },
        { u"ZEBRE ZEBR vertical ZEBRA", u"Vertical Zebra", {}, true },
        { u"ZEBRE ZEBR vertical ZEBRA", u"Vertical Zebra", { csoCaseSensitive }, false },
        { u"azebra zebras zebra", u"zebra", { csoWholeWord }, true },
        { u"azebra zebras", u"zebra", { csoWholeWord }, false },
        { u"qu il quil qu'Il", u"QU'IL", {}, true },
        { u"été ete", u"ÉTÉ", {}, true },
        { u"x-x-x-x-xx--xx", u"x--x", {}, true },
        { u"x-x-x-x-xx--xx", u"x---x", {}, false },
    };
    for (const auto &c : cases)
        for (int e = 0; e < 4; ++e) {
            // The single-byte maps do not fold accented capitals in UTF-8 text.
            if (e == 3 && QStringView(c.Phrase).contains(u'É'))
                continue;
            for (int level = 0; level < 4; ++level) {
                SetScanVectorLevel(level);
                EXPECT_EQ(
                    Scan(Encode(QString::fromUtf16(c.Text), e), QString::fromUtf16(c.Phrase), c.Options),
                    c.Found)
                    << QString::fromUtf16(c.Phrase).toStdString() << " in "
                    << QString::fromUtf16(c.Text).toStdString() << " encoding " << e << " level " << level;
            }
            SetScanVectorLevel(3);
        }
}

TEST_F(ScanTest, PhraseInEachStageOfTheVectorFinders)
{
    // The finders test the rarest unit ("o" of "sonar") alone while it is scarce and both units at once once
    // it is common. Long texts where it is absent, sprinkled densely (the finders switch after a few KiB) or
    // sparsely; the phrase in each vector of a round, around the switch and far after it.
    for (int gap : { 0, 40, 2000 })
        for (int e : { 0, 1 }) {
            QString plain(12000, u'x');
            for (int k = gap; gap && k < plain.size(); k += gap)
                plain[k] = u'o';
            for (int level = 0; level < 4; ++level) {
                SetScanVectorLevel(level);
                EXPECT_FALSE(Scan(Encode(plain, e), QStringLiteral("sonar")))
                    << gap << " " << e << " " << level;
                for (int at : { 5, 40, 70, 100, 140, 200, 250, 2040, 2050, 4090, 4100, 9000 }) {
                    QString text = plain;
                    text.replace(at, 5, QStringLiteral("sonar"));
                    EXPECT_TRUE(Scan(Encode(text, e), QStringLiteral("sonar")))
                        << gap << " " << e << " " << level << " " << at;
                }
            }
            SetScanVectorLevel(3);
        }
}

TEST_F(ScanTest, Utf8InvalidSequencesDelimitWholeWords)
{
    // Bytes after the mark, in hexadecimal; the phrase "a" as a whole word is found next to anything that is
    // not a valid UTF-8 letter or digit.
    const struct {
        const char *Hex;
        bool Found;
    } cases[] = {
        { "61 F5 80 80", true }, // no lead byte above F4
        { "F5 80 80 61", true }, { "F8 80 80 61", true }, { "61 F8 80 80", true }, { "FF 80 80 80 61", true },
        { "F7 BF BF BF 61", true }, { "C0 A1 61", true }, // over-long forms
        { "61 C1 81", true }, { "E0 81 81 61", true }, { "F0 81 81 81 61", true },
        { "ED A0 80 61", true }, // a surrogate
        { "F4 90 80 80 61", true }, // beyond U+10FFFF
        { "E4 B8 61", true }, // cut short
        { "80 80 61", true }, // no lead byte
        { "E4 B8 AD 61", false }, // valid letters keep the word whole
        { "61 C3 A9", false }, { "F0 9D 90 80 61", false },
        { "F4 8F BF BF 61", true }, // valid, but not a letter
    };
    for (const auto &c : cases)
        EXPECT_EQ(Scan(Bom8 + QByteArray::fromHex(c.Hex), QStringLiteral("a"), { csoWholeWord }), c.Found)
            << c.Hex;
}

TEST_F(ScanTest, PhraseAcrossTheReadBoundary)
{
    // The first read after a mark starts behind it, so the boundary is counted in units of the text.
    for (int e = 0; e < 4; ++e) {
        const int boundary = (e == 1 || e == 2) ? 61440 / 2 : 61440;
        for (int end = boundary - 3; end <= boundary + 3; ++end) {
            QString head(end - 5, u'x');
            head[head.size() - 1] = u' ';
            for (bool whole : { false, true }) {
                const TContentSearchOptions options
                    = whole ? TContentSearchOptions { csoWholeWord } : TContentSearchOptions {};
                EXPECT_TRUE(
                    Scan(Encode(head + QStringLiteral("sonar xxxx"), e), QStringLiteral("sonar"), options))
                    << e << " " << end << " " << whole;
                EXPECT_EQ(
                    Scan(Encode(head + QStringLiteral("sonary xxx"), e), QStringLiteral("sonar"), options),
                    !whole)
                    << e << " " << end;
                // The phrase ends the file.
                EXPECT_TRUE(
                    Scan(Encode(head + QStringLiteral("sonar"), e), QStringLiteral("sonar"), options));
            }
        }
    }
}

TEST_F(ScanTest, PhraseAcrossTheBoundariesOfALargeFile)
{
    // A large file is read in larger blocks after its first one: the phrase across each boundary, at
    // offsets around it, in single-byte text and in UTF-16.
    constexpr int First = 61440, Later = 262144;
    for (int e : { 0, 1 }) {
        const int unit = e == 1 ? 2 : 1, mark = e == 1 ? 2 : 0;
        const QByteArray plain = Encode(QString(First + Later + 4096, u'x'), e);
        // The text at a unit's place, in the file's encoding.
        auto put = [&](QByteArray &file, int at, const char *text) {
            for (int k = 0; text[k]; ++k)
                file[mark + (at + k) * unit] = text[k];
        };
        for (const int boundary : { First, First + Later }) {
            for (int shift : { -4, -2, 0 }) {
                const int at = (boundary + shift * unit - mark) / unit;
                QByteArray file = plain;
                put(file, at - 1, " sonar ");
                EXPECT_TRUE(Scan(file, QStringLiteral("sonar"), { csoWholeWord }))
                    << e << " " << boundary << " " << shift;
                put(file, at + 5, "y");
                EXPECT_FALSE(Scan(file, QStringLiteral("sonar"), { csoWholeWord }))
                    << e << " " << boundary << " " << shift;
            }
        }
    }
}

TEST_F(ScanTest, UnreadableFileRaises)
{
    TStringVariants v;
    MakePhraseVariants(QStringLiteral("x"), v);
    EXPECT_THROW(ScanFileForPhrase(dir.filePath("missing"), v, {}), EContentScanError);
    EXPECT_THROW(ScanFileForPhrase(dir.path(), v, {}), EContentScanError);
}

// ---------------------------------------------------------------------------------------------------------
// Differential test: the scanners against a plain search over every start position.

bool IsCont(quint8 b)
{
    return (b & 0xC0) == 0x80;
}

bool RefDelimiterChar(const QByteArray &Run)
{
    if (Run.isEmpty())
        return true;
    const QString s = QString::fromUtf8(Run);
    const auto cps = s.toUcs4();
    if (cps.size() != 1 || s.toUtf8() != Run)
        return true;
    return !QChar::isLetterOrNumber(char32_t(cps[0]));
}

bool ReferenceScan(const QByteArray &File, const TStringVariants &V, TContentSearchOptions O)
{
    BuildCharTables();
    const bool cs = O.Contains(csoCaseSensitive), ww = O.Contains(csoWholeWord);
    bool found = false;
    auto finish = [&] { return O.Contains(csoNegate) ? !found : found; };
    const auto *b = reinterpret_cast<const quint8 *>(File.constData());
    const qsizetype n = File.size();
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool be = b[0] == 0xFE;
        std::vector<quint16> t;
        for (qsizetype i = 2; i + 1 < n; i += 2)
            t.push_back(be ? quint16(b[i] << 8 | b[i + 1]) : quint16(b[i + 1] << 8 | b[i]));
        const auto *p = reinterpret_cast<const quint16 *>(V.Unicode.utf16());
        const size_t len = size_t(V.Unicode.size());
        const quint16 *map = cs ? WideExactMap : WideLowerMap;
        for (size_t s = 0; !found && s + len <= t.size(); ++s) {
            bool eq = true;
            for (size_t k = 0; eq && k < len; ++k)
                eq = map[t[s + k]] == map[p[k]];
            if (eq && ww)
                eq = WideDelimiter[s ? t[s - 1] : 0] && WideDelimiter[s + len < t.size() ? t[s + len] : 0];
            found = eq;
        }
        return finish();
    }
    const quint8 *map = cs ? ByteExactMap : ByteLowerMap;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        const QByteArray t = File.mid(3);
        const auto *u = reinterpret_cast<const quint8 *>(t.constData());
        const qsizetype m = t.size();
        std::vector<bool> boundary(size_t(m) + 1, false);
        std::vector<qsizetype> runStart(size_t(m) + 1, 0);
        int runLength = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i < m; ++i) {
            if (i == 0 || !IsCont(u[i]) || u[i - 1] < 0x80 || runLength == 8) {
                boundary[size_t(i)] = true;
                start = i;
                runLength = 0;
            }
            runStart[size_t(i)] = start;
            ++runLength;
        }
        const auto *p = reinterpret_cast<const quint8 *>(V.Utf8.constData());
        const qsizetype len = V.Utf8.size();
        for (qsizetype s = 0; !found && s + len <= m; ++s) {
            if (!boundary[size_t(s)])
                continue;
            bool eq = true;
            for (qsizetype k = 0; eq && k < len; ++k)
                eq = map[u[s + k]] == map[p[k]];
            if (eq && ww) {
                const QByteArray before
                    = s ? t.mid(runStart[size_t(s - 1)], s - runStart[size_t(s - 1)]) : QByteArray();
                qsizetype q = s + len, l = 0;
                if (q < m) {
                    l = 1;
                    if (u[q] >= 0x80)
                        while (q + l < m && l < 8 && IsCont(u[q + l]))
                            ++l;
                }
                eq = RefDelimiterChar(before) && RefDelimiterChar(t.mid(q, l));
            }
            found = eq;
        }
        return finish();
    }
    const auto *p = reinterpret_cast<const quint8 *>(V.Ansi.constData());
    const qsizetype len = V.Ansi.size();
    for (qsizetype s = 0; !found && s + len <= n; ++s) {
        bool eq = true;
        for (qsizetype k = 0; eq && k < len; ++k)
            eq = map[b[s + k]] == map[p[k]];
        if (eq && ww)
            eq = ByteDelimiter[s ? b[s - 1] : 0] && ByteDelimiter[s + len < n ? b[s + len] : 0];
        found = eq;
    }
    return finish();
}

TEST_F(ScanTest, DifferentialAgainstPlainSearch)
{
    QRandomGenerator rng(20261215);
    const QString alphabet = QStringLiteral("aabAB  1é\u00C9\u0160\u0161k\u212A-\u20AC\u4E2D");
    const char *rawBytes = "\x80\xA9\xC3\xE2\x82\xF0\x9F\xBF";
    const char leadBytes[] = "\xC0\xC1\xE0\xED\xF4\xF5\xF7\xF8\xFB\xFD\xFE\xFF";
    const char continuations[] = "\x80\x81\x90\xA0\xBF";
    auto randomText = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet[rng.bounded(int(alphabet.size()))];
        return s;
    };
    int mismatches = 0, founds = 0, runs = 0;
    for (int round = 0; round < 200; ++round) {
        const bool large = round % 40 == 0;
        // Every third phrase is longer, so that its rarest units stand anywhere in it, and is planted in the
        // text now and then.
        const bool longer = round % 3 == 2;
        const QString phrase = randomText(1 + rng.bounded(longer ? 7 : 4));
        QString text = randomText(large ? 61440 + rng.bounded(300) : rng.bounded(60));
        if (large) // put the phrase across the first read boundary now and then
            text.replace(61430 + rng.bounded(10), phrase.size(), phrase);
        else if (longer && rng.bounded(2))
            text.insert(rng.bounded(int(text.size()) + 1), phrase);
        TStringVariants v;
        MakePhraseVariants(phrase, v);
        for (int e = 0; e < 5; ++e) {
            QByteArray file = e < 4 ? Encode(text, e) : Bom8;
            if (e == 4) { // UTF-8 with stray bytes and over-long runs of continuation bytes
                for (QChar c : text) {
                    file += QString(c).toUtf8();
                    if (rng.bounded(6) == 0)
                        file += QByteArray(1 + rng.bounded(10), rawBytes[rng.bounded(8)]);
                    else if (rng.bounded(12) == 0) { // a lead byte, valid or not, and what may follow it
                        file += leadBytes[rng.bounded(int(sizeof leadBytes) - 1)];
                        for (int k = rng.bounded(4); k > 0; --k)
                            file += continuations[rng.bounded(int(sizeof continuations) - 1)];
                    }
                }
            }
            if (e == 1 && rng.bounded(2))
                file += 'z'; // an odd final byte is ignored
            for (int o = 0; o < 8; ++o) {
                TContentSearchOptions options;
                if (o & 1)
                    options.Include(csoCaseSensitive);
                if (o & 2)
                    options.Include(csoWholeWord);
                if (o & 4)
                    options.Include(csoNegate);
                const bool expected = ReferenceScan(file, v, options);
                // Every way of finding candidates: plain loop, 16-, 32- and 64-byte vectors.
                const int level = (round + o) % 4;
                SetScanVectorLevel(level);
                const bool got = Scan(file, phrase, options);
                SetScanVectorLevel(3);
                ++runs;
                founds += expected != options.Contains(csoNegate);
                if (got != expected && ++mismatches < 10)
                    ADD_FAILURE() << "encoding " << e << " options " << o << " level " << level << " phrase "
                                  << phrase.toStdString() << " text " << text.left(200).toStdString();
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(founds, runs / 10); // the cases must exercise both answers
}

// ---------------------------------------------------------------------------------------------------------

class TimeZone
{
public:
    explicit TimeZone(const char *Zone)
        : fOld(qgetenv("TZ"))
        , fHad(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", Zone);
        tzset();
    }
    ~TimeZone()
    {
        if (fHad)
            qputenv("TZ", fOld);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray fOld;
    bool fHad;
};

FILETIME Utc(qint64 UnixSeconds, qint64 Ms = 0)
{
    return UnixTimeToFileTime(UnixSeconds, Ms * 1000000);
}

TEST(FileTimeToLocalDateTime, DaysSince1899)
{
    TimeZone zone("UTC0");
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(Utc(-2209161600LL)), 0.0); // 1899-12-30 00:00
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(Utc(43200)), 25569.5); // 1970-01-01 12:00
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(Utc(-2209161600LL - 64800)), -1.25); // 1899-12-29 06:00
    EXPECT_DOUBLE_EQ(
        FileTimeToLocalDateTime(Utc(0, 1) + 9999), 25569.0 + 1.0 / 86400000.0); // below 1 ms dropped
    TimeZone paris("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(Utc(43200)), 25569.5 + 1.0 / 24); // winter: +1 h
    EXPECT_DOUBLE_EQ(
        FileTimeToLocalDateTime(Utc(15552000 + 43200)), 25569.5 + 180 + 2.0 / 24); // summer: +2 h
}

} // namespace
