/*
 * Drives TkFindFile through its event handlers over a small tree that holds hidden entries, a
 * folder whose name matches "*.snr", a fifo and two levels of subfolders. The fixture logs begin,
 * each folder change, each match and finish in order, and Matches runs one synchronous search and
 * keeps only the sorted match paths. The tests check event order, default attribute filtering,
 * level limits, answers from the folder-change handler, aborts and nested Execute calls,
 * exceptions thrown from handlers, link loops, unreadable folders, threaded searches whose
 * completion runs on the owner thread, and destruction during a search.
 */
#include "SearchTestUtil.h"
#include "kFindFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// root/
//   a.snr  b.sns  c.txt  README  .hidden.snr  dir.snr/  pipe.snr (fifo)
//   sub/ d.snr   sub/deep/ e.snr   .hiddendir/ f.snr
class FindFileTest : public ::testing::Test
{
protected:
    // Owns the tree; it is removed when the fixture ends.
    QTemporaryDir dir;
    QString root;
    TkFindFile finder;
    QStringList log;

    void SetUp() override
    {
        // The trailing "/" makes Rel give relative paths, with "" for the root folder itself.
        root = dir.path() + u'/';
        for (const char *f : { "a.snr", "b.sns", "c.txt", "README", ".hidden.snr", "sub/d.snr",
                 "sub/deep/e.snr", ".hiddendir/f.snr" })
            WriteBytes(root + QString::fromUtf8(f), "data");
        QDir(root).mkdir("dir.snr");
        // ASSERT, since tests that count entries depend on the fifo existing.
        ASSERT_EQ(::mkfifo(QFile::encodeName(root + "pipe.snr").constData(), 0644), 0);
        finder.Criteria().Files().SetLocation(root);
        finder.OnSearchBegin = [this](QObject *) { log << "begin"; };
        finder.OnSearchFinish = [this](QObject *) { log << "finish"; };
        finder.OnFolderChange = [this](TkFindFile *, const QString &folder, TFolderIgnore &) {
            log << "folder " + Rel(folder);
        };
        // The match path joins location and name, so a match at the root logs its bare name.
        finder.OnFileMatch = [this](TkFindFile *, const TFileDetails &d) { log << Rel(d.Location + d.Name); };
    }

    // Paths outside the root are logged as they are.
    QString Rel(const QString &Path) const { return Path.startsWith(root) ? Path.mid(root.size()) : Path; }

    // The matches of one search, sorted.
    QStringList Matches()
    {
        // Clears the log so only this search's events are filtered.
        log.clear();
        finder.Execute();
        QStringList out;
        for (const QString &e : log)
            if (e != "begin" && e != "finish" && !e.startsWith("folder "))
                out << e;
        // Sorted because the order in which entries are listed is not fixed.
        out.sort();
        return out;
    }
};

TEST_F(FindFileTest, EventOrderOfASearch)
{
    finder.Criteria().Files().SetFileName("*.snr");
    finder.Execute();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.front(), "begin");
    EXPECT_EQ(log.back(), "finish");
    // Each match comes after the change to its own folder, before the next folder.
    QString current;
    QStringList folders;
    // Skips the first and last entries, which the asserts above show are begin and finish.
    for (const QString &e : log.mid(1, log.size() - 2)) {
        if (e.startsWith("folder ")) {
            current = e.mid(7);
            folders << current;
        } else {
            // The folder part of each match, including its "/", must equal the last folder
            // reported.
            EXPECT_EQ(e.left(e.lastIndexOf(u'/') + 1), current) << e.toStdString();
        }
    }
    folders.sort();
    // dir.snr is walked even though default attributes reject it as a match, while .hiddendir is
    // not walked at all.
    EXPECT_EQ(folders, QStringList({ "", "dir.snr/", "sub/", "sub/deep/" }));
    EXPECT_FALSE(finder.Busy());
    // After the search, CurrentLevel is back to 0.
    EXPECT_EQ(finder.CurrentLevel(), 0);
}

