/*
 * Formats and writes what convert reports on its error stream. Counts are grouped by thousands
 * with spaces, durations move from seconds with one decimal to minutes and hours, and every name
 * and reason passes through PrintableText. TConvertReport keeps the done, ok and failed counts;
 * each log line clears the progress line, writes, then redraws it. The progress line appears only
 * when the error stream is a terminal and output is not quiet. Begin sets the total that the
 * progress line and the summary use.
 */
#include "ConvertReport.h"

#include "ShownText.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QStringList>

namespace
{

// One decimal, with the decimal sign of the language the program speaks.
QString oneDecimal(double value)
{
    QString text = QString::number(value, 'f', 1);
    // Only English keeps the point; any other installed language gets a comma, so 4.2 becomes
    // "4,2".
    if (InstalledLanguage() != TLanguage::English)
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

} // namespace

QString GroupDigits(qint64 Value)
{
    QString text = QString::number(Value);
    // Spaces go in from the right every three digits: 1234567 gets one at 4, then at 1, giving "1
    // 234 567".
    for (qsizetype p = text.size() - 3; p > 0; p -= 3)
        text.insert(p, QLatin1Char(' '));
    return text;
}

QString DurationText(double Seconds)
{
    if (Seconds < 60)
        return oneDecimal(Seconds) + QStringLiteral(" s");
    // Past a minute the value is rounded to whole seconds: 3725.4 gives 3725, shown as "1 h 02 min
    // 05 s".
    const qint64 s = qint64(Seconds + 0.5);
    if (s < 3600)
        return QCoreApplication::translate("Cli", "%1 min %2 s")
            .arg(s / 60)
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QCoreApplication::translate("Cli", "%1 h %2 min %3 s")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString Shown(const QString &Text)
{
    return PrintableText(Text);
}

TConvertReport::TConvertReport(const TCommandStreams &Streams, bool Quiet)
    : fStreams(Streams)
    , fQuiet(Quiet)
{
    // Redrawing in place needs a terminal; otherwise Converted writes one "ok" line per file
    // instead.
    fLive = Streams.ErrIsTerminal && !Quiet;
    fClock.start();
}

void TConvertReport::Begin(qint64 Total, qint64 SkippedCount)
{
    fTotal = Total;
    Skipped = SkippedCount;
    Draw(true);
}

void TConvertReport::Converted(const QString &Input, const QString &Output)
{
    ++Done;
    ++Ok;
    // On a live terminal the progress line already counts successes, so no line is written per
    // file.
    if (!fLive && !fQuiet)
        fStreams.Err(QCoreApplication::translate("Cli", "ok %1 -> %2\n").arg(Shown(Input), Shown(Output)));
    Draw(false);
}

void TConvertReport::Failed(const QString &Input, const QString &Reason)
{
    ++Done;
    ++Failures;
    // Failures are printed even when quiet, and Draw(true) puts the progress line back at once.
    clear();
    fStreams.Err(QCoreApplication::translate("Cli", "échec %1 : %2\n").arg(Shown(Input), Shown(Reason)));
    Draw(true);
}

void TConvertReport::Warning(const QString &Output, const QString &Text)
{
    if (fQuiet)
        return;
    clear();
    fStreams.Err(QCoreApplication::translate("Cli", "avertissement %1 : %2\n").arg(Shown(Output), Text));
    Draw(true);
}

void TConvertReport::Error(const QString &Text)
{
    clear();
    fStreams.Err(Text + QLatin1Char('\n'));
    Draw(true);
}

void TConvertReport::Draw(bool Force)
{
    if (!fLive)
        return;
    // At most ten times a second.
    if (!Force && fDrawn.isValid() && fDrawn.elapsed() < 100)
        return;
    fDrawn.start();
    const double seconds = double(fClock.elapsed()) / 1000.0;
    // Time left is files left divided by files per second: 50 done in 10 s is 5/s, and with a
    // total of 200 that leaves 150/5 = 30 s. Before any file is done the rate is 0 and "?" is
    // shown.
    const double rate = seconds > 0 ? double(Done) / seconds : 0;
    QString left = QStringLiteral("?");
    if (rate > 0)
        left = DurationText(double(fTotal - Done) / rate);
    QStringList parts {
        QCoreApplication::translate("Cli", "%1/%2 fichiers").arg(GroupDigits(Done), GroupDigits(fTotal)),
        QCoreApplication::translate("Cli", "%1 échec(s)").arg(GroupDigits(Failures)),
        QCoreApplication::translate("Cli", "%1 fichiers/s").arg(oneDecimal(rate)),
        QCoreApplication::translate("Cli", "reste %1").arg(left)
    };
    // A line wider than the terminal would wrap, and only its last row would be redrawn: the parts
    // that do not fit go, from the last, and what is left is cut to the width.
    const int columns = fStreams.ErrColumns ? fStreams.ErrColumns() : 0;
    QString line = parts.join(QStringLiteral(" · "));
    if (columns > 0) {
        // The first part is always kept; the cut to columns - 1 then keeps the line narrower than
        // the terminal.
        while (line.size() >= columns && parts.size() > 1) {
            parts.removeLast();
            line = parts.join(QStringLiteral(" · "));
        }
        line.truncate(columns - 1);
    }
    // A carriage return followed by erase-to-end-of-line lets the new text replace the previous
    // progress line.
    fStreams.Err(QStringLiteral("\r\x1b[K") + line);
    fOnLine = true;
}

void TConvertReport::clear()
{
    // fOnLine records that a progress line sits unfinished on the current row, so it is erased
    // only when one is there.
    if (fOnLine)
        fStreams.Err(QStringLiteral("\r\x1b[K"));
    fOnLine = false;
}

void TConvertReport::Summary(bool Interrupted)
{
    clear();
    QString text = QCoreApplication::translate("Cli", "%1 : %2 converti(s), %3 échec(s), %4 ignoré(s)")
                       .arg(Interrupted ? QCoreApplication::translate("Cli", "Interrompu")
                                        : QCoreApplication::translate("Cli", "Terminé"),
                           GroupDigits(Ok), GroupDigits(Failures), GroupDigits(Skipped));
    if (Interrupted)
        text += QCoreApplication::translate("Cli", ", %1 non traité(s)").arg(GroupDigits(fTotal - Done));
    if (UnreadFolders > 0)
        text += QCoreApplication::translate("Cli", ", %1 dossier(s) illisible(s)")
                    .arg(GroupDigits(UnreadFolders));
    text += QCoreApplication::translate("Cli", " en %1.\n")
                .arg(DurationText(double(fClock.elapsed()) / 1000.0));
    fStreams.Err(text);
}
