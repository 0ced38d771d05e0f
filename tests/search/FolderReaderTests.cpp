#include "SearchTestUtil.h"

#include "FileTimes.h"
#include "FolderReader.h"

#include <QSet>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString NameOf(const WIN32_FIND_DATAW &d)
{
    return QString::fromUtf16(d.cFileName);
}

std::map<QString, WIN32_FIND_DATAW> List(const QString &Folder, const QString &Mask)
{
    std::map<QString, WIN32_FIND_DATAW> out;
    TFolderReader reader;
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
    struct timespec times[2] = { { 1000000000, 0 }, { 1600000000, 500000000 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root + "plain.snr").constData(), times, 0), 0);

    auto all = List(root, QStringLiteral("*.*"));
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
    EXPECT_EQ(plain.ftLastWriteTime, UnixTimeToFileTime(1600000000, 500000000));
    EXPECT_EQ(plain.ftLastAccessTime, UnixTimeToFileTime(1000000000, 0));
    EXPECT_NE(plain.ftCreationTime, 0u);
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
    EXPECT_EQ(names("*.*"), "B.SNR README a.snr ab.txt c.sns x.snr.bak été.snr");
    EXPECT_EQ(names("*"), "B.SNR README a.snr ab.txt c.sns x.snr.bak été.snr");
    EXPECT_EQ(names("*.snr"), "B.SNR a.snr été.snr");
    EXPECT_EQ(names("?.sn?"), "B.SNR a.snr c.sns");
    EXPECT_EQ(names("ÉTÉ.*"), "été.snr");
    EXPECT_EQ(names("readme"), "README");
    EXPECT_EQ(names("*.snr*"), "B.SNR a.snr x.snr.bak été.snr");

    TFolderReader reader;
    EXPECT_FALSE(reader.Open(root + "missing/"));
    EXPECT_FALSE(reader.Open(root + "a.snr/"));
}

} // namespace
