#pragma once
// Text about files shown to the user: cut to a readable length, and printed where nothing in it may drive
// the terminal.
#include <QString>
#include <QStringView>
#include <string>

// A piece of text (a name, a reason) cut to at most limit UTF-16 units, the last being "…", so that one
// endless piece cannot make a box or a line wider than the screen. A surrogate pair is never split.
QString CutForMessage(const QString &text, int limit = 200);

// The text as it may be printed on a terminal or into a log: bytes that were not UTF-8 in a name (the
// file-name codec's lone surrogates) show as U+FFFD, and control characters (C0, DEL, C1) are escaped
// as GNU ls -b does: \a \b \t \n \v \f \r, any other one as a backslash and the three-digit octal value
// of each of its UTF-8 bytes (ESC is \033, CSI is \302\233); a backslash itself is doubled, so an
// escape cannot be mistaken for a name that holds one.
QString PrintableText(QStringView text);
// The same; a text with nothing to replace or escape comes back as it is, shared, without a copy.
QString PrintableText(const QString &text);
// The same appended to out: a listing of many names makes no string per name.
void AppendPrintableText(std::u16string &out, QStringView text);
