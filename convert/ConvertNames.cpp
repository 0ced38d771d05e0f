/*
 * Derives output paths from resource names. OutputBaseView cuts a name, and TOutputNames keeps the
 * taken paths and, for each plain path, where the search for a free number resumes; Take moves
 * that point on, while Next only reads it.
 */
#include "ConvertNames.h"

QStringView OutputBaseView(QStringView Name)
{
    qsizetype cut = qMin<qsizetype>(Name.size(), 37);
    // Example: a high surrogate at index 36, with its low half at 37, gives a cut of 36.
    if (cut < Name.size() && cut > 0 && Name.at(cut - 1).isHighSurrogate() && Name.at(cut).isLowSurrogate())
        --cut;
    return Name.left(cut);
}

QString OutputBaseName(const QString &Name)
{
    const QStringView base = OutputBaseView(Name);
    return base.size() == Name.size() ? Name : base.toString();
}

QString LowerExt(const QString &Name)
{
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : Name.mid(dot).toLower();
}

namespace
{
QString numbered(const QString &stem, int k, const QString &ext)
{
    return stem + QStringLiteral(" (") + QString::number(k) + QLatin1Char(')') + ext;
}
} // namespace

QString TOutputNames::Next(const QString &Folder, const QString &Name, const QString &Ext) const
{
    const QString stem = Folder + OutputBaseName(Name);
    QString path = stem + Ext;
    for (int k = fNextSuffix.value(stem + Ext, 2); fTaken.contains(path); ++k)
        path = numbered(stem, k, Ext);
    return path;
}

QString TOutputNames::Take(const QString &Folder, const QString &Name, const QString &Ext)
{
    const QString stem = Folder + OutputBaseName(Name);
    QString path = stem + Ext;
    qsizetype before = fTaken.size();
    fTaken.insert(path);
    if (fTaken.size() != before)
        return path;
    // The entry is created at 0 on the first repeat, hence the raise to 2. It is left one past the
    // number handed out, so the next repeat of "f/a.x" tries "f/a (3).x" first.
    int &k = fNextSuffix[path];
    if (k < 2)
        k = 2;
    QString free;
    do {
        free = numbered(stem, k++, Ext);
        before = fTaken.size();
        fTaken.insert(free);
    } while (fTaken.size() == before);
    return free;
}
