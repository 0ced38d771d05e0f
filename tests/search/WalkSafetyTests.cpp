// The walk with names and folders that are out of the ordinary: bytes that are not UTF-8, folder names that
// look like list separators or prefixes, folders swapped while they are walked, deep trees, far time stamps.
#include "SearchTestUtil.h"

#include "FileNames.h"
#include "kFindFile.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Matches are compared as bytes through EncodeFileName, so names that are not UTF-8 stay distinct
// in the expected lists.
QByteArray Bytes(const QString &Path)
{
    return EncodeFileName(Path);
}

// Creates one level only, named by raw bytes; a failure prints the name in hex because it may not
// be printable.
void MakeFolder(const QByteArray &Path)
{
    ASSERT_EQ(::mkdir(Path.constData(), 0755), 0) << Path.toHex().constData();
}

// Every match of one search as the bytes of its full path, sorted.
QList<QByteArray> Search(TkFindFile &Finder)
{
    QList<QByteArray> out;
    // The handler appends to a local list captured by reference, so it is only valid during this
    // Execute; each Search call sets a new one.
    Finder.OnFileMatch = [&](TkFindFile *, const TFileDetails &d) { out << Bytes(d.Location + d.Name); };
    Finder.Execute();
    // Sorted because the order of the walk is not part of what is checked.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(WalkSafety, NamesThatAreNotUtf8AreEnteredReportedAndOpened)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    MakeFolder(root + "caf\xE9");
    WriteRaw(root + "caf\xE9/inside.txt", "a needle");
    WriteRaw(root + "n\xE9.txt", "a needle");
    // Three names that a lossy decoding makes one; only two of them hold the phrase.
    WriteRaw(root + "\xFF.txt", "a needle");
    WriteRaw(root + "\xFE.txt", "nothing");
    WriteRaw(root + "\xEF\xBF\xBD.txt", "a needle");
    WriteRaw(root
            + "\xEF\xBB\xBF"
              "bom.txt",
        "a needle"); // starts with U+FEFF, which decoders like to drop
    TkFindFile finder;
    // The location goes through DecodeFileName, and the walk must recover the exact bytes to enter
    // the folder and open its files.
    finder.Criteria().Files().SetLocation(DecodeFileName(root));
    finder.Criteria().Files().SetFileName(QStringLiteral("*.txt"));
    finder.Criteria().Content().SetPhrase(QStringLiteral("needle"));
    const QList<QByteArray> matches = Search(finder);
    QList<QByteArray> expected
        = { root + "caf\xE9/inside.txt", root + "n\xE9.txt", root + "\xFF.txt", root + "\xEF\xBF\xBD.txt",
              root
                  + "\xEF\xBB\xBF"
                    "bom.txt" };
    std::sort(expected.begin(), expected.end());
    // Only the file holding "nothing" is left out; every other name, including the ones a lossy
    // decoding would merge, is reported on its own.
    EXPECT_EQ(matches, expected);
    // Each reported path is opened again by its bytes, so a match must name a real file and not a
    // decoded copy of the name.
    for (const QByteArray &path : matches) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path.toHex().constData();
        if (fd >= 0)
            ::close(fd);
    }
    // The tree is removed by bytes before QTemporaryDir's own cleanup runs on it.
    RemoveRaw(root);
}

TEST(WalkSafety, LiteralFoldersAreTakenAsTheyAre)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    const QString saved = QDir::currentPath();
    // The current folder is moved into the temporary one so that each name can also be given
    // relative to it.
    ASSERT_TRUE(QDir::setCurrent(root));
    // Decoys where a parsed text would lead: the part after a marker, the pieces of a list.
    for (const char *decoy : { "gt/sub/decoy.snr", "deeper/sub/decoy.snr", "lt/decoy.snr", "path/decoy.snr",
             "semicolon/decoy.snr", "res/decoy.snr" })
        WriteBytes(root + QString::fromUtf8(decoy), "x");
    for (const char *name :
        { "path;semicolon", "path<lt", "path>gt", "2>deeper", ":res", "qrc:res", " spaced " }) {
        const QString folder = root + QString::fromUtf8(name);
        WriteBytes(folder + "/in.snr", "x");
        WriteBytes(folder + "/below/not.snr", "x");
        // Each folder is given both absolute and relative. Both forms must reach the same folder
        // and report it once with a trailing slash, and no decoy file may appear.
        for (const QString &given : { folder, QString::fromUtf8(name) }) {
            TkFindFile finder;
            finder.Criteria().Files().SetFolders({ given });
            finder.Criteria().Files().SetFileName(QStringLiteral("*.snr"));
            finder.Criteria().Files().SetSubfolders(false);
            QStringList locations;
            // Every folder entered is recorded; with subfolders off, "below" must not be entered.
            finder.OnFolderChange = [&](TkFindFile *, const QString &f, TFolderIgnore &) { locations << f; };
            EXPECT_EQ(Search(finder), QList<QByteArray>({ Bytes(folder + "/in.snr") })) << name;
            EXPECT_EQ(locations, QStringList({ folder + u'/' })) << name;
        }
    }
    ASSERT_TRUE(QDir::setCurrent(saved));
}

