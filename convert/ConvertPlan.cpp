#include "ConvertPlan.h"

#include "ConvertNames.h"
#include "FileNames.h"
#include "kFindFile.h"
#include "kFindFileTargets.h"

#include <QSet>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

QString WithSlash(const QString &Path)
{
    return Path.isEmpty() || Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

bool IsFolder(const QString &Path)
{
    struct stat st;
    return ::stat(EncodeFileName(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const QString &Path)
{
    const QByteArray bytes = EncodeFileName(Path);
    for (qsizetype slash = bytes.indexOf('/', 1); slash >= 0; slash = bytes.indexOf('/', slash + 1))
        ::mkdir(bytes.left(slash).constData(), 0777);
    const int made = ::mkdir(bytes.constData(), 0777) == 0 ? 0 : errno;
    struct stat st;
    if (::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    // What went wrong with the folder itself, for the message.
    errno = made ? made : ENOTDIR;
    return false;
}

QStringList TConvertPlan::MissingPaths(const QStringList &Paths)
{
    QStringList missing;
    for (const QString &p : Paths) {
        struct stat st;
        if (p.isEmpty() || ::stat(EncodeFileName(p).constData(), &st) != 0)
            missing << p;
    }
    return missing;
}

namespace
{

bool nonEmptyFile(const QString &Path)
{
    struct stat st;
    return ::stat(EncodeFileName(Path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

struct TFound {
    QString Location; // as the walk gives it, ending with "/"
    QString Name;
};

} // namespace

void TConvertPlan::Build(
    const TPlanRequest &Request, const std::function<void(const QString &Folder, int Error)> &OnFolderError)
{
    Items.clear();
    OutputFolders.clear();
    const QString out = WithSlash(Request.OutFolder);
    OutputFolders << out;
    QSet<QString> folders { out };
    QSet<QString> inputs;
    TOutputNames names;

    // Pass one: every input. The same file reached twice (named twice, or through nested folders) is taken
    // once; with a single folder given, the walk cannot meet a file twice and nothing needs checking.
    struct TInput {
        QString Path;
        QString Name;
        QString Sub; // the mirrored sub-folder, ending with "/", or empty
    };
    QList<TInput> found;
    const bool dedupe = Request.Paths.size() > 1;
    auto add = [&](const QString &path, const QString &name, const QString &sub) {
        if (dedupe) {
            const qsizetype before = inputs.size();
            inputs.insert(path);
            if (inputs.size() == before)
                return;
        }
        found.append({ path, name, sub });
        // Only an input with the output's own extension could have an output's name.
        if (name.endsWith(Request.Ext))
            names.Reserve(path);
    };
    TkFindFile finder;
    finder.Criteria().Files().SetFileName(QStringLiteral("*.snr;*.sns"));
    finder.Criteria().Files().SetSubfolders(Request.Recursive);
    finder.Criteria().Attributes().SetArchive(fsAnySet);
    finder.Criteria().Attributes().SetNormal(fsAnySet);
    if (OnFolderError)
        finder.OnFolderError
            = [&](TkFindFile *, const QString &folder, int error) { OnFolderError(folder, error); };
    for (const QString &given : Request.Paths) {
        if (!IsFolder(given)) {
            add(given, given.mid(given.lastIndexOf(QLatin1Char('/')) + 1), QString());
            continue;
        }
        const QString top = WithSlash(given);
        // The walk names folders in their absolute form: the mirrored part is what follows that.
        const QString walked = LiteralFolder(top);
        QList<TFound> here;
        finder.OnFileMatch = [&here](TkFindFile *, const TFileDetails &f) {
            here.append({ f.Location, f.Name });
        };
        finder.Criteria().Files().SetFolders({ top });
        finder.Execute();
        // The entries of one folder share their folder text: compared by identity first.
        std::sort(here.begin(), here.end(), [](const TFound &a, const TFound &b) {
            if (a.Location.constData() == b.Location.constData() || a.Location == b.Location)
                return a.Name < b.Name;
            return a.Location < b.Location;
        });
        found.reserve(found.size() + here.size());
        QString lastLocation, sub, folderPath;
        for (const TFound &f : std::as_const(here)) {
            if (f.Location.constData() != lastLocation.constData() && f.Location != lastLocation) {
                lastLocation = f.Location;
                sub = Request.Recursive && f.Location.startsWith(walked) ? f.Location.mid(walked.size())
                                                                         : QString();
                folderPath = top + sub;
            }
            add(folderPath + f.Name, f.Name, sub);
        }
    }

    Items.reserve(found.size());
    QString lastSub, folder = out;
    for (const TInput &in : std::as_const(found)) {
        if (in.Sub.constData() != lastSub.constData() && in.Sub != lastSub) {
            lastSub = in.Sub;
            folder = out + in.Sub;
            if (!folders.contains(folder)) {
                folders.insert(folder);
                OutputFolders << folder;
            }
        }
        TPlanItem item;
        item.Input = in.Path;
        item.Output = names.Take(folder, in.Name, Request.Ext);
        item.Skipped = Request.SkipExisting && nonEmptyFile(item.Output);
        Items.append(item);
    }
}