TEST_F(FindFileTest, DefaultCriteriaAndLevels)
{
    finder.Criteria().Files().SetFileName("*.snr");
    // With default attribute criteria the hidden file, the dir.snr folder and the fifo are not
    // reported.
    EXPECT_EQ(Matches(), QStringList({ "a.snr", "sub/d.snr", "sub/deep/e.snr" }));
    struct {
        bool Recursive;
        int Min, Max;
        QStringList Expected;
    } cases[] = {
        { false, 0, 0, { "a.snr" } },
        { false, 2, 0, {} },
        { true, 2, 0, { "sub/d.snr", "sub/deep/e.snr" } },
        { true, 3, 0, { "sub/deep/e.snr" } },
        { true, 0, 1, { "a.snr" } },
        { true, 1, 2, { "a.snr", "sub/d.snr" } },
        { true, 2, 2, { "sub/d.snr" } },
    };
    for (const auto &c : cases) {
        finder.Criteria().Files().SetSubfolders(c.Recursive);
        finder.Criteria().Files().SetMinLevel(quint16(c.Min));
        finder.Criteria().Files().SetMaxLevel(quint16(c.Max));
        EXPECT_EQ(Matches(), c.Expected) << c.Recursive << " " << c.Min << " " << c.Max;
    }
    // Without attribute criteria, hidden entries, folders and the fifo are reported and hidden folders
    // walked, but "." and ".." never (though "*." selects them, as it selects every name without a dot).
    finder.Criteria().Files().SetMaxLevel(0);
    finder.Criteria().Files().SetMinLevel(0);
    // Clearing the attributes lets every kind of entry match.
    finder.Criteria().Attributes().Clear();
    // Two masks separated by ";", each matched on its own.
    finder.Criteria().Files().SetFileName("*.snr;*.");
    EXPECT_EQ(Matches(),
        QStringList({ ".hidden.snr", ".hiddendir/f.snr", "README", "a.snr", "dir.snr", "pipe.snr", "sub",
            "sub/d.snr", "sub/deep", "sub/deep/e.snr" }));
    finder.Criteria().Files().SetFileName("*");
    finder.Criteria().Files().SetSubfolders(false);
    // With "*" and no subfolders, only root entries are listed.
    const QStringList all = Matches();
    EXPECT_FALSE(all.contains(".") || all.contains("..") || all.contains(""));
    EXPECT_TRUE(all.contains("sub") && all.contains(".hiddendir"));
    // Without subfolders, exactly one folder event is sent, for the root.
    EXPECT_EQ(log.count("folder "), 1);
}

TEST_F(FindFileTest, TwoMasksReportAnEntryTwice)
{
    finder.Criteria().Files().SetFileName("*.snr;a.*");
    finder.Criteria().Files().SetSubfolders(false);
    // Each mask is matched separately, so an entry that fits both is reported twice.
    EXPECT_EQ(Matches(), QStringList({ "a.snr", "a.snr" }));
}

TEST_F(FindFileTest, FolderChangeAnswers)
{
    finder.Criteria().Files().SetFileName("*.snr");
    struct {
        TFolderIgnore Answer;
        QStringList Expected;
    } cases[] = {
        { fiNone, { "a.snr", "sub/d.snr", "sub/deep/e.snr" } },
        { fiJustThis, { "sub/d.snr", "sub/deep/e.snr" } },
        { fiJustSubfolders, { "a.snr" } },
        { fiThisAndSubfolders, {} },
    };
    for (const auto &c : cases) {
        finder.OnFolderChange = [&](TkFindFile *f, const QString &folder, TFolderIgnore &answer) {
            // The answer starts as fiNone for each folder.
            EXPECT_EQ(answer, fiNone);
            log << "folder " + Rel(folder);
            if (folder == root) {
                // The root is the first level.
                EXPECT_EQ(f->CurrentLevel(), 1);
                // Only the root gets the row's answer; all subfolders keep fiNone.
                answer = c.Answer;
            }
        };
        EXPECT_EQ(Matches(), c.Expected) << c.Answer;
    }
    // The answer for a subfolder applies to it alone.
    finder.OnFolderChange = [&](TkFindFile *f, const QString &folder, TFolderIgnore &answer) {
        if (folder == root + "sub/") {
            EXPECT_EQ(f->CurrentLevel(), 2);
            answer = fiJustThis;
        }
    };
    // sub's own file is skipped but sub/deep is still walked.
    EXPECT_EQ(Matches(), QStringList({ "a.snr", "sub/deep/e.snr" }));
}

