// Which decoders go through Wine, what the user is told when Wine cannot run them, and how a launch
// through Wine is formed. No Wine process runs here: the runs themselves are the command line's and the
// window's tests.
#include "ConvertFixture.h"
#include "WineRoute.h"

#include <QStandardPaths>
#include <QtEndian>
#include <sys/stat.h>

// Failure messages show texts as they are.
inline std::ostream &operator<<(std::ostream &os, const QString &text)
{
    return os << text.toStdString();
}

namespace
{

// An MZ header whose e_lfanew points at Lfanew, followed there by Signature, a file header and Magic.
QByteArray peImage(quint32 Lfanew, const QByteArray &Signature, quint16 Magic, qsizetype Cut = -1)
{
    QByteArray b(qsizetype(Lfanew) + 4 + 20 + 2 + 64, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    qToLittleEndian<quint32>(Lfanew, b.data() + 0x3c);
    b.replace(qsizetype(Lfanew), Signature.size(), Signature);
    qToLittleEndian<quint16>(Magic, b.data() + Lfanew + 24);
    if (Cut >= 0)
        b.truncate(Cut);
    return b;
}

const QByteArray kPe("PE\0\0", 4);

class WineTest : public ScriptFolderTest
{
protected:
    void TearDown() override { qunsetenv("PALVEX_WINE_PATH"); }
    QString write(const QByteArray &name, const QByteArray &bytes, bool exec = false)
    {
        file(name, bytes);
        if (exec)
            ::chmod((EncodeFileName(root) + name).constData(), 0755);
        return DecodeFileName(EncodeFileName(root) + name);
    }
    void useWineFolder(const QString &folder) { qputenv("PALVEX_WINE_PATH", EncodeFileName(folder)); }
};

} // namespace

TEST_F(WineTest, KindOfAFileFromItsHeaders)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        TPeKind kind;
    } cases[] = {
        { "PE32", peImage(0x80, kPe, 0x10b), TPeKind::Pe32 },
        { "PE32+", peImage(0x80, kPe, 0x20b), TPeKind::Pe32Plus },
        { "headers far into the file", peImage(0x3000, kPe, 0x20b), TPeKind::Pe32Plus },
        { "ROM image magic", peImage(0x80, kPe, 0x107), TPeKind::None },
        { "DOS or NE program", peImage(0x80, QByteArray("NE\0\0", 4), 0x10b), TPeKind::None },
        { "cut before the magic", peImage(0x80, kPe, 0x10b, 0x80 + 20), TPeKind::None },
        { "e_lfanew past the end", peImage(0x80, kPe, 0x10b, 0x60), TPeKind::None },
        { "e_lfanew inside the DOS header", peImage(0x10, kPe, 0x10b), TPeKind::None },
        { "MZ alone", QByteArray("MZ"), TPeKind::None },
        { "empty", QByteArray(), TPeKind::None },
        { "ELF program",
            QByteArray("\x7f"
                       "ELF\x02\x01\x01",
                7)
                + QByteArray(120, '\0'),
            TPeKind::None },
        { "script", QByteArray("#!/bin/sh\nexit 0\n"), TPeKind::None },
    };
    int n = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(PeKindOf(c.bytes), c.kind) << c.what;
        EXPECT_EQ(PeKind(write("f" + QByteArray::number(++n), c.bytes)), c.kind) << c.what;
    }
    EXPECT_EQ(PeKind(root + "missing.exe"), TPeKind::None);
}

TEST_F(WineTest, TheCopyDecodersAreTheirKind)
{
    if (QByteArray(PALVEX_COPY_DECODER64).isEmpty() || QByteArray(PALVEX_COPY_DECODER32).isEmpty())
        GTEST_SKIP() << "skipped: mingw-w64 is missing";
    EXPECT_EQ(PeKind(PALVEX_COPY_DECODER64), TPeKind::Pe32Plus);
    EXPECT_EQ(PeKind(PALVEX_COPY_DECODER32), TPeKind::Pe32);
}

TEST_F(WineTest, MissingWineIsNamedWithWhatToInstall)
{
    const QString pe64 = write("Lib/ealayer3.exe", peImage(0x80, kPe, 0x20b));
    const QString pe32 = write("Lib32/ealayer3.exe", peImage(0x80, kPe, 0x10b));
    const QString native = script("native", "exit 0");
    QDir().mkpath(root + "nowine");
    useWineFolder(root + "nowine");

    EXPECT_EQ(WineProblem(native), QString());
    const QString missing64 = WineProblem(pe64);
    EXPECT_TRUE(missing64.contains("programme Windows")) << missing64;
    EXPECT_TRUE(missing64.contains("apt install wine64")) << missing64;
    EXPECT_TRUE(missing64.contains(pe64)) << missing64;
    const QString missing32 = WineProblem(pe32);
    EXPECT_TRUE(missing32.contains("32 bits")) << missing32;
    EXPECT_TRUE(missing32.contains("dpkg --add-architecture i386")) << missing32;
    EXPECT_TRUE(missing32.contains("wine32:i386")) << missing32;

    // Wine's scripts are not its programs: a folder of scripts named like them is no Wine.
    script("scripts/wine64", "exit 0");
    script("scripts/wineserver", "exit 0");
    useWineFolder(root + "scripts");
    EXPECT_FALSE(WineProblem(pe64).isEmpty());
}

