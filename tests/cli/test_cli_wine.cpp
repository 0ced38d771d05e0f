// A Windows decoder of our own (tests/fixtures/copy_decoder.c, built with mingw-w64) converting through
// Wine with the command line: what the user sees is what a native decoder gives. The prefix is made once
// for the whole suite (in this run's own data folder) and kept up by a session of the suite's; the tests
// about what is left after a run end that session first.
#include "CliFixture.h"

#include "WineRoute.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace
{

const QString kDecoder64 = QStringLiteral(PALVEX_COPY_DECODER64);
const QString kDecoder32 = QStringLiteral(PALVEX_COPY_DECODER32);

// The command line of a process, its arguments joined by spaces.
QByteArray commandLine(int pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll().replace('\0', ' ') : QByteArray();
}

// The copy decoders running in the prefix (Wine's own processes are left out).
QList<int> decodersRunning()
{
    QList<int> found;
    for (const int pid : WineProcesses(WinePrefix()))
        if (commandLine(pid).contains("ealayer3.exe"))
            found << pid;
    return found;
}

// A file's contents, its name given by its bytes.
QByteArray readBytes(const QByteArray &path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        data.append(buf, n);
    ::close(fd);
    return data;
}

// The names in a folder, by their bytes, sorted.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *d = ::opendir(folder.constData())) {
        while (const dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, ".."))
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QThread::msleep(20);
    return done();
}

class WineConvert : public CliTest
{
protected:
    static void SetUpTestSuite()
    {
        if (kDecoder64.isEmpty() || !WineProblem(kDecoder64).isEmpty())
            return;
        // The first use makes the prefix: about fifteen seconds, once for the suite.
        fKeep = new TWineSession;
        QString error;
        if (!fKeep->Begin(kDecoder64, nullptr, nullptr, &error))
            ADD_FAILURE() << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete fKeep;
        fKeep = nullptr;
    }
    void SetUp() override
    {
        CliTest::SetUp();
        if (kDecoder64.isEmpty())
            GTEST_SKIP() << "skipped: mingw-w64 is missing";
        if (const QString problem = WineProblem(kDecoder64); !problem.isEmpty())
            GTEST_SKIP() << "skipped: " << problem.toStdString();
        useDecoder(kDecoder64);
    }
    void TearDown() override
    {
        qunsetenv("PALVEX_WINE_PATH");
        CliTest::TearDown();
        // QTemporaryDir cannot remove names that are not UTF-8: the tree goes by its bytes (links are
        // removed, never followed).
        ::nftw(
            EncodeFileName(tmp.path()).constData(),
            [](const char *path, const struct stat *, int, struct FTW *) {
                return ::remove(path) == 0 ? 0 : 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
    // The Windows decoder as Lib/ealayer3.exe, copied as it would come from the Windows program's folder:
    // no execute permission.
    void useDecoder(const QString &exe)
    {
        QFile::remove(root + "Lib/ealayer3.exe");
        ASSERT_TRUE(QFile::copy(exe, root + "Lib/ealayer3.exe"));
        QFile::setPermissions(root + "Lib/ealayer3.exe", QFile::ReadOwner | QFile::WriteOwner);
    }
    static inline TWineSession *fKeep = nullptr;
};

} // namespace

// Arguments, statuses and error lines arrive as from a native decoder, with accented names, names that are
// not UTF-8 and two decoders at a time.
TEST_F(WineConvert, ConvertsWithTheDescribedCommandLineAndStatuses)
{
    file("PalvexRES/chanson é.snr", "contenu é");
    file("PalvexRES/n\xe9\xff.snr", "octets");
    file("PalvexRES/args.sns", "ARGS");
    file("PalvexRES/e1.snr", "EXIT 1");
    file("PalvexRES/e2.snr", "EXIT 2");
    file("PalvexRES/e3.snr", "EXIT 3");
    EXPECT_EQ(run({ "convert", "-j2", "--no-tags" }), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("Terminé : 3 converti(s), 3 échec(s), 0 ignoré(s)")) << err.toStdString();
    for (const int status : { 1, 2, 3 })
        EXPECT_TRUE(
            err.contains(QStringLiteral("e%1.snr : copy_decoder: failure %1 asked by the input").arg(status)))
            << err.toStdString();
    EXPECT_EQ(read("Mp3/chanson é.snr.mp3"), "contenu é");
    EXPECT_EQ(readBytes(EncodeFileName(root) + "Mp3/n\xe9\xff.snr.mp3"), "octets");
    // INPUT, the switch, -o, and the temporary name the output takes.
    const QList<QByteArray> args = read("Mp3/args.sns.mp3").split('\n');
    ASSERT_GE(args.size(), 4);
    EXPECT_EQ(args[0], EncodeFileName(root) + "PalvexRES/args.sns");
    EXPECT_EQ(args[1], "-m");
    EXPECT_EQ(args[2], "-o");
    EXPECT_TRUE(args[3].startsWith(EncodeFileName(root) + "Mp3/.args.sns.part-")) << args[3].constData();
    EXPECT_EQ(namesIn(EncodeFileName(root) + "Mp3"),
        QList<QByteArray>({ "args.sns.mp3", "chanson é.snr.mp3", "n\xe9\xff.snr.mp3" }));

    file("PalvexRES/args.sns", "ARGS");
    EXPECT_EQ(run({ "convert", "-w", "--no-tags", root + "PalvexRES/args.sns" }), 0) << err.toStdString();
    EXPECT_EQ(read("Wave/args.sns.wav").split('\n').value(1), "-w");
    // Wine and its services stayed out of the decoders' groups: no run was failed for leftovers.
    EXPECT_FALSE(err.contains("tournaient encore")) << err.toStdString();
}

TEST_F(WineConvert, ADecoderGivenWithDecoderIsRecognisedToo)
{
    file("PalvexRES/a.snr", "x");
    EXPECT_EQ(run({ "convert", "--no-tags", "--decoder", kDecoder64 }), 0) << err.toStdString();
    EXPECT_EQ(read("Mp3/a.snr.mp3"), "x");
}

TEST_F(WineConvert, AStopInTheMiddleEndsTheDecodersAndTheNextRunWorks)
{
    for (const char *n : { "1.snr", "2.snr", "3.snr" })
        file(QByteArray("PalvexRES/") + n, "SLEEP 30");
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (decodersRunning().size() == 2) {
            poke.stop();
            ::raise(SIGINT);
        }
    });
    poke.start(50);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run({ "convert", "-j2", "--no-tags" }), 130) << err.toStdString();
    EXPECT_LT(clock.elapsed(), 25000);
    EXPECT_TRUE(waitUntil([] { return decodersRunning().isEmpty(); }, 3000));
    EXPECT_TRUE(QDir(root + "Mp3").entryList(QDir::Files | QDir::Hidden).isEmpty());

    for (const char *n : { "1.snr", "2.snr", "3.snr" })
        file(QByteArray("PalvexRES/") + n, "fin");
    EXPECT_EQ(run({ "convert", "-j2", "--no-tags" }), 0) << err.toStdString();
    EXPECT_EQ(read("Mp3/3.snr.mp3"), "fin");
}

