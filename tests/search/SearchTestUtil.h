#pragma once
// Small helpers shared by the search tests: fixture files in a temporary folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <ostream>

inline void WriteBytes(const QString &Path, const QByteArray &Bytes)
{
    QDir().mkpath(Path.left(Path.lastIndexOf(u'/')));
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

// Failure messages show paths as text, with the bytes that are not printable escaped.
inline void PrintTo(const QByteArray &Bytes, std::ostream *Out)
{
    *Out << '"';
    for (char c : Bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            *Out << c;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            *Out << "\\x" << hex[b >> 4] << hex[b & 15];
        }
    }
    *Out << '"';
}

inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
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

// Removes a tree whatever its names hold (QTemporaryDir cannot name every byte string to remove it).
inline void RemoveRaw(const QByteArray &Path)
{
    ::nftw(
        Path.constData(), [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); },
        16, FTW_DEPTH | FTW_PHYS);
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
