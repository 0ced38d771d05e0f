/*
 * Holds the fixed table of output formats, each with its kind, name and extension, and finds an
 * entry by name or by kind. The order of the table is also the order of the names shown to the
 * user.
 */
#include "OutputFormat.h"

#include <QCoreApplication>

const QList<TOutputFormat> &OutputFormats()
{
    static const QList<TOutputFormat> formats {
        { TOutputKind::Mp3, "mp3", ".mp3", true, true },
        { TOutputKind::Wav, "wav", ".wav", false, true },
        { TOutputKind::Flac, "flac", ".flac", false, false },
        { TOutputKind::Opus, "opus", ".opus", true, false },
    };
    return formats;
}

const TOutputFormat *FindOutputFormat(const QString &Name)
{
    for (const TOutputFormat &f : OutputFormats())
        if (Name == QLatin1String(f.Name))
            return &f;
    return nullptr;
}

const TOutputFormat &OutputFormat(TOutputKind Kind)
{
    for (const TOutputFormat &f : OutputFormats())
        if (f.Kind == Kind)
            return f;
    // A kind missing from the table falls back to the first entry, MP3.
    return OutputFormats().first();
}

QString OutputFormatNames()
{
    QStringList names;
    for (const TOutputFormat &f : OutputFormats())
        names << QLatin1String(f.Name);
    const QString last = names.takeLast();
    // With the four formats this gives "mp3, wav, flac ou opus".
    return QCoreApplication::translate("Convert", "%1 ou %2").arg(names.join(QStringLiteral(", ")), last);
}
