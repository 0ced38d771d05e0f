#pragma once
// Search criteria: which directory entries a search reports.
#include "kFindFileMatching.h"
#include "kFindFileStrings.h"
#include "kFindFileTargets.h"

#include "FolderReader.h"

#include <memory>
#include <stdexcept>

// Raised by Assign from an object of another class; the target is left as it was.
class EAssignError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TCustomCriteria
{
public:
    TCustomCriteria() = default;
    TCustomCriteria(const TCustomCriteria &) = delete;
    TCustomCriteria &operator=(const TCustomCriteria &) = delete;
    virtual ~TCustomCriteria() = default;
    // Copies a whole object of the same class; any other source (or none) raises EAssignError.
    virtual void Assign(const TCustomCriteria *Source);
    virtual void Clear() { }
    virtual const char *ClassName() const = 0;
};

// Names and folders: the targets of a search, and the name filters.
class TFileCriteria : public TCustomCriteria
{
public:
    TFileCriteria();
    ~TFileCriteria() override;
    const char *ClassName() const override { return "TFileCriteria"; }
    void Assign(const TCustomCriteria *Source) override;
    void Clear() override;

    // Name masks separated by ";".
    const QString &FileName() const { return fFileName; }
    void SetFileName(const QString &Value);
    // Folders separated by ";", each with its optional ">", "N>", "M-N>" or "<" prefix.
    const QString &Location() const { return fLocation; }
    void SetLocation(const QString &Value);
    // Folders taken literally, one per string, whatever they hold (";", "<", ">", a leading ":", spaces):
    // no list splitting and no prefixes. Each is searched with the FileName masks, Subfolders and the
    // levels, like a Location piece, after the Location targets and before the Paths targets.
    TCriteriaStrings &Folders() { return fFolders; }
    const TCriteriaStrings &Folders() const { return fFolders; }
    void SetFolders(const QStringList &Value) { fFolders.Assign(Value); }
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
    // Name filters over the full path: ">mask" lets a path pass at once, "mask" or "<mask" turns it away.
    TCriteriaStrings &Filters() { return fFilters; }
    const TCriteriaStrings &Filters() const { return fFilters; }
    void SetFilters(const QStringList &Value) { fFilters.Assign(Value); }

    // The name filters for Folder (ending with "/") and FileName.
    bool Matches(const QString &Folder, const QString &FileName) const;

    // The target list, built on first use and kept until a setting it depends on changes.
    TTargetPaths *BuildTargetPaths();
    void InvalidateTargetPaths();

private:
    QString fFileName;
    QString fLocation;
    TCriteriaStrings fFolders;
    TCriteriaStrings fPaths;
    bool fSubfolders = true;
    quint16 fMinLevel = 0;
    quint16 fMaxLevel = 0;
    TCriteriaStrings fFilters;
    std::unique_ptr<TTargetPaths> fTargetPaths;
};

enum TFileAttributeStatus { fsIgnore, fsSet, fsUnset, fsAnySet, fsAnyUnset };

// Attribute bits: each property is bound to the bit 1 << (index - 1).
class TAttributesCriteria : public TCustomCriteria
{
public:
    const char *ClassName() const override { return "TAttributesCriteria"; }
    void Assign(const TCustomCriteria *Source) override;
    // Every attribute ignored: unlike a new object, hidden and system files and folders are no longer kept
    // out.
    void Clear() override;

    TFileAttributeStatus GetAttribute(int Index) const;
    void SetAttribute(int Index, TFileAttributeStatus Value);

