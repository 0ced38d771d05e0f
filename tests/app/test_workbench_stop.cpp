// The window's job with decoders that do their work in children, and with endless error lines.
#include "Process.h"
#include "WorkbenchFixture.h"

#include <QThread>

namespace
{

// Fixture for jobs whose decoder hands its work to a child process, and for decoders that fail
// with very long error text.
class JobStop : public WorkbenchTest
{
protected:
    // The window's shared state outlives it: the next suite starts from a clean selection.
    void TearDown() override
    {
        WorkbenchTest::TearDown();
        SelCount = 0;
    }
    // Reads the number the wrapper decoder wrote, which the test then treats as a process group
    // id; a missing file gives an empty array, so toInt yields 0 and ASSERT_GT(group, 0) stops the
    // test.
    QByteArray groupFile()
    {
        QFile f(root + "group");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(JobStop, AQuitDuringAWrapperDecoderLeavesNoChildBehindAndNoOutputLater)
{
    resource("a.snr");
    resource("b.snr");
    // The wrapper's child ignores the polite request; only the group's SIGKILL ends it.
    decoder(QStringLiteral("echo $$ > '%1group'\nprintf 'partial' > \"$4\"\n"
                           "(trap '' TERM; sleep 4; printf 'late' > \"$4\") &\nwait\n")
                .arg(root));
    TfrmA &f = window();
    clickRow(0);
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    // The quit is clicked 400 ms into the job, meant to land while the wrapper waits on a child
    // that ignores SIGTERM, so only ending the whole group stops it.
    startJob({ { 400, [&] { f.cmdQuit->click(); } } });
    EXPECT_TRUE(Application().Terminated());
    const int group = QString::fromUtf8(groupFile()).trimmed().toInt();
    ASSERT_GT(group, 0);
    EXPECT_FALSE(ProcessGroupAlive(group));
    // One run only: the quit ends the job before b.snr's decoder is started.
    EXPECT_EQ(runs().size(), 1);
    EXPECT_FALSE(exists("Mp3/a.snr.mp3"));
    // The output is checked again after a pause, so a write the surviving child made later would
    // show up here.
    QThread::msleep(2500);
    EXPECT_FALSE(exists("Mp3/a.snr.mp3"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(JobStop, TheFailureBoxCutsLongNamesAndReasons)
{
    // 230 'n' plus ".snr" is a 234-character name, past the 200 characters a failure line may show
    // for it.
    const QByteArray longName = QByteArray(230, 'n') + ".snr";
    resource(longName);
    resource("short.snr");
    // Every decoder writes 5000 'e' characters to stderr and exits 1, so every reason must be cut.
    decoder(QStringLiteral("head -c 5000 /dev/zero | tr '\\0' 'e' >&2\nexit 1\n"));
    TfrmA &f = window();
    clickRow(0);
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    startJob();
    ASSERT_EQ(messages.size(), 1);
    const QStringList lines = messages[0].split('\n');
    // Four lines: two before the failures, then one per failed file, which lines.mid(2) walks.
    ASSERT_EQ(lines.size(), 4);
    for (const QString &line : lines.mid(2)) {
        const QStringList parts = line.split(QStringLiteral(" : "));
        ASSERT_EQ(parts.size(), 2);
        EXPECT_LE(parts[0].size(), 200);
        EXPECT_EQ(parts[1].size(), 200);
        EXPECT_TRUE(parts[1].endsWith(QChar(0x2026)));
    }
    // A cut keeps 199 characters and adds U+2026, giving exactly 200; "short.snr" itself stays
    // whole.
    EXPECT_TRUE(lines.contains(QStringLiteral("short.snr : ") + QString(199, 'e') + QChar(0x2026)));
    // The long name is cut the same way, so its ".snr" goes with the cut.
    EXPECT_TRUE(
        lines.contains(QString(199, 'n') + QChar(0x2026) + " : " + QString(199, 'e') + QChar(0x2026)));
}

} // namespace
