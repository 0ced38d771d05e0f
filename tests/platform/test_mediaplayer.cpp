/*
 * Exercises TMediaPlayer through opening, playing to the end, pausing, stopping, closing, refused
 * files and its three buttons. Each MediaPlayerTest gets a fresh temporary folder holding a 300 ms
 * and a 900 ms tone written by writeTone, and a handled list that collects what reaches
 * Application().OnException until TearDown unhooks it. Waits go through serveUntil and serveFor,
 * which keep events flowing so the player's end-of-play reports can arrive. Failures are read
 * through openFailure, which returns the thrown message; byte-named files are made with raw system
 * calls and removed by ByteNamedEntries.
 */
#include "Application.h"
#include "FileNames.h"
#include "InputHelpers.h"
#include "MediaPlayer.h"
#include "SoundServer.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace platformtest;

// A mono 16-bit PCM tone, written as a plain RIFF/WAVE file.
void writeTone(const QString &path, int milliseconds)
{
    // At 22050 samples a second, 300 ms gives 22050 * 300 / 1000 = 6615 samples, 13230 bytes of
    // data.
    const quint32 rate = 22050;
    const quint32 samples = rate * milliseconds / 1000;
    QByteArray data;
    data.reserve(int(samples * 2));
    for (quint32 i = 0; i < samples; ++i) {
        // A 440 Hz sine at amplitude 8000, well below the 16-bit limit of 32767.
        const qint16 v = qint16(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        // Low byte first, as WAVE stores its samples.
        data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    auto u32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    auto u16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray wav;
    // The RIFF size counts everything after its own 8-byte header: 4 for WAVE, 24 for the fmt
    // chunk and 8 for the data header make 36, plus the samples.
    wav += "RIFF" + u32(36 + quint32(data.size())) + "WAVE";
    // fmt chunk: 16 bytes long, format 1 (PCM), 1 channel, the rate, rate * 2 bytes a second,
    // 2-byte frames, 16 bits.
    wav += "fmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16);
    wav += "data" + u32(quint32(data.size())) + data;
    QFile f(path);
    // A failed ASSERT here only returns from writeTone; the caller carries on and fails later when
    // the file will not open.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav);
}

// Removes byte-named entries at the end of a test: QTemporaryDir cannot name them when it cleans up.
struct ByteNamedEntries {
    std::vector<QByteArray> paths;
    void add(const QByteArray &path) { paths.push_back(path); }
    // Removes in reverse order of adding, so a file added after its folder goes first; unlink
    // fails on a folder, which is then removed with rmdir.
    ~ByteNamedEntries()
    {
        for (auto it = paths.rbegin(); it != paths.rend(); ++it)
            if (::unlink(it->constData()) != 0)
                ::rmdir(it->constData());
    }
};

class MediaPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        shortTone = dir.filePath("short tone.wav");
        longTone = dir.filePath("long.wav");
        writeTone(shortTone, 300);
        writeTone(longTone, 900);
        Application().OnException = [this](const QString &text) { handled << text; };
    }
    void TearDown() override { Application().OnException = nullptr; }

    // Opens a file that must fail and returns the error's text.
    QString openFailure(TMediaPlayer &player, const QString &file)
    {
        // Returns an empty string when Open does not throw, which then fails the caller's
        // comparison with the expected message.
        player.SetFileName(file);
        try {
            player.Open();
        } catch (const EPlatformError &e) {
            return e.Message();
        }
        return QString();
    }

    QTemporaryDir dir;
    QString shortTone, longTone;
    QStringList handled;
};

TEST_F(MediaPlayerTest, PlaysToTheEndAndIsThenNoLongerPlaying)
{
    TMediaPlayer player;
    // A new player is not ready, and Play without an open file throws.
    EXPECT_EQ(player.Mode(), mpNotReady);
    EXPECT_THROW(player.Play(), EPlatformError);

    player.SetFileName(shortTone);
    player.Open();
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.Mode(), mpStopped);

    player.Play();
    EXPECT_EQ(player.Mode(), mpPlaying);
    // Up to 8 s for the 300 ms tone to report its end; the mode then goes back to stopped while
    // the file stays open.
    EXPECT_TRUE(serveUntil([&] { return player.Mode() != mpPlaying; }, 8000)) << "the end was never reported";
    EXPECT_EQ(player.Mode(), mpStopped);
    EXPECT_TRUE(player.IsOpen());

    // Played again after its end, it starts over and ends again.
    player.Play();
    EXPECT_EQ(player.Mode(), mpPlaying);
    // 100 ms into a fresh play the mode is still playing, so Play after the end restarts rather
    // than reporting the old end again.
    serveFor(100);
    EXPECT_EQ(player.Mode(), mpPlaying);
    EXPECT_TRUE(serveUntil([&] { return player.Mode() != mpPlaying; }, 8000));

    player.Close();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.Mode(), mpNotReady);
}

