#include "kFindFileCriteria.h"

TFileCriteria::TFileCriteria()
{
    fPaths.OnChange = [this] { InvalidateTargetPaths(); };
}

TFileCriteria::~TFileCriteria() = default;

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

TTargetPaths *TFileCriteria::BuildTargetPaths()
{
    if (fTargetPaths)
        return fTargetPaths.get();
    fTargetPaths = std::make_unique<TTargetPaths>();
    QStringList masks = SplitList(fFileName, u';');
    if (masks.isEmpty())
        masks.append(QStringLiteral("*.*"));
    for (const QString &folder : SplitList(fLocation, u';'))
        fTargetPaths->AddFolderAndMasks(folder, &masks, fSubfolders, fMinLevel, fMaxLevel);
    for (const QString &line : fPaths.List()) {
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
