#pragma once
// The file names of a "text/uri-list" (what a file manager hands over in a drag): the local "file:" URIs
// only, their percent-escapes taken as the bytes of the name, so that any name comes through exactly. A "%"
// that starts no escape is kept literally; a URI whose name holds a NUL byte is left out.
#include <QByteArray>
#include <QStringList>

QStringList FileNamesFromUriList(const QByteArray &List);
