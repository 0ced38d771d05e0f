#pragma once
// The program takes a decoder from the user's data folder when there is one: a test run never sees the
// real user's, only an empty folder of its own.
#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

inline void UseOwnUserDataFolder()
{
    static QTemporaryDir data;
    if (data.isValid())
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
}
