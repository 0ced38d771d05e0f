/*
 * Tests TFolderReader, which lists a folder as WIN32_FIND_DATAW records filtered by a TEnumMask,
 * together with the mask rules and the time conversions it uses. The List helper opens a folder,
 * runs FindFirst then FindNext until false, and maps the records by name. The tests check how file
 * types and permission bits become attribute bits, sizes and times, case-insensitive wildcard
 * rules, masks whose matching time stays bounded, names whose raw bytes must survive, subfolder
 * identities taken from the listing, which refuse a folder swapped in since, and FILETIME values
 * that saturate at both ends.
 */
#include "SearchTestUtil.h"

#include "FileNames.h"
#include "FileTimes.h"
#include "FolderReader.h"

#include <QSet>
#include <fcntl.h>
#include <limits>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString NameOf(const WIN32_FIND_DATAW &d)
{
    // cFileName is zero-terminated, so its length is found with char_traits.
    return QString(
        reinterpret_cast<const QChar *>(d.cFileName), int(std::char_traits<char16_t>::length(d.cFileName)));
}

std::map<QString, WIN32_FIND_DATAW> List(const QString &Folder, const QString &Mask)
{
    std::map<QString, WIN32_FIND_DATAW> out;
    TFolderReader reader;
    // EXPECT rather than ASSERT because this helper returns a value.
    EXPECT_TRUE(reader.Open(Folder));
    TEnumMask mask(Mask);
    WIN32_FIND_DATAW d;
    for (bool more = reader.FindFirst(mask, d); more; more = reader.FindNext(d))
        out[NameOf(d)] = d;
    return out;
}

TEST(FolderReader, AttributesSizesAndTimes)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    WriteBytes(root + "plain.snr", QByteArray(70000, 'x'));
    WriteBytes(root + ".hidden", "h");
    WriteBytes(root + "locked", "r");
    ASSERT_EQ(::chmod(QFile::encodeName(root + "locked").constData(), 0444), 0);
    QDir(root).mkdir("folder");
    ASSERT_EQ(::symlink("plain.snr", QFile::encodeName(root + "filelink").constData()), 0);
    ASSERT_EQ(::symlink("folder", QFile::encodeName(root + "folderlink").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(root + "dangling").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "pipe").constData(), 0644), 0);
    // Access time first, then modification time with half a second, as utimensat takes them.
    struct timespec times[2] = { { 1000000000, 0 }, { 1600000000, 500000000 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root + "plain.snr").constData(), times, 0), 0);

    auto all = List(root, QStringLiteral("*.*"));
    // "*.*" lists "." and "..".
    EXPECT_TRUE(all.count(QStringLiteral(".")) && all.count(QStringLiteral("..")));
    const struct {
        const char *Name;
        quint32 Attributes;
    } expected[] = {
        { "plain.snr", FILE_ATTRIBUTE_ARCHIVE },
        { ".hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN },
        { "locked", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY },
        { "folder", FILE_ATTRIBUTE_DIRECTORY },
        { "filelink", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT },
        { "folderlink", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT },
        { "dangling", FILE_ATTRIBUTE_REPARSE_POINT },
        { "pipe", FILE_ATTRIBUTE_SYSTEM },
    };
    for (const auto &e : expected) {
        ASSERT_TRUE(all.count(QString::fromUtf8(e.Name))) << e.Name;
        EXPECT_EQ(all[QString::fromUtf8(e.Name)].dwFileAttributes, e.Attributes) << e.Name;
    }
    const WIN32_FIND_DATAW &plain = all[QStringLiteral("plain.snr")];
    EXPECT_EQ(plain.nFileSizeLow, 70000u);
    EXPECT_EQ(plain.nFileSizeHigh, 0u);
    // The write and access times come from the stamps set above; creation time is only checked to
    // be non-zero.
    EXPECT_EQ(plain.ftLastWriteTime, UnixTimeToFileTime(1600000000, 500000000));
    EXPECT_EQ(plain.ftLastAccessTime, UnixTimeToFileTime(1000000000, 0));
    EXPECT_NE(plain.ftCreationTime, 0u);
    // A mode of 0 maps to normal, and a character device to system plus device.
    EXPECT_EQ(AttributesFromMode(0, false, false), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(
        AttributesFromMode(S_IFCHR | 0666, false, false), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE);
    ::chmod(QFile::encodeName(root + "locked").constData(), 0644);
}

TEST(FolderReader, EnumerationMasks)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    for (const char *name : { "a.snr", "B.SNR", "c.sns", "README", "x.snr.bak", "ab.txt", "été.snr" })
        WriteBytes(root + QString::fromUtf8(name), "1");
    auto names = [&](const char *mask) {
        QStringList out;
        for (const auto &[name, data] : List(root, QString::fromUtf8(mask)))
            if (name != "." && name != "..")
                out << name;
        out.sort();
        return out.join(u' ').toStdString();
    };
    // "*.*" and "*" list the same names, including the one without a dot.
    EXPECT_EQ(names("*.*"), "B.SNR README a.snr ab.txt c.sns x.snr.bak été.snr");
    EXPECT_EQ(names("*"), "B.SNR README a.snr ab.txt c.sns x.snr.bak été.snr");
    EXPECT_EQ(names("*.snr"), "B.SNR a.snr été.snr");
    EXPECT_EQ(names("?.sn?"), "B.SNR a.snr c.sns");
    // Case does not count, even for accented letters.
    EXPECT_EQ(names("ÉTÉ.*"), "été.snr");
    EXPECT_EQ(names("readme"), "README");
    EXPECT_EQ(names("*.snr*"), "B.SNR a.snr x.snr.bak été.snr");

    TFolderReader reader;
    EXPECT_FALSE(reader.Open(root + "missing/"));
    // Open fails on a missing folder and on a regular file given with a trailing "/".
    EXPECT_FALSE(reader.Open(root + "a.snr/"));
}

} // namespace

