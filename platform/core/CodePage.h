#pragma once
// The single-byte code page of the program: Windows-1252.
#include <QByteArray>
#include <QChar>
#include <QStringView>

// The character a Windows-1252 byte stands for (the five unassigned bytes map to the C1 controls).
QChar Cp1252ToUnicode(uchar Byte);

// Encodes text in Windows-1252; a character the code page lacks becomes '?', one per code point.
QByteArray UnicodeToCp1252(QStringView Text);
