/*
 * Gives each test a fresh temporary folder whose root path holds a space, an accented letter and a
 * literal "$x", so scripts or paths that quote or encode badly fail. Helpers write executable
 * shell scripts and raw-named files, then read them back, all relative to root, which SetUp must
 * set first.
 */
#pragma once
// A temporary folder with fake decoders written as small shell scripts.
#include "FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

// Makes gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class ScriptFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The trailing slash lets helpers append a relative name directly.
        root = tmp.path() + QStringLiteral("/dossier é $x/");
        QDir().mkpath(root);
    }

    // An executable shell script at root + name.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = root + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        // Without the execute bit the script could not be run as a decoder.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // A file by its bytes, so that any name can be made.
    void file(const QByteArray &relative, const QByteArray &data = "resource")
    {
        // Works in encoded bytes with POSIX calls so that names QString cannot hold can still be
        // created.
        const QByteArray path = EncodeFileName(root) + relative;
        const qsizetype slash = path.lastIndexOf('/');
        QDir().mkpath(DecodeFileName(path.left(slash)));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
        ::close(fd);
    }
    QByteArray read(const QString &relative) const
    {
        QFile f(root + relative);
        // A missing file reads as "<missing>", so a failure tells it apart from an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    bool exists(const QString &relative) const { return QFileInfo::exists(root + relative); }

    QTemporaryDir tmp;
    QString root;
};
