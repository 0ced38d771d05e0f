#include "ConvertFixture.h"
#include "ConvertNames.h"
#include "ConvertPlan.h"
#include "ConvertQueue.h"
#include "DecoderRun.h"
#include "Process.h"
#include "ShownText.h"
#include "TempOutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

using DecoderRunTest = ScriptFolderTest;
using QueueTest = ScriptFolderTest;
using PlanTest = ScriptFolderTest;

void serveFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(OutputNames, EqualNamesWithinAJobGetNumbersBeforeTheExtension)
{
    const QString stem = QStringLiteral("a_resource_name_that_is_long_enough__"); // 37 units
    TOutputNames names;
    EXPECT_EQ(names.Take("/o/", stem + "1.snr", ".mp3"), "/o/" + stem + ".mp3");
    EXPECT_EQ(names.Take("/o/", stem + "2.snr", ".mp3"), "/o/" + stem + " (2).mp3");
    // Another folder or extension is another name.
    EXPECT_EQ(names.Take("/p/", stem + "3.snr", ".mp3"), "/p/" + stem + ".mp3");
    EXPECT_EQ(names.Take("/o/", stem + "4.snr", ".wav"), "/o/" + stem + ".wav");
    // A reserved path (an input) is never given out; numbers go on past it.
    names.Reserve("/o/" + stem + " (3).mp3");
    EXPECT_EQ(names.Take("/o/", stem + "5.snr", ".mp3"), "/o/" + stem + " (4).mp3");
    EXPECT_EQ(names.Next("/o/", stem + "6.snr", ".mp3"), "/o/" + stem + " (5).mp3");
    EXPECT_EQ(names.Next("/o/", stem + "6.snr", ".mp3"), "/o/" + stem + " (5).mp3"); // Next takes nothing
    // The cut keeps a surrogate pair whole.
    const QString note = QString::fromUcs4(U"\U0001F3B5");
    EXPECT_EQ(names.Take("/o/", QString(36, 'a') + note + ".snr", ".mp3"), "/o/" + QString(36, 'a') + ".mp3");
    // Thousands of equal names stay cheap and distinct.
    QSet<QString> many;
    for (int i = 0; i < 5000; ++i)
        many.insert(names.Take("/m/", stem + QString::number(i), ".mp3"));
    EXPECT_EQ(many.size(), 5000);
}