    TFileAttributeStatus Readonly() const { return GetAttribute(1); }
    void SetReadonly(TFileAttributeStatus Value) { SetAttribute(1, Value); }
    TFileAttributeStatus Hidden() const { return GetAttribute(2); }
    void SetHidden(TFileAttributeStatus Value) { SetAttribute(2, Value); }
    TFileAttributeStatus System() const { return GetAttribute(3); }
    void SetSystem(TFileAttributeStatus Value) { SetAttribute(3, Value); }
    TFileAttributeStatus Directory() const { return GetAttribute(5); }
    void SetDirectory(TFileAttributeStatus Value) { SetAttribute(5, Value); }
    TFileAttributeStatus Archive() const { return GetAttribute(6); }
    void SetArchive(TFileAttributeStatus Value) { SetAttribute(6, Value); }
    TFileAttributeStatus Device() const { return GetAttribute(7); }
    void SetDevice(TFileAttributeStatus Value) { SetAttribute(7, Value); }
    TFileAttributeStatus Normal() const { return GetAttribute(8); }
    void SetNormal(TFileAttributeStatus Value) { SetAttribute(8, Value); }
    TFileAttributeStatus Temporary() const { return GetAttribute(9); }
    void SetTemporary(TFileAttributeStatus Value) { SetAttribute(9, Value); }
    TFileAttributeStatus SparseFile() const { return GetAttribute(10); }
    void SetSparseFile(TFileAttributeStatus Value) { SetAttribute(10, Value); }
    TFileAttributeStatus ReparsePoint() const { return GetAttribute(11); }
    void SetReparsePoint(TFileAttributeStatus Value) { SetAttribute(11, Value); }
    TFileAttributeStatus Compressed() const { return GetAttribute(12); }
    void SetCompressed(TFileAttributeStatus Value) { SetAttribute(12, Value); }
    TFileAttributeStatus Offline() const { return GetAttribute(13); }
    void SetOffline(TFileAttributeStatus Value) { SetAttribute(13, Value); }
    TFileAttributeStatus NotContentIndexed() const { return GetAttribute(14); }
    void SetNotContentIndexed(TFileAttributeStatus Value) { SetAttribute(14, Value); }
    TFileAttributeStatus Encrypted() const { return GetAttribute(15); }
    void SetEncrypted(TFileAttributeStatus Value) { SetAttribute(15, Value); }
    TFileAttributeStatus Virtual() const { return GetAttribute(17); }
    void SetVirtual(TFileAttributeStatus Value) { SetAttribute(17, Value); }

    quint32 OnAttributes() const { return fOnAttributes; }
    quint32 OffAttributes() const { return fOffAttributes; }
    quint32 AnyOnAttributes() const { return fAnyOnAttributes; }
    quint32 AnyOffAttributes() const { return fAnyOffAttributes; }

    bool Matches(quint32 Attr) const;

private:
    quint32 fOnAttributes = 0;
    quint32 fOffAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    quint32 fAnyOnAttributes = 0;
    quint32 fAnyOffAttributes = 0;
};

// Bounds of the three time stamps, local times; 0 means no bound. A bound without a time part is a whole
// day; one without a date part is a time of day on any date.
bool DateTimeInRange(TDateTime After, TDateTime Before, TDateTime X);

class TDateTimeCriteria : public TCustomCriteria
{
public:
    const char *ClassName() const override { return "TDateTimeCriteria"; }
    void Assign(const TCustomCriteria *Source) override;
    void Clear() override;

    TDateTime CreatedBefore() const { return fCreatedBefore; }
    void SetCreatedBefore(TDateTime Value) { fCreatedBefore = Value; }
    TDateTime CreatedAfter() const { return fCreatedAfter; }
    void SetCreatedAfter(TDateTime Value) { fCreatedAfter = Value; }
    TDateTime ModifiedBefore() const { return fModifiedBefore; }
    void SetModifiedBefore(TDateTime Value) { fModifiedBefore = Value; }
    TDateTime ModifiedAfter() const { return fModifiedAfter; }
    void SetModifiedAfter(TDateTime Value) { fModifiedAfter = Value; }
    TDateTime AccessedBefore() const { return fAccessedBefore; }
    void SetAccessedBefore(TDateTime Value) { fAccessedBefore = Value; }
    TDateTime AccessedAfter() const { return fAccessedAfter; }
    void SetAccessedAfter(TDateTime Value) { fAccessedAfter = Value; }

