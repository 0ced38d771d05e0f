/*
 * Search criteria, each kind a TCustomCriteria subclass with its own Assign, Clear and Matches,
 * and TSearchCriteria combining the file, attribute, date, size and content parts. Assign copies
 * only from a source of the same class; any other source falls back to the base, which throws.
 * TFileCriteria turns its name masks, locations, folders and paths into a cached TTargetPaths,
 * rebuilt on the first BuildTargetPaths call after any setter or list actually changes a value.
 * TSearchCriteria::Matches tests an entry's listing data in order from cheap to costly, and reads
 * the file's content last, only when every other test passed.
 */
#include "kFindFileCriteria.h"

#include <cmath>

// Reached when a subclass's Assign gets a source of another class, or a null one, named "nil" in
// the message. The message names both classes, and the call never returns normally.
void TCustomCriteria::Assign(const TCustomCriteria *Source)
{
    const QString text
        = QStringLiteral("Impossible d'affecter un %1 à un %2")
              .arg(QLatin1String(Source ? Source->ClassName() : "nil"), QLatin1String(ClassName()));
    throw EAssignError(text.toStdString());
}

// ---------------------------------------------------------------------------------------------------------

TFileCriteria::TFileCriteria()
{
    // The folder and path lists rebuild no targets themselves; any change just drops the cached
    // list for BuildTargetPaths to redo.
    fPaths.OnChange = [this] { InvalidateTargetPaths(); };
    fFolders.OnChange = [this] { InvalidateTargetPaths(); };
}

TFileCriteria::~TFileCriteria() = default;

void TFileCriteria::Assign(const TCustomCriteria *Source)
{
    const auto *source = dynamic_cast<const TFileCriteria *>(Source);
    if (!source)
        return TCustomCriteria::Assign(Source);
    // Self-assignment returns early; the setters below also invalidate the targets only when a
    // value differs.
    if (source == this)
        return;
    SetFileName(source->fFileName);
    SetLocation(source->fLocation);
    fFolders.Assign(source->fFolders);
    fPaths.Assign(source->fPaths);
    fFilters.Assign(source->fFilters);
    SetSubfolders(source->fSubfolders);
    SetMinLevel(source->fMinLevel);
    SetMaxLevel(source->fMaxLevel);
}

void TFileCriteria::Clear()
{
    SetFileName(QString());
    SetLocation(QString());
    fFolders.Clear();
    fPaths.Clear();
    // Subfolders go back to true and both levels to 0, meaning no depth limits.
    SetSubfolders(true);
    SetMinLevel(0);
    SetMaxLevel(0);
    fFilters.Clear();
}

// The first filter that matches decides. A filter starting with ">" accepts; one starting with
// "<", or with no mark, rejects. With no match, or no filters, the entry is accepted. E.g. with
// filters "*.bak" then ">*", "/a/x.bak" is rejected and "/a/x.txt" accepted.
bool TFileCriteria::Matches(const QString &Folder, const QString &FileName) const
{
    if (fFilters.Count() == 0)
        return true;
    QString path = Folder + FileName;
    // A filter ending in "." can then select names without an extension.
    if (!FileName.contains(u'.'))
        path += u'.';
    for (const QString &filter : fFilters.List()) {
        if (filter.startsWith(u'>')) {
            if (TextMatchesMask(path, filter.mid(1)))
                return true;
        } else if (TextMatchesMask(path, filter.startsWith(u'<') ? filter.mid(1) : filter)) {
            return false;
        }
    }
    return true;
}

void TFileCriteria::SetFileName(const QString &Value)
{
    if (Value == fFileName)
        return;
    fFileName = Value;
    InvalidateTargetPaths();
}

void TFileCriteria::SetLocation(const QString &Value)
{
    if (Value == fLocation)
        return;
    fLocation = Value;
    InvalidateTargetPaths();
}

void TFileCriteria::SetSubfolders(bool Value)
{
    if (Value == fSubfolders)
        return;
    fSubfolders = Value;
    InvalidateTargetPaths();
}

void TFileCriteria::SetMinLevel(quint16 Value)
{
    if (Value == fMinLevel)
        return;
    fMinLevel = Value;
    InvalidateTargetPaths();
}

void TFileCriteria::SetMaxLevel(quint16 Value)
{
    if (Value == fMaxLevel)
        return;
    fMaxLevel = Value;
    InvalidateTargetPaths();
}