// Killed outright mid-run, the program leaves no Wine process of its prefix (its guard ends Wine), and the
// next run starts Wine again.
TEST_F(WineConvert, AfterASigkillNoWineProcessIsLeftAndTheNextRunWorks)
{
    // Only the program under test uses the prefix from here on.
    delete fKeep;
    fKeep = nullptr;
    ASSERT_TRUE(waitUntil([] { return WineProcesses(WinePrefix()).isEmpty(); }, 5000));
    for (const char *n : { "1.snr", "2.snr" })
        file(QByteArray("PalvexRES/") + n, "SLEEP 60");
    const int status = runProgram({ "convert", "-j2", "--no-tags" }, nullptr, nullptr, [&](QProcess &p) {
        EXPECT_TRUE(waitUntil([] { return decodersRunning().size() == 2; }, 120000));
        ::kill(pid_t(p.processId()), SIGKILL);
    });
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(waitUntil([] { return WineProcesses(WinePrefix()).isEmpty(); }, 10000))
        << WineProcesses(WinePrefix()).size() << " processes of the prefix left";

    for (const char *n : { "1.snr", "2.snr" })
        file(QByteArray("PalvexRES/") + n, "fin");
    EXPECT_EQ(run({ "convert", "-j2", "--no-tags" }), 0) << err.toStdString();
    EXPECT_EQ(read("Mp3/2.snr.mp3"), "fin");
    // The run's own session ended Wine with it.
    EXPECT_TRUE(waitUntil([] { return WineProcesses(WinePrefix()).isEmpty(); }, 5000));
}

TEST_F(WineConvert, WithoutWineConvertSaysWhatToInstallAndExits3)
{
    file("PalvexRES/a.snr", "x");
    QDir().mkpath(root + "nowine");
    qputenv("PALVEX_WINE_PATH", EncodeFileName(root + "nowine"));
    EXPECT_EQ(run({ "convert" }), 3);
    EXPECT_TRUE(err.contains("programme Windows")) << err.toStdString();
    EXPECT_TRUE(err.contains("apt install wine64")) << err.toStdString();
    EXPECT_FALSE(exists("Mp3/a.snr.mp3"));
    qunsetenv("PALVEX_WINE_PATH");

    if (!kDecoder32.isEmpty() && !WineProblem(kDecoder32).isEmpty()) {
        useDecoder(kDecoder32);
        EXPECT_EQ(run({ "convert" }), 3);
        EXPECT_TRUE(err.contains("32 bits")) << err.toStdString();
        EXPECT_TRUE(err.contains("i386")) << err.toStdString();
    }
}

TEST_F(WineConvert, APe32DecoderConvertsWhereTheMachineRuns32BitCode)
{
    if (kDecoder32.isEmpty())
        GTEST_SKIP() << "skipped: i686 mingw-w64 is missing";
    if (const QString problem = WineProblem(kDecoder32); !problem.isEmpty())
        GTEST_SKIP() << "skipped: this machine cannot run 32-bit code (" << problem.toStdString() << ")";
    useDecoder(kDecoder32);
    file("PalvexRES/chanson é.snr", "trente-deux");
    file("PalvexRES/e2.snr", "EXIT 2");
    EXPECT_EQ(run({ "convert", "--no-tags" }), 1) << err.toStdString();
    EXPECT_EQ(read("Mp3/chanson é.snr.mp3"), "trente-deux");
    EXPECT_TRUE(err.contains("copy_decoder: failure 2 asked by the input")) << err.toStdString();
}