TEST_F(FindFileTest, MissingTargetFolder)
{
    finder.Criteria().Files().SetLocation(root + "nothing");
    finder.Execute();
    // A missing location still sends its folder event and a finish, with no match.
    EXPECT_EQ(log, QStringList({ "begin", "folder nothing/", "finish" }));
}

TEST_F(FindFileTest, ExecuteWhileBusyAndAbortFromAMatch)
{
    finder.Criteria().Files().SetFileName("*.snr");
    int matches = 0;
    finder.OnFileMatch = [&](TkFindFile *f, const TFileDetails &) {
        ++matches;
        f->Execute(); // ignored: a search is running
        // Abort ends the walk after this first match.
        f->Abort();
    };
    finder.OnSearchFinish = [&](QObject *) { log << (finder.Aborted() ? "finish aborted" : "finish"); };
    finder.Abort(); // idle: nothing changes
    EXPECT_FALSE(finder.Aborted());
    log.clear();
    // Cleared first because the idle Abort and its check must leave nothing behind.
    finder.Execute();
    EXPECT_EQ(matches, 1);
    EXPECT_EQ(log.count("begin"), 1);
    // Aborted stays true after the search has finished.
    EXPECT_EQ(log.back(), "finish aborted");
    EXPECT_EQ(log.filter("folder").size(), 1); // nothing after the abort
    EXPECT_TRUE(finder.Aborted());
    // An aborted search is no longer busy.
    EXPECT_FALSE(finder.Busy());
}

TEST_F(FindFileTest, MainWindowSetup)
{
    // A component built here rather than the fixture's, set up as the main window does; the same
    // object runs two searches.
    TkFindFile find;
    find.Criteria().Files().SetSubfolders(false);
    find.Criteria().Attributes().SetArchive(fsAnySet);
    find.Criteria().Attributes().SetNormal(fsAnySet);
    QStringList names;
    find.OnFileMatch = [&](TkFindFile *, const TFileDetails &d) {
        names << d.Name;
        EXPECT_EQ(d.Location, root);
        // Each test file holds the four bytes "data".
        EXPECT_EQ(d.Size, 4);
        EXPECT_EQ(d.Attributes, FILE_ATTRIBUTE_ARCHIVE);
        EXPECT_GT(d.ModifiedTime, 45000); // a date of this century
    };
    find.Criteria().Files().SetLocation(dir.path()); // no final "/": it is added
    find.Criteria().Files().SetFileName("*.snr");
    find.Execute();
    find.Criteria().Files().SetFileName("*.sns");
    find.Execute();
    EXPECT_EQ(names, QStringList({ "a.snr", "b.sns" }));
}

// The exception leaves Execute, yet the finish event still fires and Busy and CurrentLevel are
// reset.
TEST_F(FindFileTest, ExceptionFromAHandlerEndsTheSearch)
{
    finder.OnFileMatch = [](TkFindFile *, const TFileDetails &) { throw std::runtime_error("stop"); };
    EXPECT_THROW(finder.Execute(), std::runtime_error);
    EXPECT_EQ(log.back(), "finish");
    EXPECT_FALSE(finder.Busy());
    EXPECT_EQ(finder.CurrentLevel(), 0);
}

TEST_F(FindFileTest, FolderLinkLoopEnds)
{
    // A link inside sub that points back to the root.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + "sub/back").constData()), 0);
    finder.Criteria().Files().SetFileName("*.snr");
    // The walk ends and reports each file once, so the root is not walked again through the link.
    EXPECT_EQ(Matches(), QStringList({ "a.snr", "sub/d.snr", "sub/deep/e.snr" }));
}

TEST_F(FindFileTest, UnreadableFolderIsSkipped)
{
    // A root process can read a folder even with no permissions, so the test would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    ASSERT_EQ(::chmod(QFile::encodeName(root + "sub").constData(), 0), 0);
    finder.Criteria().Files().SetFileName("*.snr");
    EXPECT_EQ(Matches(), QStringList({ "a.snr" }));
    // The unreadable folder still gets its folder event, but none of its entries are reported.
    EXPECT_TRUE(log.contains("folder sub/"));
    ::chmod(QFile::encodeName(root + "sub").constData(), 0755);
}

// Runs the event loop until Done holds or 10 seconds pass, so completion events queued for this
// thread are delivered; returns Done's final value.
bool WaitUntil(const std::function<bool()> &Done)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return Done();
}

