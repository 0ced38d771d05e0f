#include "kLibAud.h"

#include "Application.h"
#include "Wait.h"

QString AppPath;
QString LibPath;
QString DecoderPath;
TDecoder ChosenDecoder;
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
    ProcessMessagesFor(Milliseconds, [] { return Application().Terminated(); });
}