TEST(WalkSafety, FolderTextsNeverTakeResourceForms)
{
    const QString cwd = QDir::currentPath();
    const struct {
        const char *Text;
        const char *Want; // relative to the current folder
    } cases[] = { { ":res", ":res/" }, { ":/res", ":/res/" }, { "qrc:res", "qrc:res/" },
        { "qrc:/res", "qrc:/res/" } };
    for (const auto &c : cases) {
        bool recursive = false;
        int minLevel = 0, maxLevel = 0;
        EXPECT_EQ(ParseFolderInfo(QString::fromUtf8(c.Text), recursive, minLevel, maxLevel),
            cwd + u'/' + QString::fromUtf8(c.Want))
            << c.Text;
        // LiteralFolder must give the same folder as the parser for these texts.
        EXPECT_EQ(LiteralFolder(QString::fromUtf8(c.Text)), cwd + u'/' + QString::fromUtf8(c.Want)) << c.Text;
    }
}

// Between a folder's listing and the opening of a subfolder, the subfolder (or one of the folders above
// it) is swapped for a link to elsewhere or for another folder: what lies there is never reported.
TEST(WalkSafety, FoldersSwappedDuringTheWalkAreNotEntered)
{
    // The first two kinds swap "a" when "a/" is reported. AncestorForLink waits for "a/b/", so the
    // swapped folder sits above the one about to be searched.
    enum Swap { SubForLink, SubForFolder, AncestorForLink };
    for (Swap swap : { SubForLink, SubForFolder, AncestorForLink }) {
        QTemporaryDir dir;
        const QString root = dir.path() + u'/';
        const QString target = root + "target/";
        WriteBytes(target + "top.snr", "x");
        WriteBytes(target + "a/b/in.snr", "x");
        WriteBytes(root + "outside/secret.snr", "x");
        WriteBytes(root + "outside/b/secret.snr", "x");
        TkFindFile finder;
        finder.Criteria().Files().SetLocation(target);
        finder.Criteria().Files().SetFileName(QStringLiteral("*.snr"));
        const QString watched = swap == AncestorForLink ? target + "a/b/" : target + "a/";
        // Runs only for the watched folder. "a" is moved away first, which frees its name for the
        // link or for the outside folder.
        finder.OnFolderChange = [&](TkFindFile *, const QString &f, TFolderIgnore &) {
            if (f != watched)
                return;
            ASSERT_EQ(::rename(Bytes(target + "a").constData(), Bytes(root + "moved").constData()), 0);
            if (swap == SubForFolder)
                ASSERT_EQ(::rename(Bytes(root + "outside").constData(), Bytes(target + "a").constData()), 0);
            else
                ASSERT_EQ(::symlink(Bytes(root + "outside").constData(), Bytes(target + "a").constData()), 0);
        };
        // Only the top file is reported: a/b/in.snr has been moved away, and nothing from outside
        // may be reported under target.
        EXPECT_EQ(Search(finder), QList<QByteArray>({ Bytes(target + "top.snr") })) << int(swap);
    }
}

TEST(WalkSafety, DepthIsNotLimitedByOpenDescriptors)
{
    QTemporaryDir dir;
    QByteArray path = QFile::encodeName(dir.path());
    // 150 nested folders, far more than the limit set below would let the walk hold open at once.
    constexpr int Depth = 150;
    for (int i = 0; i < Depth; ++i) {
        path += "/d";
        MakeFolder(path);
    }
    WriteRaw(path + "/bottom.snr", "x");
    int open = 0;
    // The count includes ".", "..", and the listing's own descriptor, so it overstates what is
    // open by three. The limit then leaves roughly 24 descriptors beyond those in use.
    if (DIR *fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds))
            ++open;
        ::closedir(fds);
    }
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit tight = saved;
    tight.rlim_cur = rlim_t(open + 24);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    TkFindFile finder;
    finder.Criteria().Files().SetLocation(dir.path());
    finder.Criteria().Files().SetFileName(QStringLiteral("*.snr"));
    const QList<QByteArray> matches = Search(finder);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(matches, QList<QByteArray>({ path + "/bottom.snr" }));
}