// What the player plays reaches the sound server: at once, again after the end, after a Stop, and from a
// file opened after another.
TEST_F(MediaPlayerTest, WhatPlaysIsHeard)
{
    // Skipped, not failed, when no sound server can be run.
    if (!soundtest::SoundServer() || !soundtest::SoundServer()->Available())
        GTEST_SKIP() << "no sound server could be started here";
    TMediaPlayer player;
    // Starts a recorder, runs the action, then serves events for the full 1200 ms, since the
    // predicate never returns true, collecting audio as it goes; the loudest RMS must pass 0.05.
    auto heard = [&](const std::function<void()> &action, const char *what) {
        soundtest::TRecorder recorder;
        EXPECT_TRUE(recorder.WaitUntilRecording()) << "the recorder does not record";
        action();
        serveUntil(
            [&] {
                recorder.Collect();
                return false;
            },
            1200);
        const double rms = soundtest::TRecorder::LoudestRms(recorder.Stop());
        EXPECT_GT(rms, 0.05) << what;
    };
    heard(
        [&] {
            player.SetFileName(longTone);
            player.Open();
            player.Play();
        },
        "the first play");
    EXPECT_TRUE(serveUntil([&] { return player.Mode() != mpPlaying; }, 8000));
    heard([&] { player.Play(); }, "played again after the end");
    // After a Stop, Play must be heard too; the last case opens another file while one is open.
    player.Stop();
    heard([&] { player.Play(); }, "played again after a stop");
    heard(
        [&] {
            player.SetFileName(shortTone);
            player.Open();
            player.Play();
        },
        "another file");
}

TEST_F(MediaPlayerTest, PauseTogglesAndStopStops)
{
    TMediaPlayer player;
    player.SetFileName(longTone);
    player.Open();
    player.Play();
    serveFor(50);
    ASSERT_EQ(player.Mode(), mpPlaying);

    // Pause toggles between paused and playing, and a paused player stays paused while events run.
    player.Pause();
    EXPECT_EQ(player.Mode(), mpPaused);
    serveFor(50);
    EXPECT_EQ(player.Mode(), mpPaused);
    player.Pause();
    EXPECT_EQ(player.Mode(), mpPlaying);

    player.Stop();
    EXPECT_EQ(player.Mode(), mpStopped);
    player.Pause(); // nothing to pause or resume
    EXPECT_EQ(player.Mode(), mpStopped);
}

TEST_F(MediaPlayerTest, OpeningTheSameFileAgainWorksAndPlaysAgain)
{
    TMediaPlayer player;
    player.SetFileName(shortTone);
    // Both rounds open the same name without closing in between, and each must play to its end.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        player.Open();
        ASSERT_TRUE(player.IsOpen());
        player.Play();
        EXPECT_EQ(player.Mode(), mpPlaying);
        EXPECT_TRUE(serveUntil([&] { return player.Mode() != mpPlaying; }, 8000));
    }
    // Open while playing closes the playing file first.
    player.Play();
    player.Open();
    EXPECT_EQ(player.Mode(), mpStopped);
}