TEST_F(WineTest, AKernelThatRefuses32BitCodeIsSaid)
{
    const QString pe32 = write("Lib/ealayer3.exe", peImage(0x80, kPe, 0x10b));
    // A 32-bit loader the kernel will not execute ("Exec format error"), as on a kernel without i386 support.
    QDir().mkpath(root + "wine");
    write("wine/wine",
        QByteArray("\x7f"
                   "ELF\x01\x01\x01",
            7)
            + QByteArray(200, '\x55'),
        true);
    write("wine/wineserver",
        QByteArray("\x7f"
                   "ELF\x01\x01\x01",
            7)
            + QByteArray(200, '\x55'),
        true);
    useWineFolder(root + "wine");
    const QString text = WineProblem(pe32);
    EXPECT_TRUE(text.contains("ne peut pas exécuter de code 32 bits")) << text;
    EXPECT_TRUE(text.contains("Exec format error")) << text;
}

TEST_F(WineTest, InstalledWineRunsA64BitDecoder)
{
    if (!QFileInfo::exists("/usr/lib/wine/wine64") && QStandardPaths::findExecutable("wine64").isEmpty())
        GTEST_SKIP() << "skipped: wine64 is not installed";
    EXPECT_EQ(WineProblem(write("Lib/ealayer3.exe", peImage(0x80, kPe, 0x20b))), QString());
}

TEST_F(WineTest, ALaunchGoesThroughTheLoaderInThePrefix)
{
    const QString pe = write("Lib/ealayer3.exe", peImage(0x80, kPe, 0x20b));
    EXPECT_EQ(TWineLaunch::For(script("native", "exit 0"), { "a" }, false), nullptr);

    // A name that is not UTF-8, in a folder whose name is not UTF-8 either.
    ASSERT_EQ(::mkdir((EncodeFileName(root) + "n\xe9").constData(), 0755), 0);
    file("n\xe9/in \xff.snr", "data");
    const QString input = DecodeFileName(EncodeFileName(root) + "n\xe9/in \xff.snr");
    const QString output = root + "sortie é.mp3";
    QString link;
    {
        const auto launch = TWineLaunch::For(pe, { input, "-m", "-o", output }, false);
        ASSERT_NE(launch, nullptr);
        EXPECT_TRUE(launch->Program.endsWith("/env")) << launch->Program;
        const QStringList &a = launch->Arguments;
        // No display: no dialog can wait for a click; no debug output; no installer prompt; no menu entries
        // in the user's desktop.
        EXPECT_TRUE(a.contains("DISPLAY") && a.contains("-u"));
        QString prefix = WinePrefix();
        prefix.chop(1);
        EXPECT_TRUE(a.contains("WINEPREFIX=" + prefix)) << a.join(' ');
        EXPECT_TRUE(a.contains("WINEDEBUG=-all"));
        EXPECT_TRUE(a.contains("WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d")) << a.join(' ');
        ASSERT_GE(a.size(), 6);
        // The loader, the decoder, then its own four arguments: the accented one as it is, the other
        // through a link with a plain name that keeps the extension.
        EXPECT_TRUE(a.at(a.size() - 6).endsWith("wine64")) << a.join(' ');
        EXPECT_EQ(a.at(a.size() - 5), pe);
        link = a.at(a.size() - 4);
        EXPECT_NE(link, input);
        EXPECT_TRUE(link.endsWith(".snr")) << link;
        EXPECT_EQ(EncodeFileName(link), QString::fromUtf8(EncodeFileName(link)).toUtf8());
        struct stat viaLink, direct;
        ASSERT_EQ(::stat(EncodeFileName(link).constData(), &viaLink), 0);
        ASSERT_EQ(::stat(EncodeFileName(input).constData(), &direct), 0);
        EXPECT_TRUE(viaLink.st_dev == direct.st_dev && viaLink.st_ino == direct.st_ino);
        EXPECT_EQ(a.mid(a.size() - 3), QStringList({ "-m", "-o", output }));
    }
    EXPECT_FALSE(QFileInfo(link).exists() || QFileInfo(link).isSymLink()) << "the link stays after the run";
    EXPECT_FALSE(QFileInfo(QFileInfo(link).path()).exists()) << "its folder stays after the run";
    struct stat st;
    EXPECT_EQ(::stat(EncodeFileName(input).constData(), &st), 0);
}

TEST(WinePrefix, IsTheProgramsOwnUnderTheUsersDataFolder)
{
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(WinePrefix(), QString::fromLocal8Bit(data) + "/palvex-audio-tools/wine/");
}
