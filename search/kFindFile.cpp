/*
 * TkFindFile runs a search in fixed stages. Execute first has PrepareSearch copy the criteria and
 * raise OnSearchBegin. SearchTargets then walks each target through the recursive ScanFolder, on
 * the calling thread or on a TSearchThread. Last, FinishSearch clears the per-search state and
 * raises OnSearchFinish. ScanFolder asks OnFolderChange what to skip, lists each folder once,
 * tests entries through AcceptFile and reports them through NotifyFileMatch. A handler may destroy
 * the component during a synchronous walk, so the shared fAlive flag is checked after each handler
 * and TComponentGone unwinds the walk. A threaded search ends by queueing SearchDone on
 * fThreadWnd, which joins the worker, reports any stored exception message and finishes.
 */
#include "kFindFile.h"

#include <QtDebug>
#include <utility>

namespace
{

// Thrown when a handler of a synchronous search destroyed the component: unwinds the walk.
struct TComponentGone {
};

constexpr quint32 SubfolderMask = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE
    | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_VIRTUAL;
static_assert(SubfolderMask == 0x15146);

// One reporter for every instance, kept in a function-local static and replaced by
// SetThreadErrorReporter.
std::function<void(const QString &)> &ThreadErrorReporter()
{
    static std::function<void(const QString &)> reporter;
    return reporter;
}

// tpNormal, and any value outside the listed cases, falls through to NormalPriority.
QThread::Priority ToQt(TThreadPriority Priority)
{
    switch (Priority) {
    case tpIdle:
        return QThread::IdlePriority;
    case tpLowest:
        return QThread::LowestPriority;
    case tpLower:
        return QThread::LowPriority;
    case tpNormal:
        break;
    case tpHigher:
        return QThread::HighPriority;
    case tpHighest:
        return QThread::HighestPriority;
    case tpTimeCritical:
        return QThread::TimeCriticalPriority;
    }
    return QThread::NormalPriority;
}

} // namespace

// fThreadWnd is created on the constructing thread, so a call queued to it from the worker runs
// there.
TkFindFile::TkFindFile(QObject *AOwner)
    : QObject(AOwner)
    , fCriteria(std::make_unique<TSearchCriteria>())
    , fThreadWnd(std::make_unique<QObject>())
    , fAlive(std::make_shared<std::atomic<bool>>(true))
{
}

// fAlive is cleared before Abort and the wait, so a synchronous walk further up the stack sees it
// at its next check. fDestroying keeps FinishSearch from raising OnSearchFinish.
TkFindFile::~TkFindFile()
{
    fDestroying = true;
    *fAlive = false;
    if (fBusy)
        Abort();
    if (SearchThread) {
        SearchThread->wait();
        SearchThread.reset();
    }
    // A completion still queued for fThreadWnd goes with it.
    fThreadWnd.reset();
}

void TkFindFile::Execute()
{
    if (fBusy)
        return;
    // A local copy of the flag, which outlives the component if a handler destroys it.
    const auto alive = fAlive;
    try {
        PrepareSearch();
        // OnSearchBegin, raised in PrepareSearch, may already have destroyed the component.
        if (!*alive)
            return;
        if (!fThreaded) {
            SearchTargets();
        } else {
            SearchThread = std::make_unique<TSearchThread>(this);
            SearchThread->start(ToQt(fThreadPriority));
            // The threaded path skips the FinishSearch below; SearchDone runs it once the worker
            // has posted back.
            return;
        }
    } catch (const TComponentGone &) {
        return;
    } catch (...) {
        // With the component gone, the exception is passed on without touching any member.
        if (!*alive)
            throw;
        // A failed thread creation or start still clears Busy and raises OnSearchFinish before the
        // exception propagates.
        SearchThread.reset();
        FinishSearch();
        throw;
    }
    FinishSearch();
}

// Only a flag: the walk polls it before each folder, entry and subfolder, and FinishSearch still
// follows. Being atomic, it is seen by a worker thread.
void TkFindFile::Abort()
{
    if (fBusy)
        fAborted = true;
}

void TkFindFile::PrepareSearch()
{
    fBusy = true;
    fAborted = false;
    // The walk reads this private copy, so edits to Criteria() during a search do not reach the
    // running walk.
    ActiveCriteria = std::make_unique<TSearchCriteria>();
    ActiveCriteria->Assign(fCriteria.get());
    // Only these bits can exclude a subfolder before it is entered; ScanFolder tests them against
    // attributes it derives from the name alone.
    SubfolderOffAttrs = ActiveCriteria->Attributes().OffAttributes() & SubfolderMask;
    NotifySearchBegin();
}