TEST_F(MediaPlayerTest, FilesThatCannotBeOpenedThrowAndLeaveThePlayerClosed)
{
    const QString notAudio = dir.filePath("notes.wav");
    {
        QFile f(notAudio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("Ceci n'est pas un son, seulement du texte.\n").repeated(200));
    }
    const QString noise = dir.filePath("noise.mp3"), empty = dir.filePath("empty.wav");
    {
        QFile f(noise);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 20000 bytes from a fixed seed and recurrence, so the noise is the same on every run;
        // only the top byte of each value is kept.
        QByteArray bytes(20000, 0);
        quint32 x = 12345;
        for (auto &b : bytes)
            b = char((x = x * 1103515245u + 12345u) >> 24);
        f.write(bytes);
        // Opening for writing creates the file with zero length.
        QFile e(empty);
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir("folder.mp3");
    const struct {
        const char *name;
        QString file;
        const char *reason;
    } cases[] = {
        { "missing", dir.filePath("absent.mp3"), "fichier introuvable" },
        { "missing folder", dir.filePath("nowhere/absent.mp3"), "fichier introuvable" },
        { "not audio", notAudio, "format non reconnu" },
        { "noise", noise, "format non reconnu" },
        { "empty", empty, "format non reconnu" },
        { "folder", dir.filePath("folder.mp3"), "ce n'est pas un fichier" },
        { "no name", QString(), "aucun nom de fichier" },
    };

    TMediaPlayer player;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A file that was open before is closed by the failed Open.
        player.SetFileName(longTone);
        player.Open();
        player.Play();

        const QString message = openFailure(player, c.file);
        // The message is a fixed French head with the file name in quotes, then the reason and a
        // full stop.
        const QString head = QString("Impossible d'ouvrir le fichier \"%1\" : ").arg(c.file);
        EXPECT_TRUE(message.startsWith(head)) << message.toStdString();
        // The French reason stands alone: the backend's own words are not for the user.
        EXPECT_EQ(message.mid(head.size()), QString::fromUtf8(c.reason) + ".") << message.toStdString();
        EXPECT_FALSE(player.IsOpen());
        EXPECT_EQ(player.Mode(), mpNotReady);
    }

    // A backend error left over from an earlier file does not spoil the next good one.
    player.SetFileName(shortTone);
    EXPECT_NO_THROW(player.Open());
    EXPECT_TRUE(player.IsOpen());
}

// Names are bytes: the player must reach exactly the file the name stands for, whatever its bytes.
TEST_F(MediaPlayerTest, OpensAndPlaysFilesWhateverTheBytesOfTheirNames)
{
    // Paths are built as raw bytes: the folder's encoded name, a slash, then each case's bytes.
    const QByteArray folder = EncodeFileName(dir.path()) + '/';
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "lone byte E9, not UTF-8", "\xE9t\xE9.wav" },
        { "UTF-8 e acute", "\xC3\xA9t\xC3\xA9.wav" },
        { "URL characters", "a #1? 100% b&c;d=e %41.wav" },
        { "folder with a lone byte", "d\xE9p\xF4t/x.wav" },
    };
    ByteNamedEntries created;
    TMediaPlayer player;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = folder + c.bytes;
        const QByteArray parent = path.left(path.lastIndexOf('/'));
        // Only the folder case has a parent other than the temporary folder; chopped(1) drops the
        // trailing slash so the comparison matches for the others.
        if (parent != folder.chopped(1)) {
            ASSERT_EQ(::mkdir(parent.constData(), 0755), 0);
            // The folder is added before the file inside it, so ByteNamedEntries removes the file
            // first.
            created.add(parent);
        }
        // The tone is written under a plain name and renamed to the raw bytes, since writeTone
        // takes a QString and rename takes bytes.
        const QString staged = dir.filePath("tone.wav");
        writeTone(staged, 300);
        ASSERT_EQ(std::rename(EncodeFileName(staged).constData(), path.constData()), 0);
        created.add(path);

        // DecodeFileName turns the bytes into the QString the player gets; Open must reach the
        // same bytes on disk.
        player.SetFileName(DecodeFileName(path));
        ASSERT_NO_THROW(player.Open()) << handled.join('\n').toStdString();
        player.Play();
        EXPECT_EQ(player.Mode(), mpPlaying);
        EXPECT_TRUE(serveUntil([&] { return player.Mode() != mpPlaying; }, 8000));
        player.Close();
    }
}

