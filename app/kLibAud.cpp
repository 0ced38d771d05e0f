#include "kLibAud.h"

#include "Application.h"
#include "FileNames.h"
#include "Ticks.h"
#include "Wait.h"

#include <QTimer>

QString AppPath;
QString LibPath;
QString WavePath;
QString Mp3Path;
QString ResPath;

QStringList ResList;
quint32 ResCount = 0;
bool JobFailed = false;

QString GroupDigits(quint32 Value, QChar Separator)
{
    QString text = QString::number(Value);
    // Right to left, so positions taken from the original length stay valid.
    for (int p = int(text.size()) - 2; p > 1; p -= 3)
        text.insert(p - 1, Separator);
    return text;
}

void PumpDelay(quint32 Milliseconds)
{
    // A pause or a hold is there for the user's eyes: after a quit nobody is left to look, and the
    // program ends as soon as control is back in the main loop.
    const quint32 start = GetTickCount();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    ProcessMessagesUntil([&] {
        if (Application().Terminated())
            return true;
        const quint32 elapsed = GetTickCount() - start;
        if (elapsed > Milliseconds)
            return true;
        // Wake one millisecond after the limit, so that "more than" holds when we look again.
        deadline.start(int(qMin<quint64>(quint64(Milliseconds - elapsed) + 1, 0x7fffffff)));
        return false;
    });
}