void TkFindFile::FinishSearch()
{
    fActiveTarget = nullptr;
    fActiveMasks.clear();
    ActiveCriteria.reset();
    // Busy is cleared before OnSearchFinish, so a handler may start the next search with Execute.
    fBusy = false;
    NotifySearchFinish();
}

void TkFindFile::SetThreadErrorReporter(std::function<void(const QString &Message)> Reporter)
{
    ThreadErrorReporter() = std::move(Reporter);
}

void TkFindFile::SearchDone()
{
    // Joining first ensures the worker's write of fThreadError is complete before it is read.
    if (SearchThread) {
        SearchThread->wait();
        SearchThread.reset();
    }
    // Runs from the event loop: nothing may escape into it.
    try {
        if (!fThreadError.isEmpty()) {
            const QString message = std::exchange(fThreadError, QString());
            if (ThreadErrorReporter())
                ThreadErrorReporter()(message);
            else
                qWarning("TkFindFile: %s", qPrintable(message));
        }
        FinishSearch();
    } catch (const std::exception &e) {
        qWarning("TkFindFile: %s", e.what());
    } catch (...) {
        qWarning("TkFindFile: exception in OnSearchFinish");
    }
}

void TkFindFile::NotifySearchBegin()
{
    if (OnSearchBegin)
        OnSearchBegin(this);
}

void TkFindFile::NotifySearchFinish()
{
    if (OnSearchFinish && !fDestroying)
        OnSearchFinish(this);
}

TFolderIgnore TkFindFile::NotifyFolderChange(const QString &Folder)
{
    // The handler answers through the reference; with no handler, or after an abort, the folder is
    // walked in full.
    TFolderIgnore result = fiNone;
    if (!fAborted && OnFolderChange)
        OnFolderChange(this, Folder, result);
    return result;
}

void TkFindFile::NotifyFileMatch(const QString &Folder, const WIN32_FIND_DATAW &FindData)
{
    if (fAborted || !OnFileMatch)
        return;
    TFileDetails details;
    details.Location = Folder;
    int length = 0;
    while (length < 260 && FindData.cFileName[length])
        ++length;
    // Taken as the units are: a decoder would drop a leading U+FEFF.
    details.Name = QString(reinterpret_cast<const QChar *>(FindData.cFileName), length);
    details.Attributes = FindData.dwFileAttributes;
    // The two 32-bit halves make one size, e.g. High 1 and Low 5 give 4294967301.
    details.Size = qint64((quint64(FindData.nFileSizeHigh) << 32) | FindData.nFileSizeLow);
    details.CreatedTime = FileTimeToLocalDateTime(FindData.ftCreationTime);
    details.ModifiedTime = FileTimeToLocalDateTime(FindData.ftLastWriteTime);
    details.AccessedTime = FileTimeToLocalDateTime(FindData.ftLastAccessTime);
    OnFileMatch(this, details);
}

bool TkFindFile::AcceptFile(const QString &Folder, const WIN32_FIND_DATAW &FindData)
{
    return !fAborted && ActiveCriteria->Matches(Folder, FindData);
}

void TkFindFile::SearchTargets()
{
    // The list is cached in the copied criteria and stays valid until FinishSearch drops them.
    TTargetPaths *targets = ActiveCriteria->Files().BuildTargetPaths();
    for (int i = 0; i < targets->Count() && !fAborted; ++i) {
        // Each target starts again at depth 0; ScanFolder raises it to 1 for the target folder
        // itself.
        fCurrentLevel = 0;
        fActiveTarget = targets->Items(i);
        // Masks are prepared once per target, not per folder.
        fActiveMasks.clear();
        for (const QString &mask : fActiveTarget->FileMasks())
            fActiveMasks.emplace_back(mask);
        ScanFolder(fActiveTarget->Folder(), nullptr);
    }
}

