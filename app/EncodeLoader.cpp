// The command line's way to the encoders: their module is opened the first time a file needs one.
#include "EncodeFunctions.h"
#include "ProgramModule.h"

#include <QCoreApplication>
#include <dlfcn.h>

const TEncodeFunctions *EncodeFunctions(QString *Why)
{
    struct TLoaded {
        const TEncodeFunctions *Functions = nullptr;
        QString Error;
    };
    // Once for the whole run, whichever worker asks first.
    static const TLoaded loaded = [] {
        TLoaded l;
        const auto entry
            = EntryBesideProgram<const TEncodeFunctions *(*)()>(kEncodeModuleName, kEncodeEntryName);
        if (entry)
            l.Functions = entry();
        if (!l.Functions) {
            const char *why = ::dlerror();
            l.Error = QCoreApplication::translate("Convert", "encodeurs introuvables : %1")
                          .arg(QString::fromLocal8Bit(why ? why : kEncodeModuleName));
        }
        return l;
    }();
    if (!loaded.Functions && Why)
        *Why = loaded.Error;
    return loaded.Functions;
}
