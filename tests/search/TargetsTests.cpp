/*
 * Checks how folder texts and name lists become search targets: the folder-info parser with its
 * recursion marker and level range, the list splitter, and the criteria's built target list, which
 * is copied into plain values before it is compared. The target-list tests mix locations with path
 * entries to show how entries naming one folder merge. They also show that the built list is
 * reused while nothing it depends on changes, and rebuilt after a change.
 */
#include "SearchTestUtil.h"
#include "kFindFileCriteria.h"

namespace
{

// One parser row: the text, the flag and levels passed in, then the folder and values expected
// back. The passed-in values are the defaults the parser leaves alone when the text does not set
// them.
struct ParseCase {
    const char *Info;
    bool Recursive;
    int MinLevel, MaxLevel; // in: defaults
    const char *Folder; // relative to the current folder unless it starts with "/"
    bool WantRecursive;
    int WantMin, WantMax;
};

// An absolute folder is expected unchanged; a relative one is expected under the current folder,
// so "sub/dir/" becomes the current path plus "/sub/dir/".
QString Expected(const char *Folder)
{
    const QString f = QString::fromUtf8(Folder);
    return f.startsWith(u'/') ? f : QDir::currentPath() + u'/' + f;
}

TEST(ParseFolderInfo, Table)
{
    // The rows hold the parser to these rules. A trailing slash is always added. '>' turns
    // recursion on and '<' turns it off. "2>" sets levels 0 to 2, and " 1 - 3 >" sets 1 to 3 with
    // the spaces ignored. "-3>" changes only the upper level, "x>" sets the lower level to 0, and
    // "a-b>" keeps both defaults. "./sub/../other" is normalised, and a blank text becomes "/".
    const ParseCase cases[] = {
        { "/data/res", false, 3, 7, "/data/res/", false, 3, 7 },
        { "/data/res/", true, 3, 7, "/data/res/", true, 3, 7 },
        { ">/data", false, 3, 7, "/data/", true, 3, 7 },
        { "2>/data", false, 3, 7, "/data/", true, 0, 2 },
        { " 1 - 3 > /data ", false, 5, 7, "/data/", true, 1, 3 },
        { "-3>/data", false, 5, 7, "/data/", true, 5, 3 },
        { "x>/data", false, 5, 7, "/data/", true, 0, 7 },
        { "a-b>/data", false, 5, 7, "/data/", true, 5, 7 },
        { "</data", true, 3, 7, "/data/", false, 3, 7 },
        { "2></data", false, 0, 0, "</data/", true, 0, 2 }, // only the first marker counts
        { "sub/dir", false, 0, 0, "sub/dir/", false, 0, 0 },
        { "./sub/../other", false, 0, 0, "other/", false, 0, 0 },
        { "  ", false, 0, 0, "/", false, 0, 0 },
        { ">", false, 0, 0, "/", true, 0, 0 },
    };
    // Each row starts from its own defaults, since the parser writes the flag and levels back
    // through its reference arguments.
    for (const ParseCase &c : cases) {
        bool recursive = c.Recursive;
        int minLevel = c.MinLevel, maxLevel = c.MaxLevel;
        const QString folder = ParseFolderInfo(QString::fromUtf8(c.Info), recursive, minLevel, maxLevel);
        // A wanted folder starting with '<' is a relative literal name, so it is joined to the
        // current folder without Expected's leading-slash test. In the "2></data" row only the
        // first marker is parsed, and "</data" stays as a folder name.
        EXPECT_EQ(folder,
            c.Folder[0] == '<' ? QDir::currentPath() + u'/' + QString::fromUtf8(c.Folder)
                               : Expected(c.Folder))
            << c.Info;
        EXPECT_EQ(recursive, c.WantRecursive) << c.Info;
        EXPECT_EQ(minLevel, c.WantMin) << c.Info;
        EXPECT_EQ(maxLevel, c.WantMax) << c.Info;
    }
}

TEST(SplitList, TrimsDropsEmptiesAndRepeats)
{
    // Items are trimmed and empty ones, a lone tab included, are dropped. A repeat that differs
    // only in case is dropped as well, and the first spelling is kept: "*.SNR" and "*.sns" vanish
    // behind "*.snr" and "*.SNS".
    EXPECT_EQ(SplitList(QStringLiteral(" *.snr ;;*.SNS;\t;*.SNR; *.sns"), u';'),
        QStringList({ QStringLiteral("*.snr"), QStringLiteral("*.SNS") }));
    // A text of only separators and spaces gives an empty list, not a list holding one empty item.
    EXPECT_TRUE(SplitList(QStringLiteral(" ; ;"), u';').isEmpty());
}

// Plain copy of one built target, so the checks compare values rather than objects the criteria
// keeps.
struct Target {
    QString Folder;
    QStringList Masks;
    bool Recursive;
    int MinLevel, MaxLevel;
};

// Reads the targets by index. The list stays with the criteria and is not deleted here; the
// caching test shows later calls can return the same pointer.
std::vector<Target> Targets(TFileCriteria &c)
{
    std::vector<Target> out;
    TTargetPaths *paths = c.BuildTargetPaths();
    for (int i = 0; i < paths->Count(); ++i) {
        const TTargetPath *t = paths->Items(i);
        out.push_back({ t->Folder(), t->FileMasks(), t->Recursive(), t->MinLevel(), t->MaxLevel() });
    }
    return out;
}

// The folder is streamed into every later check's message, so a failing field names its target.
void ExpectTarget(
    const Target &t, const QString &Folder, const QStringList &Masks, bool Recursive, int Min, int Max)
{
    EXPECT_EQ(t.Folder, Folder);
    EXPECT_EQ(t.Masks, Masks) << Folder.toStdString();
    EXPECT_EQ(t.Recursive, Recursive) << Folder.toStdString();
    EXPECT_EQ(t.MinLevel, Min) << Folder.toStdString();
    EXPECT_EQ(t.MaxLevel, Max) << Folder.toStdString();
}

TEST(BuildTargetPaths, LocationsThenPaths)
{
    TFileCriteria c;
    c.SetFileName(QStringLiteral("*.snr;*.sns"));
    // Five locations, two of which ("/res" and "/RES/") differ only in case. Subfolders off and
    // levels 1 to 4 are the defaults for entries that carry no marker.
    c.SetLocation(QStringLiteral("/res; >/music ;2>/deep;</flat;/RES/"));
    c.SetSubfolders(false);
    c.SetMinLevel(1);
    c.SetMaxLevel(4);
    // A path entry carries its own mask after the folder. Its masks replace the file-name list:
    // "/extra/" gets only "*.wav" and "*.mp3", not the "*.snr;*.sns" list.
    c.Paths().Add(QStringLiteral("/extra/*.wav"));
    c.Paths().Add(QStringLiteral("   "));
    c.Paths().Add(QStringLiteral("/Res/*.SNR"));
    c.Paths().Add(QStringLiteral("1-2>/extra/*.mp3"));
    c.Paths().Add(QStringLiteral("/whole/"));
    c.Paths().Add(QStringLiteral("rel/*.x"));
    const auto t = Targets(c);
    // Seven targets: four distinct locations, then "/extra/" (its two entries merged), "/whole/"
    // and "rel/". The blank path and the repeated "/Res/" add none.
    ASSERT_EQ(t.size(), 7u);
    const QStringList both { QStringLiteral("*.snr"), QStringLiteral("*.sns") };
    // "/RES/" and the later "/Res/*.SNR" update the first target: later settings win, masks append once.
    ExpectTarget(t[0], QStringLiteral("/Res/"), both, false, 1, 4);
    ExpectTarget(t[1], QStringLiteral("/music/"), both, true, 1, 4);
    ExpectTarget(t[2], QStringLiteral("/deep/"), both, true, 0, 2);
    ExpectTarget(t[3], QStringLiteral("/flat/"), both, false, 1, 4);
    // The later "1-2>" entry for the same folder turns recursion on and sets levels 1 to 2, while
    // its mask is appended after "*.wav".
    ExpectTarget(
        t[4], QStringLiteral("/extra/"), { QStringLiteral("*.wav"), QStringLiteral("*.mp3") }, true, 1, 2);
    // A path ending in a slash names no mask, so "*.*" is used and the file-name list is not.
    ExpectTarget(t[5], QStringLiteral("/whole/"), { QStringLiteral("*.*") }, false, 1, 4);
    ExpectTarget(t[6], QDir::currentPath() + QStringLiteral("/rel/"), { QStringLiteral("*.x") }, false, 1, 4);
}

TEST(BuildTargetPaths, EmptyMasksAndCaching)
{
    TFileCriteria c;
    c.SetLocation(QStringLiteral("/a"));
    // An empty name list and one of only separators both fall back to "*.*". With no marker, the
    // location keeps the criteria's defaults: recursion on, levels 0 and 0.
    for (const char *names : { "", " ; ;" }) {
        c.SetFileName(QString::fromUtf8(names));
        const auto t = Targets(c);
        ASSERT_EQ(t.size(), 1u);
        ExpectTarget(t[0], QStringLiteral("/a/"), { QStringLiteral("*.*") }, true, 0, 0);
    }
    // The list is kept while nothing it depends on changes, and dropped by a change.
    TTargetPaths *built = c.BuildTargetPaths();
    // Setting a value to what it already is, subfolders included, must not count as a change.
    c.SetFileName(c.FileName());
    c.SetLocation(QStringLiteral("/a"));
    c.SetSubfolders(true);
    EXPECT_EQ(c.BuildTargetPaths(), built);
    EXPECT_EQ(c.BuildTargetPaths()->Count(), 1);
    // Adding a path, changing a level and changing the names each make the next call rebuild with
    // the new value.
    c.Paths().Add(QStringLiteral("/b/"));
    EXPECT_EQ(c.BuildTargetPaths()->Count(), 2);
    c.SetMaxLevel(3);
    EXPECT_EQ(c.BuildTargetPaths()->Items(0)->MaxLevel(), 3);
    c.SetFileName(QStringLiteral("*.x"));
    EXPECT_EQ(c.BuildTargetPaths()->Items(0)->FileMasks(), QStringList { QStringLiteral("*.x") });
    // Levels keep their low 16 bits.
    TTargetPaths paths;
    // A standalone list is parsed directly here; 70000 keeps only its low 16 bits, so 70000 −
    // 65536 = 4464 is expected as the upper level.
    EXPECT_EQ(
        paths.AddFolderAndMasks(QStringLiteral("70000>/z"), nullptr, false, 0, 0)->MaxLevel(), 70000 - 65536);
}

} // namespace