TEST_F(DecoderRunTest, EachWayARunCanEndHasItsVerdictAndNothingPartialStays)
{
    const QString decoder = script("dec.sh",
        "case \"$1\" in\n"
        "*good*) printf 'ok' > \"$4\";;\n"
        "*exits*) printf 'partial' > \"$4\"; echo noise >&2; echo 'bad header' >&2; exit 1;;\n"
        "*status*) exit 4;;\n"
        "*killed*) printf 'partial' > \"$4\"; kill -9 $$;;\n"
        "*nothing*) exit 0;;\n"
        "*empty*) : > \"$4\";;\n"
        "*dir*) mkdir \"$4\";;\n"
        "esac");
    const struct {
        const char *input;
        bool converted;
        const char *reason;
        bool outputStays;
    } cases[] = {
        { "good", true, "", true },
        { "exits", false, "bad header", false },
        { "status", false, "code de sortie 4", false },
        { "killed", false, "arrêté par le signal 9 (SIGKILL)", false },
        { "nothing", false, "aucun fichier produit", false },
        { "empty", false, "fichier produit vide", false },
        { "dir", false, "fichier produit vide", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        file(c.input);
        const QString out = root + c.input + ".mp3";
        TDecoderRun run(decoder, root + c.input, TOutputKind::Mp3, out);
        QString error;
        ASSERT_TRUE(run.Start(&error)) << error.toStdString();
        run.WaitForEnd([] { return false; });
        const TDecoderResult r = run.Conclude();
        EXPECT_EQ(r.Converted, c.converted);
        EXPECT_FALSE(r.Interrupted);
        EXPECT_EQ(r.Reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(QFileInfo::exists(out), c.outputStays);
    }
    // An earlier output that a run does not touch is neither a conversion nor removed.
    file("nothing.mp3", "earlier");
    TDecoderRun again(decoder, root + "nothing", TOutputKind::Mp3, root + "nothing.mp3");
    ASSERT_TRUE(again.Start(nullptr));
    again.WaitForEnd([] { return false; });
    EXPECT_EQ(again.Conclude().Reason, "aucun fichier produit");
    EXPECT_EQ(read("nothing.mp3"), "earlier");
}

TEST_F(DecoderRunTest, AnOutputThatIsTheInputIsRefusedByNameAndByIdentity)
{
    const QString decoder = script("dec.sh", "printf 'overwritten' > \"$4\"");
    file("in.snr", "precious");
    ASSERT_EQ(
        ::symlink(EncodeFileName(root + "in.snr").constData(), EncodeFileName(root + "link.mp3").constData()),
        0);
    ASSERT_EQ(
        ::link(EncodeFileName(root + "in.snr").constData(), EncodeFileName(root + "hard.mp3").constData()),
        0);
    for (const QString &out : { root + "in.snr", root + "link.mp3", root + "hard.mp3", root + "./in.snr" }) {
        SCOPED_TRACE(out.toStdString());
        TDecoderRun run(decoder, root + "in.snr", TOutputKind::Mp3, out);
        QString error;
        EXPECT_FALSE(run.Start(&error));
        EXPECT_EQ(error, QStringLiteral("la sortie serait le fichier d'entrée lui-même"));
    }
    EXPECT_EQ(read("in.snr"), "precious");
}

TEST_F(QueueTest, KeepsUpToNDecodersRunningAtOnceAndReportsInOrder)
{
    // Each run notes how many runs there are, itself included, while it runs.
    const QString decoder = script("dec.sh",
        QByteArray("d='") + EncodeFileName(root)
            + "running'\nmkdir -p \"$d\"\n: > \"$d/$$\"\n"
              "sleep 0.3\nls \"$d\" | wc -l >> '"
            + EncodeFileName(root) + "counts'\nrm \"$d/$$\"\nprintf x > \"$4\"");
    QList<TConvertItem> items;
    for (int i = 0; i < 7; ++i) {
        file(QByteArray("r") + QByteArray::number(i));
        items.append({ root + "r" + QString::number(i), root + "r" + QString::number(i) + ".mp3" });
    }
    for (int jobs : { 1, 3 }) {
        SCOPED_TRACE(jobs);
        QFile::remove(root + "counts");
        TConvertQueue queue(TDecoder { decoder }, TOutputKind::Mp3, jobs);
        QStringList events;
        int running = 0, most = 0;
        queue.OnStart = [&](int i) {
            events << QStringLiteral("start %1").arg(i);
            most = qMax(most, ++running);
        };
        queue.OnEnd = [&](int i, const TDecoderResult &r) {
            events << QStringLiteral("end %1").arg(i);
            --running;
            EXPECT_TRUE(r.Converted) << r.Reason.toStdString();
        };
        EXPECT_TRUE(queue.Run(items));
        EXPECT_EQ(most, jobs);
        EXPECT_EQ(events.size(), 14);
        // Starts in the items' order, each end after its start.
        QStringList starts = events.filter("start");
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(starts[i], QStringLiteral("start %1").arg(i));
            EXPECT_LT(events.indexOf(QStringLiteral("start %1").arg(i)),
                events.indexOf(QStringLiteral("end %1").arg(i)));
        }
        const QList<QByteArray> seen = read("counts").trimmed().split('\n');
        int highest = 0;
        for (const QByteArray &n : seen)
            highest = qMax(highest, n.trimmed().toInt());
        // Really together: the decoders themselves counted that many of them running at once. How much
        // faster that is belongs to the benchmark, not to a timed assertion here.
        EXPECT_EQ(highest, jobs) << read("counts").constData();
    }
}

TEST_F(QueueTest, AStopEndsTheHangingDecodersStartsNoMoreAndLeavesNothingPartial)
{
    const QString decoder
        = script("dec.sh", "trap '' TERM\nprintf 'partial' > \"$4\"\nwhile :; do sleep 1; done");
    QList<TConvertItem> items;
    for (int i = 0; i < 5; ++i) {
        file(QByteArray("r") + QByteArray::number(i));
        items.append({ root + "r" + QString::number(i), root + "r" + QString::number(i) + ".mp3" });
    }
    TConvertQueue queue(TDecoder { decoder }, TOutputKind::Mp3, 2);
    QList<int> started, interrupted;
    queue.OnStart = [&](int i) { started << i; };
    queue.OnEnd = [&](int i, const TDecoderResult &r) {
        if (r.Interrupted)
            interrupted << i;
    };
    QTimer::singleShot(300, [&] { queue.Stop(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(queue.Run(items));
    EXPECT_GE(clock.elapsed(), 2000); // the polite request had its time
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(started, (QList<int> { 0, 1 }));
    // Both end on the same stop: in whichever order the system reports them.
    std::sort(interrupted.begin(), interrupted.end());
    EXPECT_EQ(interrupted, (QList<int> { 0, 1 }));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(exists(QStringLiteral("r%1.mp3").arg(i)));
}

TEST_F(QueueTest, ALaunchThatFailsEndsItsItemAndTheRestGoesOn)
{
    // A run refused on its own (its output is its input) fails alone.
    file("a", "precious");
    file("b");
    const QString decoder = script("dec.sh", "printf 'converted' > \"$4\"");
    QList<TConvertItem> items { { root + "a", root + "a" }, { root + "b", root + "b.mp3" } };
    TConvertQueue queue(TDecoder { decoder }, TOutputKind::Mp3, 2);
    QStringList reasons;
    queue.OnEnd = [&](int, const TDecoderResult &r) { reasons << r.Reason; };
    EXPECT_TRUE(queue.Run(items));
    EXPECT_FALSE(queue.DecoderUnusable());
    EXPECT_EQ(reasons, (QStringList { "la sortie serait le fichier d'entrée lui-même", "" }));
    EXPECT_EQ(read("a"), "precious");
    EXPECT_EQ(read("b.mp3"), "converted");
}

TEST_F(QueueTest, ADecoderThatCannotRunAtAllStopsTheQueueAtItsFirstItem)
{
    const struct {
        const char *name;
        QString decoder;
        const char *reason;
    } cases[] = {
        { "missing", root + "Lib/missing.exe", "Le fichier spécifié est introuvable." },
        // The file is there; what it names as its interpreter is not.
        { "no interpreter", "", "L'interpréteur du script est introuvable : /nonexistent/sh" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString decoder = c.decoder;
        if (decoder.isEmpty()) {
            decoder = script("dec.sh", "exit 0");
            QFile f(decoder);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/nonexistent/sh\nexit 0\n");
        }
        QList<TConvertItem> items { { root + "a", root + "a.mp3" }, { root + "b", root + "b.mp3" } };
        TConvertQueue queue(TDecoder { decoder }, TOutputKind::Mp3, 2);
        QList<int> ended;
        queue.OnEnd = [&](int i, const TDecoderResult &r) {
            ended << i;
            EXPECT_TRUE(r.LaunchFailed);
            EXPECT_TRUE(r.DecoderUnusable);
            EXPECT_EQ(r.Reason, QString::fromUtf8(c.reason));
        };
        EXPECT_TRUE(queue.Run(items));
        EXPECT_TRUE(queue.DecoderUnusable());
        EXPECT_EQ(ended, (QList<int> { 0 }));
        EXPECT_EQ(QDir(root).entryList(QStringList { "*.mp3", ".*.mp3" }, QDir::Files | QDir::Hidden),
            QStringList());
    }
}

TEST_F(QueueTest, AnOutputTakesItsNameOnlyOnceFinishedAndAfterTheStepBeforeIt)
{
    // While it runs, the decoder sees its output under a hidden temporary name, never the real one.
    const QString decoder = script("dec.sh",
        "case \"$4\" in */.?.snr.part-??????\"\"-??????.mp3) ;; *) exit 9;; esac\n"
        "test -e \"${4%/*}/a.snr.mp3\" && test \"${1##*/}\" = a.snr && exit 8\nprintf 'decoded' > \"$4\"");
    file("a.snr");
    file("b.snr");
    QList<TConvertItem> items { { root + "a.snr", root + "a.snr.mp3" },
        { root + "b.snr", root + "b.snr.mp3" } };
    TConvertQueue queue(TDecoder { decoder }, TOutputKind::Mp3, 1);
    QStringList seen;
    queue.BeforeCommit = [&](int i, const QString &temp) {
        seen << temp;
        EXPECT_FALSE(exists(items[i].Output.mid(root.size())));
        QFile f(temp);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Append));
        f.write(" tagged");
        return i == 1 ? QStringLiteral("étiquettes refusées") : QString();
    };
    QStringList reasons;
    queue.OnEnd = [&](int, const TDecoderResult &r) { reasons << (r.Converted ? "ok" : r.Reason); };
    EXPECT_TRUE(queue.Run(items));
    EXPECT_EQ(reasons, (QStringList { "ok", "étiquettes refusées" }));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(TTempOutput::IsTempName(EncodeFileName(QFileInfo(seen[0]).fileName())));
    EXPECT_EQ(QFileInfo(seen[0]).path(), QFileInfo(root + "a.snr.mp3").path());
    EXPECT_EQ(read("a.snr.mp3"), "decoded tagged");
    EXPECT_FALSE(exists("b.snr.mp3"));
    // No temporary file stays, whatever the verdict.
    EXPECT_EQ(QDir(root).entryList({ ".*.mp3" }, QDir::Files | QDir::Hidden), QStringList());
}

TEST(TempOutput, OnlyTheProgramsOwnFormOfAnEndedRunIsCleanedUp)
{
    const struct {
        const char *name;
        bool temp;
    } names[] = {
        { ".a.snr.part-Ab3dE9-x0Y1z2.mp3", true },
        { ".x.part-000000-111111.wav", true },
        { "..hidden.snr.part-zzzzzz-ZZZZZZ.flac", true },
        { ".a b é.part-Ab3dE9-x0Y1z2.opus", true },
        { "a.snr.part-Ab3dE9-x0Y1z2.mp3", false }, // not hidden
        { "..part-Ab3dE9-x0Y1z2.mp3", false }, // no name
        { ".mysong.part-ABC123.mp3", false }, // no run: anybody's
        { ".a.part-Ab3dE-x0Y1z2.mp3", false }, // five
        { ".a.part-Ab3dE99-x0Y1z2.mp3", false }, // seven
        { ".a.part-Ab3dE9-x0Y1z.mp3", false },
        { ".a.part-Ab_dE9-x0Y1z2.mp3", false },
        { ".a.part-Ab3dE9_x0Y1z2.mp3", false },
        { ".a.part-Ab3dE9-x0Y1z2", false }, // no extension
        { ".a.part-Ab3dE9-x0Y1z2.m-3", false },
        { ".a.Part-Ab3dE9-x0Y1z2.mp3", false },
    };
    for (const auto &n : names)
        EXPECT_EQ(TTempOutput::IsTempName(n.name), n.temp) << n.name;
    QByteArray run;
    EXPECT_TRUE(TTempOutput::IsTempName(".a.snr.part-Ab3dE9-x0Y1z2.mp3", &run));
    EXPECT_EQ(run, "Ab3dE9");
    EXPECT_TRUE(TTempOutput::IsRunLockName(".palvex-run-Ab3dE9.lock", &run));
    EXPECT_EQ(run, "Ab3dE9");
    for (const char *n : { "palvex-run-Ab3dE9.lock", ".palvex-run-Ab3dE.lock", ".palvex-run-Ab3dE9.lock~",
             ".palvex-run-Ab-dE9.lock" })
        EXPECT_FALSE(TTempOutput::IsRunLockName(n)) << n;

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path() + "/out/";
    QDir().mkpath(dir);
    auto put = [&](const QString &name) {
        QFile f(dir + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    };
    // A run that has ended (its lock file free), one still at work (its lock held), one whose lock file is
    // a link, and files of a run without any lock file: only the first one's files go.
    const QStringList ended { ".a.snr.part-Ended1-aaaaaa.mp3", ".b.part-Ended1-bbbbbb.wav" };
    const QStringList stay { ".c.part-Alive1-cccccc.mp3", ".d.part-NoLock-dddddd.mp3",
        ".e.part-Linked-eeeeee.mp3", ".mysong.part-ABC123.mp3", ".palvex-run-Alive1.lock", "user.mp3" };
    for (const QString &n : ended + stay + QStringList { ".palvex-run-Ended1.lock" })
        put(n);
    ASSERT_TRUE(QFile::link(dir + "user.mp3", dir + ".palvex-run-Linked.lock"));
    // A folder or a link with the pattern is not a leftover file; a link's target is never touched. Nor is
    // a FIFO, which is not even opened.
    QDir().mkpath(dir + ".f.part-Ended1-ffffff.mp3");
    ASSERT_TRUE(QFile::link(dir + "user.mp3", dir + ".l.part-Ended1-llllll.mp3"));
    ASSERT_EQ(::mkfifo(EncodeFileName(dir + ".p.part-Ended1-pppppp.mp3").constData(), 0600), 0);
    // What the run at work has there is never looked at: its decoder may have replaced it.
    const int alive
        = ::open(EncodeFileName(dir + ".palvex-run-Alive1.lock").constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(alive, 0);
    ASSERT_EQ(::flock(alive, LOCK_EX), 0);
    // A file the run takes as an input stays, whatever its name.
    put(".k.part-Ended1-kkkkkk.wav");
    struct stat kept;
    ASSERT_EQ(::stat(EncodeFileName(dir + ".k.part-Ended1-kkkkkk.wav").constData(), &kept), 0);
    const auto isInput = [&](quint64 dev, quint64 ino) { return dev == kept.st_dev && ino == kept.st_ino; };

    EXPECT_EQ(TTempOutput::RemoveLeftovers(dir, isInput), 2);
    for (const QString &n : ended)
        EXPECT_FALSE(QFileInfo::exists(dir + n)) << n.toStdString();
    for (const QString &n : stay)
        EXPECT_TRUE(QFileInfo::exists(dir + n)) << n.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + ".palvex-run-Ended1.lock"));
    EXPECT_TRUE(QFileInfo(dir + ".palvex-run-Linked.lock").isSymLink());
    EXPECT_TRUE(QFileInfo(dir + ".f.part-Ended1-ffffff.mp3").isDir());
    EXPECT_TRUE(QFileInfo(dir + ".l.part-Ended1-llllll.mp3").isSymLink());
    EXPECT_TRUE(QFileInfo(dir + ".p.part-Ended1-pppppp.mp3").exists());
    EXPECT_TRUE(QFileInfo::exists(dir + ".k.part-Ended1-kkkkkk.wav"));
    // Once the other run has gone, its files go too.
    ::close(alive);
    EXPECT_EQ(TTempOutput::RemoveLeftovers(dir), 1);
    EXPECT_FALSE(QFileInfo::exists(dir + ".c.part-Alive1-cccccc.mp3"));
    EXPECT_FALSE(QFileInfo::exists(dir + ".palvex-run-Alive1.lock"));
    EXPECT_TRUE(QFileInfo::exists(dir + ".mysong.part-ABC123.mp3"));

    // This run's lock file: one per folder, however the folder is named, held while any hold lasts.
    const QString own = dir + ".palvex-run-" + QString::fromLatin1(RunIdentity()) + ".lock";
    {
        TRunHold one(EncodeFileName(dir));
        TRunHold two(EncodeFileName(tmp.path() + "/out"));
        EXPECT_TRUE(one.Held() && two.Held());
        EXPECT_EQ(QDir(dir).entryList({ ".palvex-run-" + QString::fromLatin1(RunIdentity()) + "*" },
                      QDir::Files | QDir::Hidden),
            QStringList { QFileInfo(own).fileName() });
        const int fd = ::open(EncodeFileName(own).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
        one.Release();
        EXPECT_TRUE(QFileInfo::exists(own));
    }
    EXPECT_FALSE(QFileInfo::exists(own));

    // Made new beside the real output, with the extension last and a new file's usual mode.
    const mode_t mask = ::umask(022);
    QSet<QString> paths;
    for (int i = 0; i < 50; ++i) {
        TTempOutput t(dir + "song.snr.mp3");
        ASSERT_TRUE(t.Create(nullptr));
        const QFileInfo info(t.Path());
        EXPECT_EQ(info.path() + "/", dir);
        EXPECT_TRUE(info.fileName().startsWith(".song.snr.part-" + QString::fromLatin1(RunIdentity()) + "-"));
        EXPECT_TRUE(info.fileName().endsWith(".mp3"));
        EXPECT_TRUE(TTempOutput::IsTempName(EncodeFileName(info.fileName())));
        struct stat st;
        ASSERT_EQ(::stat(EncodeFileName(t.Path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        paths << t.Path();
        if (i == 0) {
            ASSERT_TRUE(t.Commit(nullptr));
            EXPECT_FALSE(QFileInfo::exists(t.Path()));
            EXPECT_TRUE(QFileInfo::exists(dir + "song.snr.mp3"));
        }
    } // each other one is removed with its object
    ::umask(mask);
    EXPECT_EQ(paths.size(), 50);
    EXPECT_EQ(QDir(dir).entryList({ ".song*" }, QDir::Files | QDir::Hidden), QStringList());
    // One that a run is still writing (here this one) is no leftover of a sweep, even once its decoder has
    // replaced it; its run's lock file lasts as long as it does.
    {
        TTempOutput live(dir + "live.snr.mp3");
        ASSERT_TRUE(live.Create(nullptr));
        QFile other(dir + "other");
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.close();
        ASSERT_EQ(
            ::rename(EncodeFileName(other.fileName()).constData(), EncodeFileName(live.Path()).constData()),
            0);
        EXPECT_EQ(TTempOutput::RemoveLeftovers(dir), 0);
        EXPECT_TRUE(QFileInfo::exists(live.Path()));
        EXPECT_TRUE(QFileInfo::exists(own));
    }
    EXPECT_FALSE(QFileInfo::exists(own));
    // A folder that does not take it says why.
    TTempOutput nowhere(dir + "missing/x.mp3");
    QString error;
    EXPECT_FALSE(nowhere.Create(&error));
    EXPECT_EQ(error, "fichier temporaire impossible à créer (Le fichier spécifié est introuvable.)");
}

// A decoder that leaves processes running is not done: they may still be writing its output. Whether the
// decoder writes the real name (the window) or a temporary one, nothing it or they wrote is accepted,
// they are all gone once the run has ended, and nothing appears at the output afterwards.
TEST_F(DecoderRunTest, WhatTheDecoderLeavesRunningIsEndedBeforeTheVerdict)
{
    const QByteArray appender = "while :; do printf x >> \"$4\"; sleep 0.05; done";
    const struct {
        const char *name;
        QByteArray body;
        const char *reason;
        int atLeastMs;
    } cases[] = {
        { "exits 0, child appends", "printf a > \"$4\"\n(" + appender + ") &\nexit 0",
            "des processus du décodeur tournaient encore à sa fin (arrêtés)", 0 },
        { "exits 1, child appends", "printf a > \"$4\"\n(" + appender + ") &\nexit 1", "code de sortie 1",
            0 },
        // The decoder ends only once its child ignores SIGTERM, however slowly a loaded machine runs it.
        { "child deaf to SIGTERM",
            "printf a > \"$4\"\n(trap '' TERM; : > \"$4.deaf\"; " + appender
                + ") &\nwhile [ ! -e \"$4.deaf\" ]; do sleep 0.01; done\nrm -f \"$4.deaf\"\nexit 0",
            "des processus du décodeur tournaient encore à sa fin (arrêtés)", 400 },
        { "idle child", "printf done > \"$4\"\nsleep 30 &\nexit 0",
            "des processus du décodeur tournaient encore à sa fin (arrêtés)", 0 },
    };
    file("in");
    for (const bool temp : { false, true }) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (temp ? ", temporary output" : ", real output"));
            TDecoderRun run(script("wrap.sh", c.body), root + "in", TOutputKind::Mp3, root + "out.mp3", temp);
            run.Launch().GraceMs = 400;
            ASSERT_TRUE(run.Start(nullptr));
            const int group = run.Launch().ProcessGroup();
            QElapsedTimer clock;
            clock.start();
            run.WaitForEnd([] { return false; });
            EXPECT_GE(clock.elapsed(), c.atLeastMs);
            EXPECT_LT(clock.elapsed(), 3000);
            EXPECT_FALSE(ProcessGroupAlive(group));
            const TDecoderResult r = run.Conclude();
            EXPECT_FALSE(r.Converted);
            EXPECT_FALSE(r.Interrupted);
            EXPECT_EQ(r.Reason, QString::fromUtf8(c.reason));
            serveFor(200);
            EXPECT_EQ(QDir(root).entryList({ "*.mp3", ".*.mp3" }, QDir::Files | QDir::Hidden), QStringList());
        }
    }
}

TEST_F(DecoderRunTest, TheDecodersErrorLineIsCutAsInTheWindow)
{
    const QString decoder = script("dec.sh", "printf '%0300d\\n' 7 >&2; exit 1");
    file("in");
    TDecoderRun run(decoder, root + "in", TOutputKind::Mp3, root + "out.mp3", true);
    ASSERT_TRUE(run.Start(nullptr));
    run.WaitForEnd([] { return false; });
    const TDecoderResult r = run.Conclude();
    EXPECT_EQ(r.Reason, CutForMessage(QString(299, '0') + "7", kReasonLimit));
    EXPECT_EQ(r.Reason.size(), kReasonLimit);
    EXPECT_TRUE(r.Reason.endsWith(QChar(0x2026)));
}

// A wrapper decoder that does its work in a child: a stop must reach the child too, and the partial
// output must go only once that child has gone, so that nothing appears afterwards.
TEST_F(QueueTest, AnItemThatFindsNoFreeDescriptorWaitsForARunToEndInsteadOfFailing)
{
    const QString decoder = script("dec.sh", "sleep 0.2\nprintf x > \"$4\"");
    QList<TConvertItem> items;
    for (int i = 0; i < 24; ++i) {
        file(QByteArray("r") + QByteArray::number(i));
        items.append({ root + "r" + QString::number(i), root + "r" + QString::number(i) + ".mp3" });
    }
    int open = 0;
    for (const QFileInfo &fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
        open += fd.fileName() != "." && fd.fileName() != "..";
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Room for a few decoders at once, far fewer than the queue is allowed.
    struct rlimit low = saved;
    low.rlim_cur = rlim_t(open + 10);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    TConvertQueue queue(TDecoder { decoder }, TOutputKind::Mp3, 24);
    int converted = 0;
    QStringList reasons;
    queue.OnEnd = [&](int, const TDecoderResult &r) {
        if (r.Converted)
            ++converted;
        else
            reasons << r.Reason;
    };
    const bool ran = queue.Run(items);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(ran);
    EXPECT_EQ(converted, 24) << reasons.join('\n').toStdString();
}

TEST_F(DecoderRunTest, AStopEndsTheWholeGroupOfAWrapperBeforeItsOutputIsRemoved)
{
    const struct {
        const char *name;
        QByteArray body;
        int atLeastMs;
    } cases[] = {
        // The child dies with the polite request.
        { "polite child", "printf 'partial' > \"$4\"\n(sleep 1.5; printf 'late' > \"$4\") &\nwait", 0 },
        // The wrapper goes at once, the child ignores the request: only the SIGKILL to the group stops it.
        { "stubborn child",
            "printf 'partial' > \"$4\"\n(trap '' TERM; sleep 2.5; printf 'late' > \"$4\") &\nsleep 30", 800 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString decoder = script("wrap.sh", c.body);
        file("in");
        TDecoderRun run(decoder, root + "in", TOutputKind::Mp3, root + "out.mp3");
        ASSERT_TRUE(run.Start(nullptr));
        const int group = run.Launch().ProcessGroup();
        serveFor(300);
        EXPECT_TRUE(ProcessGroupAlive(group));
        QElapsedTimer clock;
        clock.start();
        bool stop = true;
        run.WaitForEnd([&] { return stop; }, 800);
        EXPECT_GE(clock.elapsed(), c.atLeastMs);
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_FALSE(ProcessGroupAlive(group));
        const TDecoderResult r = run.Conclude();
        EXPECT_TRUE(r.Interrupted);
        EXPECT_FALSE(exists("out.mp3"));
        QThread::msleep(2800);
        EXPECT_FALSE(exists("out.mp3")) << read("out.mp3").constData();
    }
}

TEST_F(PlanTest, FoldersGiveTheirResourcesFilesAnyNameAndRecursionMirrorsTheTree)
{
    for (const char *n :
        { "top/a.snr", "top/B.SNS", "top/notes.txt", "top/sub/a.snr", "top/sub/deeper/c.sns", "loose.bin" })
        file(n);
    TPlanRequest request;
    request.Paths = { root + "top", root + "loose.bin", root + "top/a.snr" };
    request.OutFolder = root + "out";
    request.Ext = ".wav";
    auto outputs = [&] {
        TConvertPlan plan;
        plan.Build(request, nullptr);
        QStringList pairs;
        for (int k = 0; k < plan.Count(); ++k) {
            const TPlanItem i = plan.Item(k);
            pairs << i.Input.mid(root.size()) + " -> " + i.Output.mid(root.size())
                    + (i.Skipped ? " skipped" : "");
        }
        return pairs;
    };
    EXPECT_EQ(outputs(),
        (QStringList {
            "top/B.SNS -> out/B.SNS.wav", "top/a.snr -> out/a.snr.wav", "loose.bin -> out/loose.bin.wav" }));
    request.Recursive = true;
    request.SkipExisting = true;
    file("out/sub/a.snr.wav", "done");
    file("out/a.snr.wav", ""); // empty: done again
    EXPECT_EQ(outputs(),
        (QStringList { "top/B.SNS -> out/B.SNS.wav", "top/a.snr -> out/a.snr.wav",
            "top/sub/a.snr -> out/sub/a.snr.wav skipped", "top/sub/deeper/c.sns -> out/sub/deeper/c.sns.wav",
            "loose.bin -> out/loose.bin.wav" }));
    EXPECT_EQ(TConvertPlan::MissingPaths({ root + "top", root + "nowhere", "" }),
        (QStringList { root + "nowhere", "" }));
}

TEST_F(PlanTest, AnOutputNeverTakesTheNameOfAnInput)
{
    // The cut to 37 units gives this resource its own name back when the output folder is its folder.
    const QByteArray name = QByteArray(37, 'x') + ".mp3";
    file(name, "precious");
    TPlanRequest request;
    request.Paths = { root + QString::fromLatin1(name) };
    request.OutFolder = root;
    request.Ext = ".mp3";
    TConvertPlan plan;
    plan.Build(request, nullptr);
    ASSERT_EQ(plan.Count(), 1);
    EXPECT_EQ(plan.Output(0), root + QString(37, 'x') + " (2).mp3");
}

// The current folder for a test's relative paths, put back afterwards.
struct TCurrentFolder {
    explicit TCurrentFolder(const QString &Folder) { QDir::setCurrent(Folder); }
    ~TCurrentFolder() { QDir::setCurrent(saved); }
    const QString saved = QDir::currentPath();
};

// The plan's pairs, paths shown below root.
QStringList planPairs(const QString &root, const TPlanRequest &request)
{
    TConvertPlan plan;
    EXPECT_TRUE(plan.Build(request, nullptr));
    QStringList pairs;
    auto below = [&](const QString &path) { return path.startsWith(root) ? path.mid(root.size()) : path; };
    for (int k = 0; k < plan.Count(); ++k)
        pairs << below(plan.Input(k)) + " -> " + below(plan.Output(k));
    return pairs;
}

TEST_F(PlanTest, EachFileIsTakenOnceWhateverSpellingReachesIt)
{
    file("in/a.snr");
    file("in/sub/b.sns");
    ASSERT_EQ(::symlink("a.snr", EncodeFileName(root + "in/link.snr").constData()), 0);
    ASSERT_EQ(
        ::symlink(EncodeFileName(root + "in").constData(), EncodeFileName(root + "alias").constData()), 0);
    const TCurrentFolder current(root);
    const struct {
        QStringList paths;
        bool recursive;
        QStringList pairs;
    } cases[] = {
        { { "in/a.snr", "./in/a.snr", "in//a.snr", root + "in/a.snr", "alias/a.snr" }, false,
            { "in/a.snr -> out/a.snr.mp3" } },
        // The link in the folder is the same file as a.snr: by name order, a.snr comes first.
        { { root + "in" }, false, { "in/a.snr -> out/a.snr.mp3" } },
        { { root + "in", "in/sub/b.sns", root + "alias" }, true,
            { "in/a.snr -> out/a.snr.mp3", "in/sub/b.sns -> out/sub/b.sns.mp3" } },
        // The deeper folder first: its files keep its own (unmirrored) place.
        { { root + "in/sub", root + "in" }, true,
            { "in/sub/b.sns -> out/b.sns.mp3", "in/a.snr -> out/a.snr.mp3" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.paths.join(' ').toStdString());
        TPlanRequest request;
        request.Paths = c.paths;
        request.Recursive = c.recursive;
        request.OutFolder = root + "out";
        request.Ext = ".mp3";
        EXPECT_EQ(planPairs(root, request), c.pairs);
    }
}

TEST_F(PlanTest, NoOutputOverwritesAnInputHoweverTheOutputFolderIsSpelled)
{
    file("in/b.snr");
    file("in/b.snr.mp3", "precious");
    ASSERT_EQ(
        ::symlink(EncodeFileName(root + "in").constData(), EncodeFileName(root + "to-in").constData()), 0);
    // A link in another output folder that leads to an input.
    file("elsewhere/x");
    ASSERT_EQ(::symlink(EncodeFileName(root + "in/b.snr.mp3").constData(),
                  EncodeFileName(root + "elsewhere/b.snr.mp3").constData()),
        0);
    const TCurrentFolder current(root);
    for (const QString &out : { QString("in"), QString("./in"), QString("in/"), root + "to-in",
             QString("elsewhere"), root + "./in/../in" }) {
        SCOPED_TRACE(out.toStdString());
        TPlanRequest request;
        request.Paths = { "in/b.snr", "in/b.snr.mp3" };
        request.OutFolder = out;
        request.Ext = ".mp3";
        TConvertPlan plan;
        ASSERT_TRUE(plan.Build(request, nullptr));
        ASSERT_EQ(plan.Count(), 2);
        EXPECT_TRUE(plan.Output(0).endsWith("/b.snr (2).mp3")) << plan.Output(0).toStdString();
        EXPECT_TRUE(plan.Output(1).endsWith("/b.snr.mp3.mp3")) << plan.Output(1).toStdString();
    }
}

TEST_F(PlanTest, EqualNamesFromManyFoldersAreNumberedAroundTheInputsInTheOutputFolder)
{
    QStringList paths;
    for (int d = 1; d <= 5; ++d) {
        file("d" + QByteArray::number(d) + "/x.snr");
        paths << root + "d" + QString::number(d);
    }
    // An input of the run that lies in the output folder under a numbered output's name.
    file("out/x.snr (3).mp3", "precious");
    paths << root + "out/x.snr (3).mp3";
    TPlanRequest request;
    request.Paths = paths;
    request.OutFolder = root + "out";
    request.Ext = ".mp3";
    EXPECT_EQ(planPairs(root, request),
        (QStringList { "d1/x.snr -> out/x.snr.mp3", "d2/x.snr -> out/x.snr (2).mp3",
            "d3/x.snr -> out/x.snr (4).mp3", "d4/x.snr -> out/x.snr (5).mp3", "d5/x.snr -> out/x.snr (6).mp3",
            "out/x.snr (3).mp3 -> out/x.snr (3).mp3.mp3" }));
}

// Outputs are told apart by their whole names: a name that holds a number of its own meets a numbered one,
// and names cut to their first 37 units meet each other.
TEST_F(PlanTest, OutputNamesAreComparedWhole)
{
    const QString longer = QString(37, 'L');
    for (const QString &n : { QString("d1/x.snr"), QString("d2/x.snr"), QString("d3/x.snr (2)"),
             "d4/" + longer + "1.snr", "d4/" + longer + "2.snr", "d5/" + longer })
        file(EncodeFileName(n));
    TPlanRequest request;
    request.Paths = { root + "d1", root + "d2", root + "d3/x.snr (2)", root + "d4", root + "d5/" + longer };
    request.OutFolder = root + "out";
    request.Ext = ".flac";
    EXPECT_EQ(planPairs(root, request),
        (QStringList { "d1/x.snr -> out/x.snr.flac", "d2/x.snr -> out/x.snr (2).flac",
            "d3/x.snr (2) -> out/x.snr (2) (2).flac", "d4/" + longer + "1.snr -> out/" + longer + ".flac",
            "d4/" + longer + "2.snr -> out/" + longer + " (2).flac",
            "d5/" + longer + " -> out/" + longer + " (3).flac" }));
}

// Hard links are one file: the first name in path order keeps it, however many there are. Enough of them
// that the list's arrays outgrow the ordinary heap.
TEST_F(PlanTest, HardLinksAreTakenOnce)
{
    for (int i = 0; i < 14000; ++i) {
        const QByteArray name = "in/f" + QByteArray::number(10000 + i) + ".snr";
        file(name);
        ASSERT_EQ(::link(EncodeFileName(root + name).constData(),
                      EncodeFileName(root + "in/g" + QString::number(10000 + i) + ".sns").constData()),
            0);
    }
    TResourceList list;
    TResourceSearch search;
    search.Paths = { root + "in", root + "in/g10000.sns" };
    ASSERT_TRUE(list.Add(search));
    ASSERT_EQ(list.Count(), 14000);
    EXPECT_EQ(list.Name(0), u"f10000.snr");
    EXPECT_EQ(list.Name(13999), u"f23999.snr");
}

TEST_F(PlanTest, ATreeComesInTheOrderOfItsPathsWhateverTheListingsOrder)
{
    // "-" sorts before "/": the whole of a-x/ comes before a/ and what lies below it.
    for (const char *n :
        { "top/a/x.snr", "top/a-x/y.snr", "top/a/b/z.snr", "top/a/B.snr", "top/0.sns", "top/a/b/c/w.snr" })
        file(n);
    TPlanRequest request;
    request.Paths = { root + "top" };
    request.Recursive = true;
    request.OutFolder = root + "out";
    request.Ext = ".mp3";
    QStringList inputs;
    for (const QString &pair : planPairs(root, request))
        inputs << pair.section(" -> ", 0, 0);
    EXPECT_EQ(inputs,
        (QStringList { "top/0.sns", "top/a-x/y.snr", "top/a/B.snr", "top/a/x.snr", "top/a/b/z.snr",
            "top/a/b/c/w.snr" }));
}

TEST_F(PlanTest, SpecialFilesAreNeverOpenedAndAStopEndsTheWalkAtOnce)
{
    file("in/a.snr");
    ASSERT_EQ(::mkfifo(EncodeFileName(root + "in/pipe.snr").constData(), 0644), 0);
    EXPECT_EQ(
        TResourceList::SpecialPaths({ root + "in", root + "in/a.snr", root + "in/pipe.snr", "/dev/null" }),
        (QStringList { root + "in/pipe.snr", "/dev/null" }));
    TResourceList list;
    TResourceSearch search;
    search.Paths = { root + "in/pipe.snr", "/dev/null", root + "in" };
    // A FIFO opened for reading would block here for ever.
    EXPECT_TRUE(list.Add(search));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Path(0), root + "in/a.snr");

    for (int i = 0; i < 300; ++i)
        file("many/d" + QByteArray::number(i) + "/r.snr");
    int asked = 0;
    search.Paths = { root + "many" };
    search.Recursive = true;
    search.StopAsked = [&] { return ++asked > 10; };
    TResourceList stopped;
    EXPECT_FALSE(stopped.Add(search));
    EXPECT_EQ(asked, 11);
    TConvertPlan plan;
    TPlanRequest request;
    request.Paths = { root + "many" };
    request.Recursive = true;
    request.OutFolder = root + "out";
    request.Ext = ".mp3";
    asked = 0;
    EXPECT_FALSE(plan.Build(request, nullptr, search.StopAsked));
    EXPECT_EQ(asked, 11);
}

} // namespace
