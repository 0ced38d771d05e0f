#include "UriList.h"

#include "FileNames.h"

namespace
{

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%" and two hex digits is a byte; a "%" that does not start such an escape is kept as it stands, as a
// file manager that wrote it carelessly meant it.
QByteArray unescape(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0
            && hexValue(text[i + 2]) >= 0) {
            out.append(char(hexValue(text[i + 1]) << 4 | hexValue(text[i + 2])));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

} // namespace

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
        for (const char mark : { '?', '#' })
            if (const qsizetype at = rest.indexOf(mark); at >= 0)
                rest.truncate(at);
        const QByteArray name = unescape(rest);
        // The system ends a name at a NUL byte: such a URI would name another file than it says.
        if (name.contains('\0'))
            continue;
        names << DecodeFileName(name);
    }
    return names;
}
