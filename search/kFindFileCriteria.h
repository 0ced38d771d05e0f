#pragma once
// Search criteria: which directory entries a search reports.
#include "kFindFileMatching.h"
#include "kFindFileStrings.h"
#include "kFindFileTargets.h"

#include <memory>

// Names and folders: the targets of a search.
class TFileCriteria
{
public:
    TFileCriteria();
    TFileCriteria(const TFileCriteria &) = delete;
    TFileCriteria &operator=(const TFileCriteria &) = delete;
    virtual ~TFileCriteria();

    // Name masks separated by ";".
    const QString &FileName() const { return fFileName; }
    void SetFileName(const QString &Value);
    // Folders separated by ";", each with its optional ">", "N>", "M-N>" or "<" prefix.
    const QString &Location() const { return fLocation; }
    void SetLocation(const QString &Value);
    // Further targets, one folder-and-mask text per line.
    TCriteriaStrings &Paths() { return fPaths; }
    const TCriteriaStrings &Paths() const { return fPaths; }
    void SetPaths(const QStringList &Value) { fPaths.Assign(Value); }
    bool Subfolders() const { return fSubfolders; }
    void SetSubfolders(bool Value);
    quint16 MinLevel() const { return fMinLevel; }
    void SetMinLevel(quint16 Value);
    quint16 MaxLevel() const { return fMaxLevel; }
    void SetMaxLevel(quint16 Value);

    // The target list, built on first use and kept until a setting it depends on changes.
    TTargetPaths *BuildTargetPaths();
    void InvalidateTargetPaths();

private:
    QString fFileName;
    QString fLocation;
    TCriteriaStrings fPaths;
    bool fSubfolders = true;
    quint16 fMinLevel = 0;
    quint16 fMaxLevel = 0;
    std::unique_ptr<TTargetPaths> fTargetPaths;
};