namespace
{

TEST(EnumMask, ThePlatformsWildcardRules)
{
    const struct {
        const char *Mask;
        const char *Name;
        bool Match;
    } cases[] = {
        // "?" at a "." or at the end of the name takes nothing, and so does the rest of its run.
        { "ab?", "ab", true },
        { "ab?", "abc", true },
        { "ab?", "abcd", false },
        { "a????", "ab", true },
        { "a?c", "abc", true },
        { "a?c", "ac", false },
        { "??", "abc", false },
        { "?.txt", ".txt", true },
        { "b??.txt", "b...txt", false },
        { "b??.txt", "b.txt", true },
        { "b??.txt", "bxy.txt", true },
        // "*" before "." stops at the last dot; a "." before a wildcard or at the end may meet the end.
        { "*.", "abc", true },
        { "*.", "a.b", false },
        { "*.", "..", true },
        { "abc.*", "abc", true },
        { "abc.*", "abc.d", true },
        { "abc.", "abc", true },
        { "abc.", "abc.d", false },
        { "abc*.", "abcde", true },
        { "abc*.", "abcde.fgh", false },
        { "*.snr", "a.snr", true },
        { "*.snr", "a.b.snr", true },
        { "*.snr", "a.snr.bak", false },
        { "*.snr", "snr", false },
        { "*.snr*", "x.snr.bak", true },
        { "*.tar.gz", "a.tar.gz", true },
        { "*.tar.gz", "a.tar.gz.part", false },
        { "x*.*", "x.y.z", true },
        { "x*.*", "xyz", true },
        // "*.*" is every name; a plain "*" any run; case never counts.
        { "*.*", "README", true },
        { "*", "x.y", true },
        { "a*b", "aXXb", true },
        { "a*b", "aXXbc", false },
        { "*.SNR", "b.snr", true },
        { "?.sn?", "B.SNR", true },
        { "ÉTÉ.*", "été.snr", true },
        { "readme", "README", true },
        { "readme", "READMEs", false },
    };
    // Each mask is built once and matched against its row's name alone.
    for (const auto &c : cases) {
        const TEnumMask mask(QString::fromUtf8(c.Mask));
        EXPECT_EQ(mask.Matches(QString::fromUtf8(c.Name)), c.Match) << c.Mask << " / " << c.Name;
    }
}

TEST(EnumMask, HostileMasksStayCheap)
{
    // Backtracking would take ages here; running all mask positions side by side does not.
    const QString name(255, u'a');
    // Sixteen stars before a final "b" that the 255-letter name lacks.
    const TEnumMask mask(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_FALSE(mask.Matches(name));
    // With its last letter changed to "b", the name matches.
    EXPECT_TRUE(mask.Matches(name.left(254) + u'b'));
    const TEnumMask dots(QStringLiteral("*.*.*.*.*.*.*.*.*.*.*.*.x"));
    // A name made only of dots never has the final "x".
    EXPECT_FALSE(dots.Matches(QString(255, u'.')));
}

TEST(FolderReader, FoldersHaveNoSize)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    QDir(root).mkdir("folder");
    ASSERT_EQ(::symlink("folder", QFile::encodeName(root + "folderlink").constData()), 0);
    auto all = List(root, QStringLiteral("*"));
    // Folders, links to folders and "." all report zero size in both halves.
    for (const char *name : { "folder", "folderlink", "." }) {
        EXPECT_EQ(all[QString::fromUtf8(name)].nFileSizeLow, 0u) << name;
        EXPECT_EQ(all[QString::fromUtf8(name)].nFileSizeHigh, 0u) << name;
    }
}

TEST(FolderReader, NamesKeepTheirBytes)
{
    QTemporaryDir dir;
    // Built as bytes so the test names below are not passed through a decoder on the way to disk.
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    const QByteArray names[] = { "n\xE9.txt", "\xFF.txt", "\xFE.txt", "\xEF\xBF\xBD.txt",
        "\xEF\xBB\xBF"
        "bom.txt" };
    for (const QByteArray &name : names)
        WriteRaw(root + name, name);
    QSet<QByteArray> seen;
    // The root is decoded for List, and each listed name is encoded back to compare bytes.
    for (const auto &[name, data] : List(DecodeFileName(root), QStringLiteral("*.txt")))
        seen.insert(EncodeFileName(name));
    // Every name comes back with its exact bytes and none is merged with another.
    EXPECT_EQ(seen, QSet<QByteArray>(std::begin(names), std::end(names)));
    RemoveRaw(root);
}

// A subfolder is known by its parent's listing, without a stat of its own: the identity is the one a stat
// gives, the folder opens against it, and a folder put in its place since the listing is refused.
TEST(FolderReader, SubfoldersAreKnownByTheListingAndASwapIsRefused)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    for (const char *name : { "a", "b", "c" })
        QDir(root).mkpath(QString::fromLatin1(name) + "/inner");
    WriteBytes(root + "file.snr", "x");
    TFolderReader reader;
    ASSERT_TRUE(reader.Open(root));
    std::map<QString, TFolderId> ids;
    // Walks the reader's entries by index rather than through FindFirst.
    for (int i = 0; i < reader.Count(); ++i) {
        const QString name(reinterpret_cast<const QChar *>(reader.Name(i)), reader.NameLength(i));
        TFolderId id;
        // Folders, "." and ".." among them, report an identity; the plain file does not.
        const bool folder = reader.SubfolderId(i, id);
        EXPECT_EQ(folder, name != "file.snr") << name.toStdString();
        if (folder && !reader.IsDotOrDotDot(i))
            ids[name] = id;
    }
    // Releases the listing before each subfolder is opened with its own reader.
    reader.Release();
    ASSERT_EQ(ids.size(), 3u);
    for (const auto &[name, id] : ids) {
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(root + name).constData(), &st), 0);
        // The identity is the device and inode pair that lstat gives.
        EXPECT_EQ(id, (TFolderId { quint64(st.st_dev), quint64(st.st_ino) })) << name.toStdString();
        TFolderReader sub;
        // Opening against an unchanged identity succeeds.
        EXPECT_TRUE(sub.Open(root + name, id)) << name.toStdString();
    }
    // b swapped for c, and c for a link to b: neither is walked under the old identity, and neither counts
    // as unreadable.
    ASSERT_EQ(
        ::rename(QFile::encodeName(root + "b").constData(), QFile::encodeName(root + "gone").constData()), 0);
    ASSERT_EQ(
        ::rename(QFile::encodeName(root + "c").constData(), QFile::encodeName(root + "b").constData()), 0);
    ASSERT_EQ(::symlink("a", QFile::encodeName(root + "c").constData()), 0);
    for (const char *name : { "b", "c" }) {
        TFolderReader sub;
        // Open with the old identity fails, and LastError stays 0, so the refusal is not counted
        // as an unreadable folder.
        EXPECT_FALSE(sub.Open(root + name, ids[QString::fromLatin1(name)])) << name;
        EXPECT_EQ(sub.LastError(), 0) << name;
    }
}

