#pragma once
// What `convert` tells its user while it runs: the progress line redrawn in place on a terminal, the log
// lines (converted, failed, warnings, errors) and the summary, as one reporter so that a log line never
// lands in the middle of the progress line.
#include "Command.h"

#include <QElapsedTimer>
#include <QString>

// "12 345".
QString GroupDigits(qint64 Value);
// "4,2 s", "3 min 07 s", "1 h 02 min 03 s".
QString DurationText(double Seconds);
// Every name and reason printed goes through here: nothing in a name may drive the terminal.
QString Shown(const QString &Text);

class TConvertReport
{
public:
    TConvertReport(const TCommandStreams &Streams, bool Quiet);

    void Begin(qint64 Total, qint64 Skipped);
    void Converted(const QString &Input, const QString &Output);
    void Failed(const QString &Input, const QString &Reason);
    void Warning(const QString &Output, const QString &Text);
    // A line of its own (the line ends here).
    void Error(const QString &Text);
    // Redraws the progress line, at most ten times a second unless Force.
    void Draw(bool Force);
    void Summary(bool Interrupted);

    qint64 Done = 0, Ok = 0, Failures = 0, Skipped = 0, UnreadFolders = 0;

private:
    void clear();

    const TCommandStreams &fStreams;
    bool fQuiet;
    bool fLive = false;
    bool fOnLine = false;
    qint64 fTotal = 0;
    QElapsedTimer fClock;
    QElapsedTimer fDrawn;
};
