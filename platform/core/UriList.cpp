#include "UriList.h"

#include "FileNames.h"

QStringList FileNamesFromUriList(const QByteArray &List)
{
    QStringList names;
    for (QByteArray line : List.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).toLower() != "file")
            continue;
        QByteArray rest = line.mid(colon + 1);
        // "file:///p", "file://localhost/p" or "file:/p"; a file on another host is not a local file.
        if (rest.startsWith("//")) {
            const qsizetype slash = rest.indexOf('/', 2);
            const QByteArray host = rest.mid(2, slash < 0 ? -1 : slash - 2).toLower();
            if (slash < 0 || !(host.isEmpty() || host == "localhost"))
                continue;
            rest = rest.mid(slash);
        }
        if (!rest.startsWith('/'))
            continue;
        // A query or fragment is no part of a file's name (a literal "?" or "#" comes escaped).
        for (const char mark : {'?', '#'})
            if (const qsizetype at = rest.indexOf(mark); at >= 0)
                rest.truncate(at);
        names << DecodeFileName(QByteArray::fromPercentEncoding(rest));
    }
    return names;
}
