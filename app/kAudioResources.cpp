// The main window's resources from files and folders: given at start, or dropped on the window.
#include "kAudio.h"

#include "Application.h"
#include "ConvertNames.h"
#include "ConvertPlan.h"
#include "Dialogs.h"
#include "FileNames.h"
#include "ListBox.h"
#include "NameOrder.h"
#include "StatusBar.h"
#include "UriList.h"
#include "kLibAud.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

bool fileId(const QString &Path, TFileId *Id)
{
    struct stat st;
    if (::stat(EncodeFileName(Path).constData(), &st) != 0)
        return false;
    *Id = { quint64(st.st_dev), quint64(st.st_ino) };
    return true;
}

// A file to convert must be readable, a folder readable and enterable; anything else (a pipe, a device)
// is no resource: a decoder reading it could wait forever.
bool readable(const QString &Path)
{
    const QByteArray bytes = EncodeFileName(Path);
    struct stat st;
    if (::stat(bytes.constData(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return ::access(bytes.constData(), R_OK | X_OK) == 0;
    return S_ISREG(st.st_mode) && ::access(bytes.constData(), R_OK) == 0;
}

// ".snr" first, then ".sns", then files of any other extension given by name.
int group(const QString &Name)
{
    const qsizetype n = Name.size();
    const auto lower = [&Name, n](qsizetype back) {
        const char16_t u = Name.at(n - back).unicode();
        return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u;
    };
    if (n < 4 || lower(4) != u'.' || lower(3) != u's' || lower(2) != u'n')
        return 2;
    return lower(1) == u'r' ? 0 : lower(1) == u's' ? 1 : 2;
}

} // namespace

QString AbsoluteFileName(const QString &Path)
{
    QString path = Path;
    if (!path.startsWith(QLatin1Char('/'))) {
        const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        if (cwd)
            path = DecodeFileName(cwd.get(), qsizetype(std::strlen(cwd.get()))) + QLatin1Char('/') + path;
    }
    // Only what cannot change the file named goes: repeated slashes and "." steps ("..", through a link,
    // may lead elsewhere than the folder above).
    QStringList kept;
    for (const QString &step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (step != QLatin1String("."))
            kept << step;
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

bool SameFile(const QString &A, const QString &B)
{
    TFileId a, b;
    return fileId(A, &a) && fileId(B, &b) && a == b;
}

bool ResourceBefore(const TListBoxItem &A, const TListBoxItem &B)
{
    const int ga = group(A.Name), gb = group(B.Name);
    if (ga != gb)
        return ga < gb;
    if (const int c = CompareNamesIgnoringCase(A.Name, B.Name))
        return c < 0;
    // Names equal but for case, or equal: an order that does not depend on the walk.
    if (const int c = QStringView(A.Name).compare(B.Name))
        return c < 0;
    return QStringView(A.Folder).compare(B.Folder) < 0;
}

namespace
{
// The first four units of a name upper-cased, when all four are ASCII (0 otherwise): where two such prefixes
// differ they give the order of the names alone, without a look at the names' texts.
quint64 asciiPrefix(const QString &Name)
{
    if (Name.size() < 4)
        return 0;
    quint64 prefix = 0;
    for (int i = 0; i < 4; ++i) {
        char16_t u = Name.at(i).unicode();
        if (u >= 0x80)
            return 0;
        if (u >= 'a' && u <= 'z')
            u = char16_t(u - 'a' + 'A');
        prefix = prefix << 16 | u;
    }
    return prefix;
}
} // namespace

void SortResources(std::vector<TListBoxItem> &Items)
{
    // Each item's group and the start of its name once, not at every comparison: most comparisons of a large
    // export are then settled in the keys, without reaching for the names.
    struct TKey {
        quint64 Prefix;
        quint32 Group;
        quint32 Index;
    };
    std::vector<TKey> keys(Items.size());
    for (size_t i = 0; i < Items.size(); ++i)
        keys[i] = { asciiPrefix(Items[i].Name), quint32(group(Items[i].Name)), quint32(i) };
    std::sort(keys.begin(), keys.end(), [&Items](const TKey &a, const TKey &b) {
        if (a.Group != b.Group)
            return a.Group < b.Group;
        if (a.Prefix != b.Prefix && a.Prefix != 0 && b.Prefix != 0)
            return a.Prefix < b.Prefix;
        const TListBoxItem &x = Items[a.Index], &y = Items[b.Index];
        if (const int c = CompareNamesIgnoringCase(x.Name, y.Name))
            return c < 0;
        if (const int c = QStringView(x.Name).compare(y.Name))
            return c < 0;
        return QStringView(x.Folder).compare(y.Folder) < 0;
    });
    std::vector<TListBoxItem> sorted;
    sorted.reserve(Items.size());
    for (const TKey &k : keys)
        sorted.push_back(std::move(Items[k.Index]));
    Items = std::move(sorted);
}

std::vector<TListBoxItem> TfrmA::findResources(const QStringList &Paths, QStringList *Problems) const
{
    QStringList given;
    for (const QString &p : Paths) {
        const QString path = AbsoluteFileName(p);
        if (readable(path))
            given << path;
        else
            *Problems << p;
    }
    // The same rule as the command line's: which files a path means, each file once.
    TResourceList resources;
    TResourceSearch search;
    search.Paths = given;
    search.Recursive = true;
    search.OnFolderError = [Problems](const QString &folder, int) { *Problems << folder; };
    resources.Add(search);

    // Nor one the list holds already, under whatever spelling.
    QSet<TFileId> known;
    for (int r = 0; r < LsbV->count(); ++r) {
        TFileId id;
        if (fileId(LsbV->Item(r).Path(), &id))
            known.insert(id);
    }
    std::vector<TListBoxItem> found;
    found.reserve(size_t(resources.Count()));
    for (int i = 0; i < resources.Count(); ++i)
        if (!known.contains(resources.Id(i)))
            // The items of one folder share its text.
            found.push_back({ resources.Folder(i), resources.Name(i).toString(), ikResource });
    return found;
}

void TfrmA::AddResources(const QStringList &Paths)
{
    if (Paths.isEmpty())
        return;
    if (Busy()) {
        fWaitingPaths += Paths;
        return;
    }
    QStringList problems;
    std::vector<TListBoxItem> found = findResources(Paths, &problems);
    if (!found.empty()) {
        const bool wasEmpty = LsbV->count() == 0;
        SortResources(found);
        for (const TListBoxItem &item : found)
            ResList.append(item.Name);
        ResCount = quint32(ResList.size());
        LsbV->MergeItems(std::move(found), ResourceBefore);
        StatBar->SetPanelText(1, GroupDigits(ResCount, QLatin1Char(' ')));
        if (wasEmpty)
            showFilledList();
    }
    reportUnreadable(problems);
}

void TfrmA::addWaitingResources()
{
    if (Busy() || fWaitingPaths.isEmpty())
        return;
    // After the job's or the tune's own handling has returned, and not at all once the window is quitting.
    QTimer::singleShot(0, this, [this] {
        if (Busy() || Application().Terminated())
            return;
        const QStringList paths = std::exchange(fWaitingPaths, {});
        Guarded([&] { AddResources(paths); });
    });
}

void TfrmA::reportUnreadable(const QStringList &Problems)
{
    if (Problems.isEmpty() || Application().Terminated())
        return;
    constexpr int kShown = 20;
    QString text = tr("Introuvable(s) ou illisible(s), donc pas dans la liste :\n");
    for (int i = 0; i < Problems.size() && i < kShown; ++i)
        text += QLatin1Char('\n') + CutForMessage(DisplayFileName(Problems[i]));
    if (Problems.size() > kShown)
        text += tr("\n… et %1 autre(s)").arg(Problems.size() - kShown);
    ShowMessage(text);
}

// ---- Drag and drop

namespace
{
QStringList droppedPaths(const QMimeData *data)
{
    if (!data)
        return {};
    if (data->hasFormat(QStringLiteral("text/uri-list")))
        return FileNamesFromUriList(data->data(QStringLiteral("text/uri-list")));
    QByteArray list;
    for (const QUrl &url : data->urls())
        list += url.toEncoded() + "\r\n";
    return FileNamesFromUriList(list);
}
} // namespace

// A drop during a job or a tune is taken too: its files wait for the end and are added then.
void TfrmA::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmA::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void TfrmA::dropEvent(QDropEvent *event)
{
    const QStringList paths = droppedPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The walk and any message come after the drop is over: the program it came from is not kept waiting.
    QTimer::singleShot(0, this, [this, paths] { Guarded([&] { AddResources(paths); }); });
}