// Rebuilt only after invalidation; the returned list is owned by this object and dies at the next
// change.
TTargetPaths *TFileCriteria::BuildTargetPaths()
{
    if (fTargetPaths)
        return fTargetPaths.get();
    fTargetPaths = std::make_unique<TTargetPaths>();
    QStringList masks = SplitList(fFileName, u';');
    // An empty name list becomes the single mask "*.*".
    if (masks.isEmpty())
        masks.append(QStringLiteral("*.*"));
    // fLocation and fFileName are both ";"-separated lists, and every location gets all the masks.
    for (const QString &folder : SplitList(fLocation, u';'))
        fTargetPaths->AddFolderAndMasks(folder, &masks, fSubfolders, fMinLevel, fMaxLevel);
    for (const QString &folder : fFolders.List())
        if (!folder.isEmpty())
            fTargetPaths->AddFolder(folder, &masks, fSubfolders, fMinLevel, fMaxLevel);
    for (const QString &line : fPaths.List()) {
        // Paths lines are trimmed of control characters and blank lines are skipped; empty folder
        // entries above are skipped too.
        const QString path = TrimControls(line);
        if (!path.isEmpty())
            fTargetPaths->AddPath(path, fSubfolders, fMinLevel, fMaxLevel);
    }
    return fTargetPaths.get();
}

void TFileCriteria::InvalidateTargetPaths()
{
    fTargetPaths.reset();
}

// ---------------------------------------------------------------------------------------------------------

void TAttributesCriteria::Assign(const TCustomCriteria *Source)
{
    const auto *source = dynamic_cast<const TAttributesCriteria *>(Source);
    if (!source)
        return TCustomCriteria::Assign(Source);
    fOnAttributes = source->fOnAttributes;
    fOffAttributes = source->fOffAttributes;
    fAnyOnAttributes = source->fAnyOnAttributes;
    fAnyOffAttributes = source->fAnyOffAttributes;
}

void TAttributesCriteria::Clear()
{
    fOnAttributes = fOffAttributes = fAnyOnAttributes = fAnyOffAttributes = 0;
}

// Index is 1-based: Index 1 maps to bit 0. SetAttribute keeps each bit in at most one of the four
// masks, so only one of these tests can hold.
TFileAttributeStatus TAttributesCriteria::GetAttribute(int Index) const
{
    const quint32 m = 1u << (Index - 1);
    if (fOnAttributes & m)
        return fsSet;
    if (fOffAttributes & m)
        return fsUnset;
    if (fAnyOnAttributes & m)
        return fsAnySet;
    if (fAnyOffAttributes & m)
        return fsAnyUnset;
    return fsIgnore;
}

void TAttributesCriteria::SetAttribute(int Index, TFileAttributeStatus Value)
{
    const quint32 m = 1u << (Index - 1);
    fOnAttributes &= ~m;
    fOffAttributes &= ~m;
    fAnyOnAttributes &= ~m;
    fAnyOffAttributes &= ~m;
    switch (Value) {
    case fsSet:
        fOnAttributes |= m;
        break;
    case fsUnset:
        fOffAttributes |= m;
        break;
    case fsAnySet:
        fAnyOnAttributes |= m;
        break;
    case fsAnyUnset:
        fAnyOffAttributes |= m;
        break;
    case fsIgnore:
        break;
    }
}

bool TAttributesCriteria::Matches(quint32 Attr) const
{
    // All "on" bits must be set and no "off" bit set. If there are "any on" bits, at least one
    // must be set; if "any off" bits, at least one must be clear. E.g. any-on mask 0b0110 with
    // Attr 0b0100 passes.
    return (Attr & fOnAttributes) == fOnAttributes && (Attr & fOffAttributes) == 0
        && (fAnyOnAttributes == 0 || (Attr & fAnyOnAttributes) != 0)
        && (fAnyOffAttributes == 0 || (~Attr & fAnyOffAttributes) != 0);
}

// ---------------------------------------------------------------------------------------------------------

bool DateTimeInRange(TDateTime After, TDateTime Before, TDateTime X)
{
    // The whole part of X is taken as the date and the fraction as the time of day; a bound of 0
    // means no bound.
    const double date = std::trunc(X);
    const double time = X - date;
    bool result = true;
    if (Before != 0) {
        const double beforeDate = std::trunc(Before);
        // A whole bound compares dates only, so Before = 45000.0 admits all of that day, e.g. X =
        // 45000.9.
        if (Before == beforeDate)
            result = date <= Before;
        else if (beforeDate == 0)
            result = time <= Before;
        else
            result = X <= Before;
    }
    if (After != 0) {
        const double afterDate = std::trunc(After);
        if (After == afterDate)
            result = result && date >= After;
        else if (afterDate == 0)
            result = result && time >= After;
        else
            result = result && X >= After;
    }
    return result;
}

void TDateTimeCriteria::Assign(const TCustomCriteria *Source)
{
    const auto *source = dynamic_cast<const TDateTimeCriteria *>(Source);
    if (!source)
        return TCustomCriteria::Assign(Source);
    fCreatedBefore = source->fCreatedBefore;
    fCreatedAfter = source->fCreatedAfter;
    fModifiedBefore = source->fModifiedBefore;
    fModifiedAfter = source->fModifiedAfter;
    fAccessedBefore = source->fAccessedBefore;
    fAccessedAfter = source->fAccessedAfter;
}

void TDateTimeCriteria::Clear()
{
    fCreatedBefore = fCreatedAfter = fModifiedBefore = fModifiedAfter = fAccessedBefore = fAccessedAfter = 0;
}

