#pragma once
// The file names of a "text/uri-list" (what a file manager hands over in a drag): the local "file:" URIs
// only, their percent-escapes taken as the bytes of the name, so that any name comes through exactly.
#include <QByteArray>
#include <QStringList>

QStringList FileNamesFromUriList(const QByteArray &List);
