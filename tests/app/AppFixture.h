/*
 * Gives each test its own folder inside a temporary directory, makes it the program's executable
 * folder and collects every text sent to the message recorder in messages. TearDown clears those
 * settings and the tick source again. touch and isDir take paths relative to root.
 */
#pragma once
// A runnable folder in a temporary directory, with the recorder standing in for message boxes.
#include "Application.h"
#include "Dialogs.h"
#include "Splash.h"
#include "Ticks.h"
#include "kLibAud.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class AppFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The folder name holds a space and a non-ASCII letter and ends with "/", so relative
        // names are appended to root directly.
        root = tmp.path() + QStringLiteral("/Palvex Tools é/");
        QDir().mkpath(root);
        SetExeFolder(root);
        SetMessageRecorder([this](const QString &text) { messages << text; });
        Application().ResetTermination();
        // Cleared so splash state left by an earlier test does not carry into this one.
        SplashDone = false;
        SplashStart = 0;
    }
    void TearDown() override
    {
        SetMessageRecorder(nullptr);
        SetTickSource(nullptr);
        SetExeFolder(QString());
        Application().ResetTermination();
    }
    void touch(const QString &relative, const QByteArray &data = "x")
    {
        // Parent folders come first, so nested names such as "Lib/ealayer3.exe" can be written.
        QDir().mkpath(QFileInfo(root + relative).path());
        QFile f(root + relative);
        // An ASSERT in a helper returns only from touch; the test itself goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void makeCompleteLib()
    {
        touch(QStringLiteral("Lib/ealayer3.exe"));
        touch(QStringLiteral("Lib/libmpg123.dll"));
    }
    bool isDir(const QString &relative) const { return QFileInfo(root + relative).isDir(); }

    QTemporaryDir tmp;
    QString root;
    QStringList messages;
};