bool TDateTimeCriteria::Matches(
    const FILETIME &Created, const FILETIME &Modified, const FILETIME &Accessed) const
{
    const struct {
        TDateTime Before, After;
        const FILETIME &Time;
    } pairs[3] = { { fCreatedBefore, fCreatedAfter, Created }, { fModifiedBefore, fModifiedAfter, Modified },
        { fAccessedBefore, fAccessedAfter, Accessed } };
    // A pair with both bounds 0 is skipped, and its FILETIME is never converted.
    for (const auto &pair : pairs)
        if ((pair.Before != 0 || pair.After != 0)
            && !DateTimeInRange(pair.After, pair.Before, FileTimeToLocalDateTime(pair.Time)))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------------

void TSizeCriteria::Assign(const TCustomCriteria *Source)
{
    const auto *source = dynamic_cast<const TSizeCriteria *>(Source);
    if (!source)
        return TCustomCriteria::Assign(Source);
    fMin = source->fMin;
    fMax = source->fMax;
}

void TSizeCriteria::Clear()
{
    fMin = fMax = 0;
}

bool TSizeCriteria::Matches(qint64 Size) const
{
    // A bound of 0 is absent: with fMin 100 and fMax 0, size 50 fails and any size from 100 up
    // passes.
    return !(fMin != 0 && Size < fMin) && !(fMax != 0 && Size > fMax);
}

// ---------------------------------------------------------------------------------------------------------

void TContentCriteria::Assign(const TCustomCriteria *Source)
{
    const auto *source = dynamic_cast<const TContentCriteria *>(Source);
    if (!source)
        return TCustomCriteria::Assign(Source);
    SetPhrase(source->fPhrase);
    fOptions = source->fOptions;
}

void TContentCriteria::Clear()
{
    SetPhrase(QString());
    fOptions = {};
}

void TContentCriteria::SetPhrase(const QString &Value)
{
    if (Value == fPhrase)
        return;
    fPhrase = Value;
    // The variants are recomputed only when the phrase changes, not on each file scanned.
    MakePhraseVariants(fPhrase, fPhraseVariants);
}

bool TContentCriteria::Matches(const QString &FileName) const
{
    // An empty phrase matches without opening the file.
    if (fPhrase.isEmpty())
        return true;
    try {
        return ScanFileForPhrase(FileName, fPhraseVariants, fOptions);
    } catch (const std::exception &) {
        return false; // unreadable: no match, nothing reported
    }
}

// ---------------------------------------------------------------------------------------------------------

TSearchCriteria::TSearchCriteria()
    : fFiles(std::make_unique<TFileCriteria>())
    , fAttributes(std::make_unique<TAttributesCriteria>())
    , fTimeStamp(std::make_unique<TDateTimeCriteria>())
    , fSize(std::make_unique<TSizeCriteria>())
    , fContent(std::make_unique<TContentCriteria>())
{
}

TSearchCriteria::~TSearchCriteria()
{
    fFiles.reset();
    fAttributes.reset();
    fTimeStamp.reset();
    fSize.reset();
    fContent.reset();
}

void TSearchCriteria::Assign(const TCustomCriteria *Source)
{
    const auto *source = dynamic_cast<const TSearchCriteria *>(Source);
    if (!source)
        return TCustomCriteria::Assign(Source);
    fFiles->Assign(source->fFiles.get());
    fAttributes->Assign(source->fAttributes.get());
    fTimeStamp->Assign(source->fTimeStamp.get());
    fSize->Assign(source->fSize.get());
    fContent->Assign(source->fContent.get());
}

void TSearchCriteria::Clear()
{
    fFiles->Clear();
    fAttributes->Clear();
    fTimeStamp->Clear();
    fSize->Clear();
    fContent->Clear();
}

namespace
{

// At most 260 units are read; the name stops at the first NUL within them.
QString EntryName(const WIN32_FIND_DATAW &FindData)
{
    int length = 0;
    while (length < 260 && FindData.cFileName[length])
        ++length;
    return QString(reinterpret_cast<const QChar *>(FindData.cFileName), length); // as is: no BOM dropped
}

} // namespace

bool TSearchCriteria::Matches(const QString &Folder, const WIN32_FIND_DATAW &FindData) const
{
    if (!fAttributes->Matches(FindData.dwFileAttributes))
        return false;
    if (!fSize->Matches(qint64((quint64(FindData.nFileSizeHigh) << 32) | FindData.nFileSizeLow)))
        return false;
    if (!fTimeStamp->Matches(FindData.ftCreationTime, FindData.ftLastWriteTime, FindData.ftLastAccessTime))
        return false;
    // The name is only made into a string when a filter or the phrase needs it.
    if (fFiles->Filters().Count() == 0 && fContent->Phrase().isEmpty())
        return true;
    const QString name = EntryName(FindData);
    // The content scan gets the full path and runs only after the name filters pass.
    return fFiles->Matches(Folder, name) && fContent->Matches(Folder + name);
}
