// The command line starts on QtCore alone: the window's libraries come only with the window's module.
#include "CliFixture.h"

namespace
{

using StartUp = CliTest;

// Every library the dynamic loader mapped for the program run with args, linked or opened later.
QStringList loadedLibraries(const QString &program, const QStringList &args, const QString &scratch)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *v : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(v);
    env.insert("LD_DEBUG", "files");
    env.insert("LD_DEBUG_OUTPUT", scratch + "ld");
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    QStringList libs;
    for (const QString &name : QDir(scratch).entryList({ "ld.*" }, QDir::Files)) {
        QFile f(scratch + name);
        f.open(QIODevice::ReadOnly);
        for (const QByteArray &line : f.readAll().split('\n')) {
            const qsizetype at = line.indexOf("file=");
            if (at >= 0)
                libs << QString::fromUtf8(line.mid(at + 5, line.indexOf(" [", at) - at - 5));
        }
        f.remove();
    }
    libs.removeDuplicates();
    return libs;
}

} // namespace

TEST_F(StartUp, TheCommandLineMapsNoWindowLibrary)
{
    QDir().mkpath(root + "empty");
    QDir().mkpath(root + "trace");
    const struct {
        QStringList args;
        bool qt; // the version needs neither Qt nor the command line's module
    } cases[] = { { { "convert", "--version" }, false }, { { "--version" }, false }, { { "--help" }, true },
        { { "convert", "-n", root + "empty" }, true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QStringList libs = loadedLibraries(program(), c.args, root + "trace/");
        const QString joined = libs.join(' ');
        EXPECT_EQ(joined.contains("libQt6Core"), c.qt) << joined.toStdString();
        EXPECT_EQ(joined.contains("libpalvex-command"), c.qt) << joined.toStdString();
        // Nor the encoders' libraries: they come with their module, when a file is encoded or tagged.
        for (const char *window : { "libQt6Widgets", "libQt6Gui", "libQt6Multimedia", "libQt6OpenGL",
                 "libQt6DBus", "libGL", "libEGL", "libdbus-1", "libpalvex-window", "libtag", "libFLAC",
                 "libmp3lame", "libopusenc", "libpalvex-encode" })
            EXPECT_FALSE(joined.contains(window)) << window;
    }
}

// Without the command line's module the program says so and fails; the version it still gives.
TEST_F(StartUp, TheCommandLineWithoutItsModuleSaysSoAndFails)
{
    ASSERT_TRUE(QFile::remove(QFileInfo(program()).path() + "/libpalvex-command.so"));
    QString e, o;
    EXPECT_EQ(runProgram({ "convert", "-n", root }, &e, &o), 1);
    EXPECT_TRUE(e.startsWith("Palvex_Audio_Tools : ") && e.contains("libpalvex-command.so"))
        << e.toStdString();
    EXPECT_TRUE(o.isEmpty());
    EXPECT_EQ(runProgram({ "--version" }, &e, &o), 0);
    EXPECT_EQ(o, QStringLiteral("Palvex_Audio_Tools " PALVEX_VERSION "\n"));
}

TEST_F(StartUp, TheWindowWithoutItsModuleSaysSoAndFails)
{
    // program() copies the executable without the window's module.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program(), {});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(errors.contains("libpalvex-window.so")) << errors.toStdString();
    EXPECT_TRUE(errors.startsWith("Palvex_Audio_Tools")) << errors.toStdString();
}

TEST_F(StartUp, TheEncodersComeWithTheirModuleAndTheirAbsenceIsSaid)
{
    useStandIn(root);
    QDir().mkpath(root + "PalvexRES");
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(PALVEX_STAGE_DIR "/PalvexRES/door_creak.snr"), root + "PalvexRES/door.snr"));
    QDir().mkpath(root + "trace");
    const QStringList flac { "convert", "-q", "-f", "flac", "-o", root + "flac", root + "PalvexRES" };
    const QString loaded = loadedLibraries(program(), flac, root + "trace/").join(' ');
    // (The module's own path holds a space here: the libraries it brings tell that it was opened.)
    EXPECT_TRUE(loaded.contains("libFLAC") && loaded.contains("libtag")) << loaded.toStdString();
    EXPECT_TRUE(QFileInfo(root + "flac/door.snr.flac").size() > 0);

    // Without the module: the file fails and says why; a plain conversion still works, its tags warned about.
    ASSERT_TRUE(QFile::remove(root + "libpalvex-encode.so"));
    QString e;
    EXPECT_EQ(runProgram({ "convert", "-f", "flac", "-o", root + "flac2", root + "PalvexRES" }, &e), 1);
    EXPECT_TRUE(e.contains("libpalvex-encode.so")) << e.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "flac2/door.snr.flac"));
    EXPECT_EQ(runProgram({ "convert", "-f", "wav", "-o", root + "wav", root + "PalvexRES" }, &e), 0)
        << e.toStdString();
    EXPECT_TRUE(e.contains("libpalvex-encode.so")) << e.toStdString();
    EXPECT_TRUE(QFileInfo(root + "wav/door.snr.wav").size() > 0);
}
