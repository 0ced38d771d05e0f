#pragma once
// An ordered list of strings that tells its owner about every change (the criteria's Paths and Filters).
#include <QStringList>
#include <functional>

class TCriteriaStrings
{
public:
    const QStringList &List() const { return fList; }
    int Count() const { return int(fList.size()); }
    const QString &Strings(int Index) const { return fList.at(Index); }
    void SetStrings(int Index, const QString &Value);
    void Add(const QString &Value);
    void Insert(int Index, const QString &Value);
    void Delete(int Index);
    void Clear();
    // Replaces the strings with a copy of Source's.
    void Assign(const QStringList &Source);
    void Assign(const TCriteriaStrings &Source) { Assign(Source.fList); }
    // One string per line.
    QString Text() const;
    void SetText(const QString &Value);

    std::function<void()> OnChange;

private:
    void Changed()
    {
        if (OnChange)
            OnChange();
    }
    QStringList fList;
};