TEST_F(MediaPlayerTest, AFailureShowsTheNameWithEscapedBytesAsReplacementMarks)
{
    const QByteArray path = EncodeFileName(dir.path()) + "/bad\xE9.mp3";
    ByteNamedEntries created;
    {
        // Added for removal as soon as it exists, so a failed write below still leaves nothing
        // behind.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        created.add(path);
        const QByteArray text = QByteArray("pas du son\n").repeated(500);
        ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
        ::close(fd);
    }
    TMediaPlayer player;
    const QString message = openFailure(player, DecodeFileName(path));
    // The user sees the undecodable byte as U+FFFD, and the escaped form U+DCE9 must not appear
    // anywhere in the message.
    const QString shown = dir.path() + QString::fromUtf8("/bad\uFFFD.mp3");
    EXPECT_EQ(message, QString("Impossible d'ouvrir le fichier \"%1\" : format non reconnu.").arg(shown));
    EXPECT_FALSE(message.contains(QChar(0xDCE9)));

    // A missing file is told before the backend sees it.
    const QString missing
        = openFailure(player, DecodeFileName(EncodeFileName(dir.path()) + "/absent\xE9.mp3"));
    const QString expected = QString("Impossible d'ouvrir le fichier \"%1\" : fichier introuvable.")
                                 .arg(dir.path() + QString::fromUtf8("/absent\uFFFD.mp3"));
    EXPECT_EQ(missing.toStdString(), expected.toStdString());
}

TEST_F(MediaPlayerTest, OpenWaitsForTheBackendAlsoWhenTheEventLoopsWereToldToQuit)
{
    // Qt's loops stay told to quit until the application's own loop has run once more.
    struct Restore {
        // Runs after the player is gone: a zero timer calls exit and exec runs the application
        // loop once, so later tests start with loops not told to quit.
        ~Restore()
        {
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
    } restore;
    // Tells the loops to quit before Open, which must still wait for the backend and succeed.
    QCoreApplication::exit(0);
    TMediaPlayer player;
    player.SetFileName(shortTone);
    EXPECT_NO_THROW(player.Open());
    player.Play();
    EXPECT_EQ(player.Mode(), mpPlaying);
}

TEST_F(MediaPlayerTest, AHandlerThatClosesOrReopensDuringOpenEndsThatOpen)
{
    TMediaPlayer player;
    player.SetFileName(longTone);
    // Timers still fire while Open waits for the backend.
    QTimer::singleShot(0, &player, [&] { player.Close(); });
    QString message = openFailure(player, longTone);
    EXPECT_TRUE(message.endsWith("ouverture interrompue.")) << message.toStdString();
    EXPECT_FALSE(player.IsOpen());

    // Here the handler opens the short tone inside the long tone's Open: the outer Open fails as
    // interrupted, yet the file the handler opened stays open and plays.
    QTimer::singleShot(0, &player, [&] {
        player.SetFileName(shortTone);
        player.Open();
    });
    message = openFailure(player, longTone);
    const QString expected = QString("Impossible d'ouvrir le fichier \"%1\" : ouverture interrompue.");
    EXPECT_EQ(message.toStdString(), expected.arg(longTone).toStdString());
    EXPECT_TRUE(player.IsOpen()) << "the file opened by the handler stays open";
    EXPECT_EQ(player.FileName(), shortTone);
    player.Play();
    EXPECT_EQ(player.Mode(), mpPlaying);
}

TEST_F(MediaPlayerTest, ButtonClickRaisesOnClickBeforeItsAction)
{
    TMediaPlayer player;
    player.SetFileName(longTone);
    player.Open();

    struct Seen {
        TMPBtnType button;
        TMPModes modeThen;
    };
    std::vector<Seen> seen;
    bool allow = true;
    // The handler sees the mode before the button acts, and its doDefault decides whether the
    // action runs.
    player.OnClick = [&](QObject *sender, TMPBtnType button, bool &doDefault) {
        EXPECT_EQ(sender, &player);
        seen.push_back({ button, player.Mode() });
        doDefault = allow;
    };

    click(player.Button(btPlay));
    EXPECT_EQ(player.Mode(), mpPlaying);
    click(player.Button(btPause));
    EXPECT_EQ(player.Mode(), mpPaused);
    click(player.Button(btPause));
    EXPECT_EQ(player.Mode(), mpPlaying);
    click(player.Button(btStop));
    EXPECT_EQ(player.Mode(), mpStopped);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].button, btPlay);
    EXPECT_EQ(seen[0].modeThen, mpStopped);
    EXPECT_EQ(seen[1].button, btPause);
    EXPECT_EQ(seen[1].modeThen, mpPlaying);
    EXPECT_EQ(seen[2].modeThen, mpPaused);
    EXPECT_EQ(seen[3].button, btStop);
    EXPECT_EQ(seen[3].modeThen, mpPlaying);

    // doDefault = false skips the action.
    allow = false;
    click(player.Button(btPlay));
    EXPECT_EQ(player.Mode(), mpStopped);

    // An error in the handler reaches the general handler and skips the action; nothing escapes.
    player.OnClick = [](QObject *, TMPBtnType, bool &) { throw EPlatformError("panne du gestionnaire"); };
    click(player.Button(btPlay));
    EXPECT_EQ(player.Mode(), mpStopped);
    // The general handler got the message once, and the mode did not change.
    EXPECT_EQ(handled, QStringList { "panne du gestionnaire" });

    // With nothing open the buttons still report the click but have nothing to act on.
    player.OnClick = [&](QObject *, TMPBtnType button, bool &) { seen.push_back({ button, player.Mode() }); };
    // On a closed player the button still reports a click with mode not ready, but nothing throws,
    // unlike calling Play directly, so handled still holds one message.
    player.Close();
    click(player.Button(btPlay));
    EXPECT_EQ(seen.back().modeThen, mpNotReady);
    EXPECT_EQ(player.Mode(), mpNotReady);
    EXPECT_EQ(handled.size(), 1);
}

