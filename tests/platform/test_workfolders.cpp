/*
 * Checks WorkFolders(), which places the program's library, base, resource, Mp3 and Wave folders
 * and picks the decoder folder. Without the installed marker file, the folders sit beside the
 * program; with it, the working folders go under the user's music folder. The fixture saves HOME
 * and three XDG variables, makes a program folder with a non-ASCII name and passes it to
 * SetExeFolder. TearDown clears that folder and restores the variables, so each test starts from
 * the run's environment.
 */
#include "FileNames.h"
#include "TempTree.h"
#include "WorkFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The environment the music folder is read from, put back after each case.
class WorkFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *name : { "HOME", "XDG_MUSIC_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
            saved.append({ name, qEnvironmentVariableIsSet(name), qgetenv(name) });
        // The program folder path ends in a slash, and every expected folder is formed by
        // appending to it.
        program = dir.path() + QStringLiteral("/prog é/");
        QDir().mkpath(program);
        SetExeFolder(program);
    }
    void TearDown() override
    {
        SetExeFolder(QString());
        for (const auto &v : saved) {
            if (v.set)
                qputenv(v.name, v.value);
            else
                qunsetenv(v.name);
        }
    }
    // An empty marker file is enough, and the temporary QFile closes it at the end of the
    // statement.
    void install() { QFile(program + QLatin1String(kInstalledMarker)).open(QIODevice::WriteOnly); }

    struct Saved {
        const char *name;
        bool set;
        QByteArray value;
    };
    QList<Saved> saved;
    QTemporaryDir dir;
    QString program;
};

TEST_F(WorkFoldersTest, WithoutTheMarkerEverythingLiesBesideTheProgram)
{
    // XDG_MUSIC_DIR is set here only to show that it is ignored when the marker is absent.
    qputenv("XDG_MUSIC_DIR", EncodeFileName(dir.path() + QStringLiteral("/music")));
    const TWorkFolders f = WorkFolders();
    EXPECT_FALSE(f.Installed);
    EXPECT_EQ(f.App, program);
    EXPECT_EQ(f.Lib, program + "Lib/");
    EXPECT_EQ(f.Base, program);
    EXPECT_EQ(f.Res, program + "PalvexRES/");
    EXPECT_EQ(f.Mp3, program + "Mp3/");
    EXPECT_EQ(f.Wave, program + "Wave/");
}

