#include "OutputTags.h"

#include "FileNames.h"

namespace
{

bool isEscapedByte(QChar c)
{
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

} // namespace

TTagFields TagFieldsFor(const QString &ResourceName)
{
    const QString name = ResourceName.mid(ResourceName.lastIndexOf(QLatin1Char('/')) + 1);
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    TTagFields f;
    f.Title = DisplayFileName(dot > 0 ? QStringView(name).left(dot) : QStringView(name));
    f.Encoder = QStringLiteral("Palvex Audio Tools " PALVEX_VERSION);
    f.Source.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // The low half of a valid pair may lie in the escaped bytes' range: take the pair whole.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            f.Source += c;
            f.Source += name.at(++i);
        } else if (isEscapedByte(c)) {
            f.Source += QLatin1Char('%')
                + QString::number(c.unicode() - 0xDC00, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        } else if (c == QLatin1Char('%')) {
            f.Source += QStringLiteral("%25");
        } else {
            f.Source += c;
        }
    }
    return f;
}

QString DecodeTagSource(const QString &Source)
{
    QByteArray bytes = QByteArray::fromPercentEncoding(Source.toUtf8());
    return DecodeFileName(bytes);
}