TEST_F(MediaPlayerTest, ButtonsShareTheControlAndFollowItsEnabledState)
{
    QWidget window;
    TMediaPlayer player(&window);
    player.setGeometry(181, 61, 85, 30);
    window.show();
    int clicks = 0;
    player.OnClick = [&](QObject *, TMPBtnType, bool &) { ++clicks; };

    int right = 0;
    for (TMPBtnType kind : { btPlay, btPause, btStop }) {
        QPushButton *button = player.Button(kind);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
        // Each button starts where the previous one ended, so the three fill all 85 pixels with no
        // gap, each at the full 30-pixel height; there is no eject button.
        EXPECT_EQ(button->geometry().left(), right); // side by side, no overlap, no gap
        EXPECT_EQ(button->height(), 30);
        right = button->geometry().right() + 1;
    }
    EXPECT_EQ(right, 85);
    EXPECT_EQ(player.Button(btEject), nullptr);

    // Disabling the player disables its buttons, and a click on one then reaches no handler.
    player.setEnabled(false);
    EXPECT_FALSE(player.Button(btPlay)->isEnabled());
    click(player.Button(btPlay));
    EXPECT_EQ(clicks, 0);
    player.setEnabled(true);
    click(player.Button(btStop));
    EXPECT_EQ(clicks, 1);
}

} // namespace

// What stderr receives while body runs.
static QByteArray CaptureStderr(const std::function<void()> &body)
{
    // Flushes first so text already buffered goes to the real stderr, then saves descriptor 2 with
    // dup and points it at a file in a temporary folder; the file's own descriptor is closed once
    // 2 refers to it.
    std::fflush(stderr);
    QTemporaryDir where;
    const QByteArray path = EncodeFileName(where.filePath("stderr"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int saved = ::dup(2);
    ::dup2(fd, 2);
    ::close(fd);
    body();
    // Flushes again so everything body printed through stdio is in the file before descriptor 2
    // goes back to the saved one.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Reads the file while the temporary folder still exists; the folder is removed when where
    // goes out of scope.
    QFile f(where.filePath("stderr"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(MediaPlayerTest, TheBackendsOwnWordsGoToStandardErrorAndALongNameIsCut)
{
    // Deep enough that the whole path is far longer than a message box should show.
    QString folder = dir.path();
    // Three nested folders of 120 letters each put the path well over 360 characters.
    for (int i = 0; i < 3; ++i) {
        folder += '/' + QString(120, QChar(char16_t(u'a' + i)));
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    const QString file = folder + "/notes.mp3";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("Ceci n'est pas un son.\n").repeated(300));
    }
    TMediaPlayer player;
    QString message;
    const QByteArray err = CaptureStderr([&] { message = openFailure(player, file); });

    // The shown name is cut to its first 199 characters plus an ellipsis, 200 in all.
    const QString shown = file.left(199) + QChar(0x2026);
    EXPECT_EQ(message, QString("Impossible d'ouvrir le fichier \"%1\" : format non reconnu.").arg(shown));
    // The backend's explanation is kept for whoever reads the program's error output, with the file.
    EXPECT_TRUE(err.contains(EncodeFileName(file))) << err.constData();
    // The backend's words must follow the file name on the same line, more than 3 bytes past its
    // end.
    const QByteArray line = err.mid(err.indexOf(EncodeFileName(file)));
    EXPECT_GT(line.indexOf('\n'), EncodeFileName(file).size() + 3) << err.constData();
}
