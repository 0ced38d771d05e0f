#include "WorkFolders.h"

#include "FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QString &exeFolderOverride()
{
    static QString folder;
    return folder;
}

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
// The user's music folder: XDG_MUSIC_DIR when set (read by its bytes), else what the desktop's
// user-dirs.dirs says, else ~/Music.
QString MusicFolder()
{
    const QByteArray env = qgetenv("XDG_MUSIC_DIR");
    if (env.startsWith('/'))
        return DecodeFileName(env);
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty())
        return music;
    const QByteArray home = qgetenv("HOME");
    return (home.isEmpty() ? QDir::homePath() : DecodeFileName(home)) + QStringLiteral("/Music");
}
// $XDG_DATA_HOME when it is an absolute path (read by its bytes), else ~/.local/share.
QString DataHome()
{
    const QByteArray env = qgetenv("XDG_DATA_HOME");
    if (env.startsWith('/'))
        return withSlash(DecodeFileName(env));
    const QByteArray home = qgetenv("HOME");
    return withSlash(home.isEmpty() ? QDir::homePath() : DecodeFileName(home)) + QStringLiteral(".local/share/");
}
} // namespace

QString ExeFolder()
{
    if (!exeFolderOverride().isEmpty())
        return exeFolderOverride();
    // The executable's own path by its bytes: Qt's text form would lose a folder name that is not UTF-8.
    // /proc/self/exe is the real path, so a link in bin/ leads back to the program's folder.
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n > 0) {
        QByteArray path(buf, n);
        return DecodeFileName(path.left(path.lastIndexOf('/') + 1));
    }
    return withSlash(QCoreApplication::applicationDirPath());
}

void SetExeFolder(const QString &folder)
{
    exeFolderOverride() = folder.isEmpty() ? QString() : withSlash(folder);
}

TWorkFolders WorkFolders()
{
    TWorkFolders f;
    f.App = ExeFolder();
    f.Lib = f.App + QStringLiteral("Lib/");
    f.UserLib = DataHome() + QStringLiteral("palvex-audio-tools/Lib/");
    struct stat st;
    // Followed through links, as the start-up checks are; a folder named like the decoder is no decoder.
    const bool userDecoder
        = ::stat(EncodeFileName(f.UserLib + QLatin1String(kDecoderName)).constData(), &st) == 0
        && !S_ISDIR(st.st_mode);
    f.Decoder = userDecoder ? f.UserLib : f.Lib;
    f.Installed = ::lstat(EncodeFileName(f.App + QLatin1String(kInstalledMarker)).constData(), &st) == 0;
    if (f.Installed) {
        f.Base = withSlash(MusicFolder()) + QStringLiteral("Palvex Audio Tools/");
    } else {
        f.Base = f.App;
    }
    f.Res = f.Base + QStringLiteral("PalvexRES/");
    f.Mp3 = f.Base + QStringLiteral("Mp3/");
    f.Wave = f.Base + QStringLiteral("Wave/");
    return f;
}
