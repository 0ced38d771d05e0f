// The tests' own clean-up: it removes their tree, whatever they did to it, and nothing else.
#include "FileNames.h"
#include "TempTree.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Creates or empties a regular file at a byte path, and reports success only if both the open and
// the close succeed.
bool makeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

TEST(TempTree, RemovesLockedFoldersAndLinksButNotWhatTheLinksName)
{
    // The targets live outside the tree with modes 0640 and 0750, so any change made through a
    // link would show afterwards.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QByteArray target = EncodeFileName(outside.path()) + "/target";
    const QByteArray targetFolder = EncodeFileName(outside.path()) + "/folder";
    ASSERT_TRUE(makeFile(target));
    ASSERT_EQ(::chmod(target.constData(), 0640), 0);
    ASSERT_EQ(::mkdir(targetFolder.constData(), 0750), 0);

    // The tree's name ends in byte 0xE9, which is not UTF-8, so removal has to work on bytes.
    const QByteArray tree = EncodeFileName(outside.path()) + "/tree n\xE9";
    ASSERT_EQ(::mkdir(tree.constData(), 0755), 0);
    ASSERT_EQ(::symlink(target.constData(), (tree + "/file link").constData()), 0);
    ASSERT_EQ(::symlink(targetFolder.constData(), (tree + "/folder link").constData()), 0);
    ASSERT_EQ(::symlink("/nowhere", (tree + "/dangling").constData()), 0);
    for (const char *sub : { "/unreadable", "/unwritable" }) {
        ASSERT_EQ(::mkdir((tree + sub).constData(), 0755), 0);
        ASSERT_TRUE(makeFile(tree + sub + "/inside"));
    }
    // Modes 0 and 0500 leave one folder that cannot be listed and one whose file cannot be
    // unlinked.
    ASSERT_EQ(::chmod((tree + "/unreadable").constData(), 0), 0);
    ASSERT_EQ(::chmod((tree + "/unwritable").constData(), 0500), 0);

    testtree::RemoveTree(tree);

    struct stat st;
    // lstat is used so that a leftover link would also count as the tree still existing.
    EXPECT_NE(::lstat(tree.constData(), &st), 0);
    ASSERT_EQ(::stat(target.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(targetFolder.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);

    // A link given as the tree is removed as a link.
    ASSERT_EQ(::symlink(targetFolder.constData(), tree.constData()), 0);
    // Here the given path is itself a link to targetFolder: the link goes, and the folder keeps
    // its mode 0750.
    testtree::RemoveTree(tree);
    EXPECT_NE(::lstat(tree.constData(), &st), 0);
    EXPECT_EQ(::stat(targetFolder.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

} // namespace
