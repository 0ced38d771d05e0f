#include "kLibAud.h"

#include "FileNames.h"
#include "Wait.h"

#include <climits>
#include <unistd.h>

#include <QCoreApplication>

QString AppPath;
QString LibPath;
QString WavePath;
QString Mp3Path;
QString ResPath;

QStringList ResList;
quint32 ResCount = 0;
bool JobFailed = false;

namespace {
QString &exeFolderOverride()
{
    static QString folder;
    return folder;
}
}

QString ExeFolder()
{
    if (!exeFolderOverride().isEmpty())
        return exeFolderOverride();
    // The executable's own path by its bytes: Qt's text form would lose a folder name that is not UTF-8.
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n > 0) {
        QByteArray path(buf, n);
        return DecodeFileName(path.left(path.lastIndexOf('/') + 1));
    }
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

void SetExeFolder(const QString &folder)
{
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    exeFolderOverride() = f;
}

QString GroupDigits(quint32 Value, QChar Separator)
{
    QString text = QString::number(Value);
    // Right to left, so positions taken from the original length stay valid.
    for (int p = int(text.size()) - 2; p > 1; p -= 3)
        text.insert(p - 1, Separator);
    return text;
}

void PumpDelay(quint32 Milliseconds) { ProcessMessagesFor(Milliseconds); }
