/*
 * Each edit calls Changed, so OnChange runs once per edit, including when an edit leaves the list
 * as it was, but Clear on an empty list does not call it. Text and SetText round-trip:
 * SetText("a\r\nb\n") splits into "a\r", "b" and "", drops the final empty piece, chops the "\r",
 * and stores ["a","b"], which Text gives back as "a\nb\n".
 */
#include "kFindFileStrings.h"

void TCriteriaStrings::SetStrings(int Index, const QString &Value)
{
    fList[Index] = Value;
    Changed();
}

void TCriteriaStrings::Add(const QString &Value)
{
    fList.append(Value);
    Changed();
}

void TCriteriaStrings::Insert(int Index, const QString &Value)
{
    fList.insert(Index, Value);
    Changed();
}

void TCriteriaStrings::Delete(int Index)
{
    fList.removeAt(Index);
    Changed();
}

void TCriteriaStrings::Clear()
{
    if (fList.isEmpty())
        return;
    fList.clear();
    Changed();
}

void TCriteriaStrings::Assign(const QStringList &Source)
{
    fList = Source;
    Changed();
}

QString TCriteriaStrings::Text() const
{
    QString text;
    for (const QString &line : fList)
        text += line + u'\n';
    return text;
}

void TCriteriaStrings::SetText(const QString &Value)
{
    QStringList lines = Value.split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    Assign(lines);
}
