#pragma once
// Small helpers shared by the search tests: fixture files in a temporary folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>

inline void WriteBytes(const QString &Path, const QByteArray &Bytes)
{
    QDir().mkpath(Path.left(Path.lastIndexOf(u'/')));
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

// A file named by bytes, as the system sees it (a name need not be UTF-8).
inline void WriteRaw(const QByteArray &Path, const QByteArray &Bytes)
{
    QFile f;
    const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << Path.toHex().constData();
    ASSERT_TRUE(f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

inline QByteArray Utf16Bytes(const QString &Text, bool BigEndian)
{
    QByteArray out;
    for (QChar c : Text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(BigEndian ? hi : lo).append(BigEndian ? lo : hi);
    }
    return out;
}