// Installed: Lib/ stays beside the program, the three working folders go to the music folder, found by
// XDG_MUSIC_DIR (by its bytes), else the desktop's user-dirs.dirs, else ~/Music.
TEST_F(WorkFoldersTest, WithTheMarkerTheWorkingFoldersGoToTheMusicFolder)
{
    install();
    const QByteArray tmp = EncodeFileName(dir.path());
    QDir().mkpath(dir.path() + QStringLiteral("/config"));
    QFile dirs(dir.path() + QStringLiteral("/config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The file names the folder through $HOME, so it resolves against the HOME set below.
    dirs.write("XDG_MUSIC_DIR=\"$HOME/Musique du bureau\"\n");
    dirs.close();
    const struct {
        const char *what;
        QByteArray music, config, expected;
    } cases[] = {
        { "XDG_MUSIC_DIR", tmp + "/Musique", tmp + "/none", tmp + "/Musique/" },
        { "XDG_MUSIC_DIR ending with a slash", tmp + "/Musique/", tmp + "/none", tmp + "/Musique/" },
        { "XDG_MUSIC_DIR not UTF-8", tmp + "/M\xfcsik", tmp + "/none", tmp + "/M\xfcsik/" },
        { "user-dirs.dirs", QByteArray(), tmp + "/config", tmp + "/Musique du bureau/" },
        { "relative XDG_MUSIC_DIR is no folder", "Musique", tmp + "/config", tmp + "/Musique du bureau/" },
        { "nothing said", QByteArray(), tmp + "/none", tmp + "/Music/" },
    };
    qputenv("HOME", tmp);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A null music value unsets XDG_MUSIC_DIR. Config paths ending in /none name a folder that
        // is never made, so no user-dirs.dirs is found there.
        if (c.music.isNull())
            qunsetenv("XDG_MUSIC_DIR");
        else
            qputenv("XDG_MUSIC_DIR", c.music);
        qputenv("XDG_CONFIG_HOME", c.config);
        const TWorkFolders f = WorkFolders();
        EXPECT_TRUE(f.Installed);
        EXPECT_EQ(f.App, program);
        EXPECT_EQ(f.Lib, program + "Lib/");
        // Every installed base is the music folder plus one fixed subfolder, and the three working
        // folders sit inside it.
        const QByteArray base = c.expected + "Palvex Audio Tools/";
        EXPECT_EQ(EncodeFileName(f.Base), base);
        EXPECT_EQ(EncodeFileName(f.Res), base + "PalvexRES/");
        EXPECT_EQ(EncodeFileName(f.Mp3), base + "Mp3/");
        EXPECT_EQ(EncodeFileName(f.Wave), base + "Wave/");
    }
}

// The user's own decoder folder: $XDG_DATA_HOME/palvex-audio-tools/Lib/ (by its bytes), else under
// ~/.local/share; the decoder is taken from it only when it holds one, in either layout.
TEST_F(WorkFoldersTest, TheDecoderComesFromTheUsersFolderWhenItHoldsOne)
{
    const QByteArray tmp = EncodeFileName(dir.path());
    qputenv("HOME", tmp + "/home");
    // Made by their bytes: a name that is not UTF-8 has no other form.
    auto put = [](const QByteArray &path, bool folder) {
        // Makes each folder on the path with mkdir, starting the slash search at index 1 to skip
        // the root. Failures for folders that already exist are ignored. A file is created with
        // mode 0755.
        const QByteArray dirPath = folder ? path : path.left(path.lastIndexOf('/'));
        for (qsizetype slash = dirPath.indexOf('/', 1); slash >= 0; slash = dirPath.indexOf('/', slash + 1))
            ::mkdir(dirPath.left(slash).constData(), 0755);
        ::mkdir(dirPath.constData(), 0755);
        if (!folder)
            ::close(::open(path.constData(), O_WRONLY | O_CREAT, 0755));
    };
    const struct {
        const char *what;
        QByteArray dataHome; // null: unset
        QByteArray userLib;
        const char *made; // what is put into userLib: "" nothing, "dir", "exe", "exe-folder"
        bool installed;
        bool fromUser;
    } cases[] = {
        { "unset, nothing there", QByteArray(), tmp + "/home/.local/share/palvex-audio-tools/Lib/", "", false,
            false },
        { "unset, a decoder", QByteArray(), tmp + "/home/.local/share/palvex-audio-tools/Lib/", "exe", true,
            true },
        { "set, not UTF-8, a decoder", tmp + "/d\xe9p\xf4t", tmp + "/d\xe9p\xf4t/palvex-audio-tools/Lib/",
            "exe", false, true },
        { "set, an empty folder", tmp + "/data", tmp + "/data/palvex-audio-tools/Lib/", "dir", true, false },
        { "set, a folder named like the decoder", tmp + "/data2", tmp + "/data2/palvex-audio-tools/Lib/",
            "exe-folder", false, false },
        { "relative is no folder", "data", tmp + "/home/.local/share/palvex-audio-tools/Lib/", "", false,
            false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.dataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", c.dataHome);
        // Clearing home each round removes the previous case's decoder. The data folders outside
        // home differ per case, so nothing carries over.
        QDir(dir.path() + "/home").removeRecursively();
        const QByteArray made(c.made);
        if (made == "dir")
            put(c.userLib, true);
        else if (made == "exe")
            put(c.userLib + "ealayer3.exe", false);
        else if (made == "exe-folder")
            put(c.userLib + "ealayer3.exe", true);
        // The marker is removed and put back per case, so installed varies independently of where
        // the decoder comes from.
        QFile::remove(program + QLatin1String(kInstalledMarker));
        if (c.installed)
            install();
        const TWorkFolders f = WorkFolders();
        // UserLib is expected even when nothing is there, and a relative XDG_DATA_HOME falls back
        // to the path under home.
        EXPECT_EQ(EncodeFileName(f.UserLib), c.userLib);
        EXPECT_EQ(f.Lib, program + "Lib/");
        // Across the cases, only a regular file named ealayer3.exe in UserLib selects it. An empty
        // folder, or a folder of that name, leaves Lib.
        EXPECT_EQ(f.Decoder, c.fromUser ? f.UserLib : f.Lib);
    }
    // What was made under a name that is not UTF-8 goes by its bytes too.
    testtree::RemoveTree(tmp);
}

} // namespace
