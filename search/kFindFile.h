#pragma once
// TkFindFile: walks target folders and reports every entry that meets the criteria, on the calling thread or
// on a worker thread.
#include "FolderReader.h"
#include "kFindFileCriteria.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One matching directory entry.
struct TFileDetails {
    QString Location; // the entry's folder, absolute, ending with "/"
    QString Name; // the entry's own name
    quint32 Attributes = 0;
    qint64 Size = 0;
    TDateTime CreatedTime = 0; // local times
    TDateTime ModifiedTime = 0;
    TDateTime AccessedTime = 0;
};

enum TFolderIgnore { fiNone, fiJustThis, fiJustSubfolders, fiThisAndSubfolders };
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TkFindFile;
using TFileMatchEvent = std::function<void(TkFindFile *Sender, const TFileDetails &FileInfo)>;
using TFolderChangeEvent
    = std::function<void(TkFindFile *Sender, const QString &Folder, TFolderIgnore &IgnoreFolder)>;
using TNotifyEvent = std::function<void(QObject *Sender)>;
// A folder of the walk that exists but cannot be read, with the system's error number.
using TFolderErrorEvent = std::function<void(TkFindFile *Sender, const QString &Folder, int Error)>;

class TSearchThread;

class TkFindFile : public QObject
{
public:
    explicit TkFindFile(QObject *AOwner = nullptr);
    // During a search: requests an abort and waits for the worker; OnSearchFinish is not raised.
    ~TkFindFile() override;

    TSearchCriteria &Criteria() { return *fCriteria; }
    void SetCriteria(const TSearchCriteria &Value) { fCriteria->Assign(&Value); }
    bool Threaded() const { return fThreaded; }
    void SetThreaded(bool Value) { fThreaded = Value; }
    TThreadPriority ThreadPriority() const { return fThreadPriority; }
    void SetThreadPriority(TThreadPriority Value) { fThreadPriority = Value; }
    bool Busy() const { return fBusy; }
    bool Aborted() const { return fAborted; }
    // Depth of the folder being walked: 1 in a target folder, 2 in its subfolders... 0 outside.
    quint16 CurrentLevel() const { return fCurrentLevel; }
    // The target being walked; meaningful inside OnFolderChange and OnFileMatch.
    const TTargetPath *ActiveTarget() const { return fActiveTarget; }

    // Ignored while Busy. Synchronous: returns after OnSearchFinish. Threaded: returns at once; the search
    // finishes on this component's thread, from its event loop.
    void Execute();
    void Abort();

    TFileMatchEvent OnFileMatch;
    TFolderChangeEvent OnFolderChange;
    // Raised, on the walk's thread, for a folder that cannot be read; the walk goes on with the rest.
    TFolderErrorEvent OnFolderError;
    TNotifyEvent OnSearchBegin;
    TNotifyEvent OnSearchFinish;

    // Shows the message of an exception that ended a threaded search; called on the component's thread
    // before OnSearchFinish. The program installs its error box here (the engine has no widgets); unset, the
    // message goes to the Qt log.
    static void SetThreadErrorReporter(std::function<void(const QString &Message)> Reporter);

protected:
    virtual void NotifySearchBegin();
    virtual void NotifySearchFinish();
    virtual TFolderIgnore NotifyFolderChange(const QString &Folder);
    virtual void NotifyFileMatch(const QString &Folder, const WIN32_FIND_DATAW &FindData);
    virtual bool AcceptFile(const QString &Folder, const WIN32_FIND_DATAW &FindData);

private:
    friend class TSearchThread;
    void PrepareSearch();
    void SearchTargets();
    // Identity: for a subfolder, who its parent's listing said it is (null for a target folder).
    void ScanFolder(const QString &Folder, const TFolderId *Identity);
    void FinishSearch();
    void SearchDone();

    std::unique_ptr<TSearchCriteria> fCriteria;
    bool fThreaded = false;
    TThreadPriority fThreadPriority = tpNormal;
    std::atomic<bool> fAborted { false };
    bool fBusy = false;
    quint16 fCurrentLevel = 0;
    // Receives the worker's completion on the thread that created the component.
    std::unique_ptr<QObject> fThreadWnd;
    std::unique_ptr<TSearchCriteria> ActiveCriteria;
    const TTargetPath *fActiveTarget = nullptr;
    std::vector<TEnumMask> fActiveMasks;
    quint32 SubfolderOffAttrs = 0;
    std::unique_ptr<TSearchThread> SearchThread;
    QString fThreadError; // written by the worker, read after it has ended
    bool fDestroying = false;
    // Cleared by the destructor, so that a synchronous walk whose handler destroyed the component stops
    // without touching it again.
    std::shared_ptr<std::atomic<bool>> fAlive;
};

class TSearchThread : public QThread
{
public:
    explicit TSearchThread(TkFindFile *AOwner)
        : Owner(AOwner)
    {
    }

protected:
    void run() override;

private:
    TkFindFile *Owner;
};