TEST_F(FindFileTest, ThreadedSearchFinishesOnTheOwnerThread)
{
    QThread *owner = QThread::currentThread();
    std::atomic<int> matches { 0 };
    std::atomic<bool> releaseWorker { false };
    std::atomic<bool> matchedOffOwner { true };
    finder.Criteria().Files().SetFileName("*.snr");
    // Blocks the worker inside its first match until released, and records whether any match ran
    // on the owner thread.
    finder.OnFileMatch = [&](TkFindFile *, const TFileDetails &) {
        if (QThread::currentThread() == owner)
            matchedOffOwner = false;
        while (!releaseWorker)
            QThread::msleep(1);
        ++matches;
    };
    int finishedMatches = -1;
    bool finishedOnOwner = false;
    finder.OnSearchFinish = [&](QObject *) {
        finishedMatches = matches;
        finishedOnOwner = QThread::currentThread() == owner;
    };
    finder.SetThreaded(true);
    finder.Execute();
    // In threaded mode Execute returns at once.
    EXPECT_TRUE(finder.Busy()); // returned while the worker waits in its first match
    finder.Criteria().Files().SetFileName("*.txt"); // the running search has its own copy
    finder.Execute(); // ignored
    releaseWorker = true;
    // Gives the worker time to finish its walk.
    QThread::msleep(50);
    EXPECT_TRUE(finder.Busy()); // until the owner thread handles the completion
    // Busy only clears once the event loop here delivers the worker's completion.
    ASSERT_TRUE(WaitUntil([&] { return !finder.Busy(); }));
    // All three matches had run before finish was called.
    EXPECT_EQ(finishedMatches, 3);
    EXPECT_TRUE(finishedOnOwner);
    EXPECT_TRUE(matchedOffOwner);
}

TEST_F(FindFileTest, ThreadedExceptionIsReportedThenTheSearchFinishes)
{
    QStringList reported;
    // The reporter is static and shared, so it is reset to nullptr once the search is done.
    TkFindFile::SetThreadErrorReporter([&](const QString &message) {
        reported << message;
        log << "reported";
    });
    finder.OnFileMatch
        = [](TkFindFile *, const TFileDetails &) { throw std::runtime_error("disque illisible"); };
    finder.SetThreaded(true);
    finder.Execute();
    ASSERT_TRUE(WaitUntil([&] { return !finder.Busy(); }));
    TkFindFile::SetThreadErrorReporter(nullptr);
    EXPECT_EQ(reported, QStringList { "disque illisible" });
    // The error is reported before the finish event.
    EXPECT_EQ(log.mid(log.size() - 2), QStringList({ "reported", "finish" }));
}

TEST_F(FindFileTest, DestroyedDuringASearch)
{
    // Threaded: the destructor stops the worker and waits for it; no finish event.
    {
        auto find = std::make_unique<TkFindFile>();
        find->Criteria().Files().SetLocation(root);
        std::atomic<bool> inMatch { false };
        bool finished = false;
        // The handler waits until the component marks itself aborted, which happens only when it
        // is destroyed.
        find->OnFileMatch = [&](TkFindFile *f, const TFileDetails &) {
            inMatch = true;
            while (!f->Aborted())
                QThread::msleep(1);
        };
        find->OnSearchFinish = [&](QObject *) { finished = true; };
        find->SetThreaded(true);
        find->Execute();
        // Waits until the worker is inside a match before destroying the component.
        while (!inMatch)
            QThread::msleep(1);
        find.reset();
        // Delivers any queued completion; the check after it shows no finish arrives.
        QCoreApplication::processEvents();
        EXPECT_FALSE(finished);
    }
    // Synchronous: a handler that destroys the component ends the walk.
    {
        // Plain new because the handler itself deletes the component.
        auto *find = new TkFindFile();
        find->Criteria().Files().SetLocation(root);
        int matches = 0;
        bool finished = false;
        find->OnFileMatch = [&](TkFindFile *f, const TFileDetails &) {
            ++matches;
            delete f;
        };
        find->OnSearchFinish = [&](QObject *) { finished = true; };
        find->Execute();
        // Only one match: the walk stops once the component is gone.
        EXPECT_EQ(matches, 1);
        EXPECT_FALSE(finished);
    }
}

} // namespace