void TkFindFile::ScanFolder(const QString &Folder, const TFolderId *Identity)
{
    if (fAborted)
        return;
    const auto alive = fAlive;
    ++fCurrentLevel;
    // Undoes the depth count on every exit, exceptions included, but only while the component
    // still exists.
    struct LevelGuard {
        TkFindFile *Owner;
        const std::shared_ptr<std::atomic<bool>> &Alive;
        ~LevelGuard()
        {
            if (*Alive)
                --Owner->fCurrentLevel;
        }
    } guard { this, alive };

    const TFolderIgnore answer = NotifyFolderChange(Folder);
    if (!*alive)
        throw TComponentGone();
    const TTargetPath &target = *fActiveTarget;
    // E.g. MinLevel 2: the target folder, at level 1, reports no files, yet its subfolders are
    // entered. fiJustThis suppresses files and fiJustSubfolders suppresses descent.
    const bool filePass
        = (answer == fiNone || answer == fiJustSubfolders) && fCurrentLevel >= target.MinLevel();
    // MaxLevel 0 means no limit; with MaxLevel 2, descent happens only from level 1, so level 2 is
    // the deepest folder walked.
    const bool descend = target.Recursive() && (answer == fiNone || answer == fiJustThis)
        && (target.MaxLevel() == 0 || fCurrentLevel < target.MaxLevel());
    if (!filePass && !descend)
        return;
    // One listing serves every mask and the descent; an unreadable or vanished folder is skipped and the walk
    // goes on with the rest. Only an unreadable one is reported, to whoever asked to hear of it.
    TFolderReader reader;
    // A subfolder is opened against the identity its parent's listing gave it; a target folder is
    // opened by name alone.
    if (!(Identity ? reader.Open(Folder, *Identity) : reader.Open(Folder))) {
        if (reader.LastError() != 0 && OnFolderError && !fAborted) {
            OnFolderError(this, Folder, reader.LastError());
            if (!*alive)
                throw TComponentGone();
        }
        return;
    }
    if (filePass) {
        WIN32_FIND_DATAW data;
        // A name that begins with "." is hidden whatever its stat says: when hidden entries are left out,
        // such a name is passed over before its stat.
        const bool skipHidden = ActiveCriteria->Attributes().OffAttributes() & FILE_ATTRIBUTE_HIDDEN;
        // Entries are reported mask by mask: all matches of the first mask, then those of the
        // next.
        for (const TEnumMask &mask : fActiveMasks) {
            for (int i = 0; i < reader.Count(); ++i) {
                if (fAborted)
                    return;
                const char16_t *name = reader.Name(i);
                if ((skipHidden && name[0] == u'.') || !mask.Matches(name, reader.NameLength(i))
                    || !reader.Fill(i, data))
                    continue;
                // The "." and ".." entries are not reported as files.
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.cFileName[0] == u'.'
                    && (data.cFileName[1] == 0 || (data.cFileName[1] == u'.' && data.cFileName[2] == 0)))
                    continue;
                if (AcceptFile(Folder, data)) {
                    NotifyFileMatch(Folder, data);
                    if (!*alive)
                        throw TComponentGone();
                }
            }
        }
    }
    if (!descend)
        return;
    // Who each subfolder is, taken while this folder is open; then the folder is closed, so the depth of
    // the walk costs no descriptors.
    std::vector<std::pair<int, TFolderId>> subfolders;
    for (int i = 0; i < reader.Count(); ++i) {
        // Links to folders are not entered: a link back to an ancestor cannot loop.
        if (reader.IsDotOrDotDot(i))
            continue;
        // E.g. with hidden entries excluded, ".cache" carries HIDDEN here and is not entered.
        const quint32 attributes
            = FILE_ATTRIBUTE_DIRECTORY | (reader.Name(i)[0] == u'.' ? FILE_ATTRIBUTE_HIDDEN : 0);
        if (attributes & SubfolderOffAttrs)
            continue;
        TFolderId id;
        if (reader.SubfolderId(i, id))
            subfolders.emplace_back(i, id);
    }
    reader.Release();
    for (const auto &[i, id] : subfolders) {
        if (fAborted)
            return;
        QString sub;
        sub.reserve(Folder.size() + reader.NameLength(i) + 1);
        sub.append(Folder).append(QStringView(reader.Name(i), reader.NameLength(i))).append(u'/');
        ScanFolder(sub, &id);
    }
}

// Every exception is caught here, since none may leave a QThread's run. The message is stored for
// SearchDone, and the finish is always queued, even after an error.
void TSearchThread::run()
{
    try {
        Owner->SearchTargets();
    } catch (const TComponentGone &) {
    } catch (const std::exception &e) {
        Owner->fThreadError = QString::fromLocal8Bit(e.what());
    } catch (...) {
        Owner->fThreadError = QStringLiteral("Exception inconnue dans la recherche");
    }
    TkFindFile *owner = Owner;
    // Queued to fThreadWnd, so SearchDone runs on the component's thread from its event loop.
    QMetaObject::invokeMethod(
        owner->fThreadWnd.get(), [owner] { owner->SearchDone(); }, Qt::QueuedConnection);
}