TEST(FileTimes, FarStampsSaturateInsteadOfOverflowing)
{
    constexpr FILETIME Max = FILETIME(std::numeric_limits<qint64>::max());
    // Unix time 0 equals the epoch offset in seconds scaled to 100-nanosecond ticks.
    EXPECT_EQ(UnixTimeToFileTime(0, 0), FILETIME(FileTimeEpochOffset) * 10000000u);
    // Exactly minus the offset gives 0, and anything earlier clamps to 0 rather than wrapping.
    EXPECT_EQ(UnixTimeToFileTime(-FileTimeEpochOffset, 0), 0u);
    EXPECT_EQ(UnixTimeToFileTime(-FileTimeEpochOffset - 1, 999999999), 0u);
    EXPECT_EQ(UnixTimeToFileTime(-1000000000000LL, 0), 0u); // year -29 700
    EXPECT_EQ(UnixTimeToFileTime(std::numeric_limits<qint64>::min(), 0), 0u);
    // Far-future times clamp to the largest qint64 value.
    EXPECT_EQ(UnixTimeToFileTime(1000000000000LL, 0), Max); // year 33 658
    EXPECT_EQ(UnixTimeToFileTime(std::numeric_limits<qint64>::max(), 999999999), Max);
    // The last whole second whose ticks still fit below Max.
    const qint64 lastSecond = std::numeric_limits<qint64>::max() / 10000000 - FileTimeEpochOffset - 1;
    EXPECT_LE(UnixTimeToFileTime(lastSecond, 999999999), Max);
    // The last second lands within two seconds' worth of ticks below Max.
    EXPECT_GT(UnixTimeToFileTime(lastSecond, 999999999), Max - 20000000u);
    EXPECT_LE(FileTimeToLocalFileTime(Max), Max);
    // Local conversion stays at or below Max even for an all-ones input.
    EXPECT_LE(FileTimeToLocalFileTime(~FILETIME(0)), Max);
}

} // namespace
