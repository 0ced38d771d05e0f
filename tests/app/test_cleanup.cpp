// The window's fixtures clean up only their own temporary folder: what a link in it names stays as it was.
#include "WorkbenchFixture.h"

#include <QTemporaryDir>
#include <sys/stat.h>

namespace
{

using Cleanup = WorkbenchTest;

TEST_F(Cleanup, TheTearDownLeavesWhatLinksNameUntouched)
{
    // Outside the fixture's folder, as the system's library the staged Lib links to.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QByteArray file = EncodeFileName(outside.path()) + "/library.so";
    const QByteArray folder = EncodeFileName(outside.path()) + "/shared";
    ASSERT_TRUE(QFile(DecodeFileName(file)).open(QIODevice::WriteOnly));
    ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_TRUE(QFile(DecodeFileName(folder + "/kept")).open(QIODevice::WriteOnly));
    // Links as a copied stage holds them, and a folder a test made unreadable beside them.
    QFile::remove(root + "Lib/libmpg123.dll");
    const QByteArray lib = EncodeFileName(root) + "Lib/";
    ASSERT_EQ(::symlink(file.constData(), (lib + "libmpg123.dll").constData()), 0);
    ASSERT_EQ(::symlink(folder.constData(), (lib + "shared").constData()), 0);
    ASSERT_EQ(::mkdir((lib + "locked").constData(), 0755), 0);
    ASSERT_TRUE(QFile(DecodeFileName(lib + "locked/inside")).open(QIODevice::WriteOnly));
    ASSERT_EQ(::chmod((lib + "locked").constData(), 0), 0);

    TearDown();

    struct stat st;
    EXPECT_NE(::lstat(EncodeFileName(tmp.path()).constData(), &st), 0) << "the fixture's folder is removed";
    ASSERT_EQ(::stat(file.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat(folder.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(::stat((folder + "/kept").constData(), &st), 0);
}

} // namespace