// tmpfs keeps 64-bit seconds, so a stamp can lie far outside what a FILETIME holds.
TEST(WalkSafety, FarTimeStampsAreClamped)
{
    // The folder is made on /dev/shm, taken as tmpfs (see the comment above). The test skips when
    // that folder is missing, or when the stamps written do not read back unchanged.
    QTemporaryDir dir(QStringLiteral("/dev/shm/palvex-times-XXXXXX"));
    if (!dir.isValid())
        GTEST_SKIP() << "no /dev/shm";
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    const struct {
        const char *Name;
        qint64 Seconds;
    } stamps[] = { { "late.snr", 1000000000000LL }, { "early.snr", -1000000000000LL } };
    for (const auto &s : stamps) {
        WriteRaw(root + s.Name, "x");
        const struct timespec times[2] = { { time_t(s.Seconds), 0 }, { time_t(s.Seconds), 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, (root + s.Name).constData(), times, 0), 0);
        struct stat st;
        ASSERT_EQ(::stat((root + s.Name).constData(), &st), 0);
        if (st.st_mtim.tv_sec != s.Seconds)
            GTEST_SKIP() << "this tmpfs clamps time stamps itself";
    }
    TkFindFile finder;
    finder.Criteria().Files().SetLocation(dir.path());
    finder.Criteria().Files().SetFileName(QStringLiteral("*.snr"));
    finder.Criteria().TimeStamp().SetModifiedAfter(1); // converts every stamp
    QMap<QString, TDateTime> modified;
    finder.OnFileMatch = [&](TkFindFile *, const TFileDetails &d) { modified[d.Name] = d.ModifiedTime; };
    finder.Execute();
    // With modified-after 1, only the late file passes. Its converted stamp must be a finite,
    // large day count rather than an overflowed value.
    ASSERT_EQ(modified.keys(), QStringList({ QStringLiteral("late.snr") }));
    EXPECT_TRUE(std::isfinite(modified.first()));
    EXPECT_GT(modified.first(), 10000000.0); // about year 30 800
    // With the lower bound cleared and modified-before 2, only the early file passes, so its
    // converted stamp came out below 2.
    finder.Criteria().TimeStamp().SetModifiedAfter(0);
    finder.Criteria().TimeStamp().SetModifiedBefore(2);
    modified.clear();
    finder.Execute();
    EXPECT_EQ(modified.keys(), QStringList({ QStringLiteral("early.snr") }));
}

TEST(WalkSafety, FoldersHaveNoSizeForTheSizeBounds)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    WriteBytes(root + "four.snr", "four");
    QDir(root).mkdir("folder");
    TkFindFile finder;
    finder.Criteria().Files().SetLocation(root);
    finder.Criteria().Files().SetSubfolders(false);
    // With this setting, folders appear among the matches, so the size bounds must decide between
    // a folder and a four-byte file.
    finder.Criteria().Attributes().SetDirectory(fsIgnore);
    const struct {
        qint64 Min, Max;
        QList<QByteArray> Expected;
    } cases[] = {
        { 0, 1, { Bytes(root + "folder") } },
        { 1, 0, { Bytes(root + "four.snr") } },
        { 0, 4, { Bytes(root + "folder"), Bytes(root + "four.snr") } },
    };
    for (const auto &c : cases) {
        finder.Criteria().Size().SetMin(c.Min);
        finder.Criteria().Size().SetMax(c.Max);
        EXPECT_EQ(Search(finder), c.Expected) << c.Min << ' ' << c.Max;
    }
}

} // namespace

TEST(WalkSafety, AFolderThatCannotBeReadIsReportedAndTheWalkGoesOn)
{
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path());
    MakeFolder(top + "/a");
    WriteRaw(top + "/a/found.snr", "x");
    TkFindFile finder;
    finder.Criteria().Files().SetLocation(dir.path());
    finder.Criteria().Files().SetFileName(QStringLiteral("*.snr"));
    QStringList reported;
    QList<int> errors;
    finder.OnFolderError = [&](TkFindFile *, const QString &folder, int error) {
        reported << folder;
        errors << error;
    };
    // No descriptor left: the target folder cannot be opened at all (root reads any folder, so permissions
    // cannot make one unreadable here).
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit none = saved;
    none.rlim_cur = rlim_t(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const QList<QByteArray> starved = Search(finder);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(starved.isEmpty());
    // The failure is reported once, for the target folder with its trailing slash, and nothing is
    // matched.
    EXPECT_EQ(reported, QStringList { dir.path() + "/" });
    EXPECT_EQ(errors, QList<int> { EMFILE });

    // A folder that merely vanished is no error; the rest of the walk is unchanged.
    reported.clear();
    // The real folder comes first and a folder that does not exist follows it.
    finder.Criteria().Files().SetLocation(dir.path() + ";" + dir.path() + "/gone");
    EXPECT_EQ(Search(finder), QList<QByteArray>({ top + "/a/found.snr" }));
    EXPECT_TRUE(reported.isEmpty());
}
