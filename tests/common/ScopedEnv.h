#pragma once
// An environment variable set for a test's life and given back its old value (or unset) after it.
#include <QByteArray>
#include <QtGlobal>
#include <optional>

class TScopedEnv
{
public:
    TScopedEnv() = default;
    TScopedEnv(const TScopedEnv &) = delete;
    TScopedEnv &operator=(const TScopedEnv &) = delete;
    ~TScopedEnv() { Restore(); }

    void Set(const char *Name, const QByteArray &Value)
    {
        Restore();
        fName = Name;
        fOld = qEnvironmentVariableIsSet(Name) ? std::optional<QByteArray>(qgetenv(Name)) : std::nullopt;
        qputenv(Name, Value);
    }
    void Restore()
    {
        if (!fName)
            return;
        if (fOld)
            qputenv(fName, *fOld);
        else
            qunsetenv(fName);
        fName = nullptr;
    }

private:
    const char *fName = nullptr;
    std::optional<QByteArray> fOld;
};