    // UTC file times; each is converted only when one of its bounds is in use.
    bool Matches(const FILETIME &Created, const FILETIME &Modified, const FILETIME &Accessed) const;

private:
    TDateTime fCreatedBefore = 0, fCreatedAfter = 0;
    TDateTime fModifiedBefore = 0, fModifiedAfter = 0;
    TDateTime fAccessedBefore = 0, fAccessedAfter = 0;
};

// Inclusive size bounds in bytes; 0 means no bound.
class TSizeCriteria : public TCustomCriteria
{
public:
    const char *ClassName() const override { return "TSizeCriteria"; }
    void Assign(const TCustomCriteria *Source) override;
    void Clear() override;
    qint64 Min() const { return fMin; }
    void SetMin(qint64 Value) { fMin = Value; }
    qint64 Max() const { return fMax; }
    void SetMax(qint64 Value) { fMax = Value; }
    bool Matches(qint64 Size) const;

private:
    qint64 fMin = 0;
    qint64 fMax = 0;
};

class TContentCriteria : public TCustomCriteria
{
public:
    const char *ClassName() const override { return "TContentCriteria"; }
    void Assign(const TCustomCriteria *Source) override;
    void Clear() override;
    const QString &Phrase() const { return fPhrase; }
    // The three encodings are made here, once per phrase, not per file.
    void SetPhrase(const QString &Value);
    const TStringVariants &PhraseVariants() const { return fPhraseVariants; }
    TContentSearchOptions Options() const { return fOptions; }
    void SetOptions(TContentSearchOptions Value) { fOptions = Value; }

    // True at once for an empty phrase; a file that cannot be read never matches a phrase.
    bool Matches(const QString &FileName) const;

private:
    QString fPhrase;
    TStringVariants fPhraseVariants;
    TContentSearchOptions fOptions;
};

class TSearchCriteria : public TCustomCriteria
{
public:
    TSearchCriteria();
    ~TSearchCriteria() override;
    const char *ClassName() const override { return "TSearchCriteria"; }
    void Assign(const TCustomCriteria *Source) override;
    void Clear() override;

    TFileCriteria &Files() { return *fFiles; }
    const TFileCriteria &Files() const { return *fFiles; }
    void SetFiles(const TFileCriteria &Value) { fFiles->Assign(&Value); }
    TAttributesCriteria &Attributes() { return *fAttributes; }
    const TAttributesCriteria &Attributes() const { return *fAttributes; }
    void SetAttributes(const TAttributesCriteria &Value) { fAttributes->Assign(&Value); }
    TDateTimeCriteria &TimeStamp() { return *fTimeStamp; }
    const TDateTimeCriteria &TimeStamp() const { return *fTimeStamp; }
    void SetTimeStamp(const TDateTimeCriteria &Value) { fTimeStamp->Assign(&Value); }
    TSizeCriteria &Size() { return *fSize; }
    const TSizeCriteria &Size() const { return *fSize; }
    void SetSize(const TSizeCriteria &Value) { fSize->Assign(&Value); }
    TContentCriteria &Content() { return *fContent; }
    const TContentCriteria &Content() const { return *fContent; }
    void SetContent(const TContentCriteria &Value) { fContent->Assign(&Value); }

    // Cheapest first: attributes, size, time stamps, name filters, and the content last.
    bool Matches(const QString &Folder, const WIN32_FIND_DATAW &FindData) const;

private:
    std::unique_ptr<TFileCriteria> fFiles;
    std::unique_ptr<TAttributesCriteria> fAttributes;
    std::unique_ptr<TDateTimeCriteria> fTimeStamp;
    std::unique_ptr<TSizeCriteria> fSize;
    std::unique_ptr<TContentCriteria> fContent;
};
