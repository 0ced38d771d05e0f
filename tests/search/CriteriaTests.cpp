/*
 * Table-driven tests of the search criteria groups: attribute states and the bit masks they
 * produce, inclusive size bounds, date and time ranges where a whole number acts as a bare date
 * and a fraction as a bare time of day, and path filters where the first matching filter decides
 * and a leading ">" includes while a plain or "<" filter excludes. Later tests cover Assign and
 * Clear on single groups and on the whole TSearchCriteria, content phrase matching against real
 * files, and the combined match of one directory entry. Most rows build a fresh criteria object,
 * so no state passes from one row to the next.
 */
#include "SearchTestUtil.h"
#include "kFindFileCriteria.h"

#include "FileTimes.h"

namespace
{

// One row of the attribute table: a named setup applied to a fresh criteria object, the attribute
// bits of an entry, and whether that entry should match.
struct AttrCase {
    const char *Setup;
    quint32 Attr;
    bool Expected;
};

// Turns a setup name into setter calls; a name it does not know, such as "defaults", leaves the
// construction defaults in place.
void ApplySetup(TAttributesCriteria &a, const char *Setup)
{
    const QString s = QString::fromUtf8(Setup);
    // Only "cleared" and "any unset" start from Clear; "main window" and "readonly set" add to the
    // defaults, which is why "main window" still rejects A | H.
    if (s == "cleared")
        a.Clear();
    else if (s == "main window") {
        // With archive and normal both fsAnySet, either bit is enough: A alone and N alone pass,
        // while R alone has neither and fails.
        a.SetArchive(fsAnySet);
        a.SetNormal(fsAnySet);
    } else if (s == "readonly set")
        a.SetReadonly(fsSet);
    else if (s == "any unset") {
        // Clear first so only the two any-unset flags count: with A | R both are set, nothing in
        // the group is unset and the entry fails, while A alone or 0 passes.
        a.Clear();
        a.SetReadonly(fsAnyUnset);
        a.SetArchive(fsAnyUnset);
    }
}

TEST(AttributesCriteria, StatesAndMasks)
{
    // Short names for the platform attribute bits used in the table.
    const quint32 A = FILE_ATTRIBUTE_ARCHIVE, H = FILE_ATTRIBUTE_HIDDEN, S = FILE_ATTRIBUTE_SYSTEM,
                  D = FILE_ATTRIBUTE_DIRECTORY, N = FILE_ATTRIBUTE_NORMAL, R = FILE_ATTRIBUTE_READONLY;
    const AttrCase cases[] = {
        { "defaults", A, true },
        { "defaults", A | R, true },
        { "defaults", A | H, false },
        { "defaults", S, false },
        { "defaults", D, false },
        { "cleared", D | H | S, true },
        { "main window", A, true },
        { "main window", N, true },
        { "main window", R, false },
        { "main window", A | H, false },
        { "main window", D, false },
        { "readonly set", A, false },
        { "readonly set", A | R, true },
        { "any unset", A | R, false },
        { "any unset", A, true },
        { "any unset", 0, true },
    };
    for (const AttrCase &c : cases) {
        TAttributesCriteria a;
        ApplySetup(a, c.Setup);
        // The streamed text names the failing row, since every row shares one assertion.
        EXPECT_EQ(a.Matches(c.Attr), c.Expected) << c.Setup << " " << c.Attr;
    }
    TAttributesCriteria a;
    // The default off mask, compared as a raw value.
    EXPECT_EQ(a.OffAttributes(), 0x16u);
    // Hidden starts as fsUnset and archive as fsIgnore; the SearchCriteria test below shows that
    // Clear does not bring these defaults back.
    EXPECT_EQ(a.Hidden(), fsUnset);
    EXPECT_EQ(a.Archive(), fsIgnore);
    // Every one of the five states is stored and read back unchanged.
    for (TFileAttributeStatus s : { fsSet, fsUnset, fsAnySet, fsAnyUnset, fsIgnore }) {
        a.SetVirtual(s);
        EXPECT_EQ(a.Virtual(), s);
    }
    a.SetHidden(fsSet);
    // Setting hidden to fsSet puts its bit into the on mask alone.
    EXPECT_EQ(a.OnAttributes(), 0x2u);
    a.SetHidden(fsIgnore);
    // After fsIgnore the hidden bit is gone from all four masks, so switching a flag to ignore
    // leaves no stale bit behind.
    for (quint32 mask : { a.OnAttributes(), a.OffAttributes(), a.AnyOnAttributes(), a.AnyOffAttributes() })
        EXPECT_EQ(mask & FILE_ATTRIBUTE_HIDDEN, 0u);
    a.SetEncrypted(fsAnySet);
    // An any-set state lands in the any-on mask.
    EXPECT_EQ(a.AnyOnAttributes(), 0x4000u);
}

// Both bounds are inclusive and a zero bound means no bound: {100,100,100} passes, 99 and 101
// fail, and {0,0,1<<40} passes with no limit at all.
TEST(SizeCriteria, InclusiveBounds)
{
    struct {
        qint64 Min, Max, Size;
        bool Expected;
    } cases[]
        = { { 100, 100, 100, true }, { 100, 100, 99, false }, { 100, 100, 101, false }, { 0, 0, 0, true },
              { 0, 0, 1LL << 40, true }, { 10, 0, 9, false }, { 0, 10, 11, false }, { -5, 0, -4, true } };
    for (const auto &c : cases) {
        TSizeCriteria s;
        s.SetMin(c.Min);
        s.SetMax(c.Max);
        EXPECT_EQ(s.Matches(c.Size), c.Expected) << c.Min << " " << c.Max << " " << c.Size;
    }
}

TEST(DateTimeCriteria, BareDatesAndBareTimes)
{
    // A whole number, so the range code treats it as a date with no time part.
    const double day = 46000; // a date
    struct {
        double After, Before, X;
        bool Expected;
    } cases[] = {
        { day, 0, day + 0.99, true },
        { day, 0, day - 0.01, false }, // whole day from a bare date
        { 0, day, day + 0.99, true },
        { 0, day, day + 1.0, false }, // whole day up to a bare date
        { 0, 0.5, day + 0.5, true },
        { 0, 0.5, 12.25, true }, // time of day on any date
        { 0, 0.5, day + 0.51, false },
        { 0.25, 0, day + 0.2, false },
        { 0.25, 0.5, 5.3, true },
        { day + 0.5, 0, day + 0.49, false },
        { day + 0.5, day + 0.75, day + 0.6, true },
        { day + 0.5, day + 0.75, day + 0.8, false },
        { 0, 0, -3.5, true },
    };
    // After with a bare date starts at that day's midnight, Before with a bare date runs to the
    // day's end, and a bare time such as 0.5 is compared with the time of day alone, so 12.25
    // passes and day + 0.51 fails.
    for (const auto &c : cases)
        EXPECT_EQ(DateTimeInRange(c.After, c.Before, c.X), c.Expected)
            << c.After << " " << c.Before << " " << c.X;

    // Forces UTC so converting file times to local time gives known values; the end of the test
    // unsets TZ and calls tzset again.
    qputenv("TZ", "UTC0");
    tzset();
    TDateTimeCriteria t;
    // Noon of the day 20000 days after the Unix epoch.
    const FILETIME noon = UnixTimeToFileTime(86400LL * 20000 + 43200, 0); // 2024-10-04 12:00
    // The criteria date number of the day that holds noon, as the checks below confirm.
    const double date = 25569 + 20000;
    // With no bounds set, any stamps match.
    EXPECT_TRUE(t.Matches(noon, noon, noon));
    t.SetCreatedAfter(date);
    EXPECT_TRUE(t.Matches(noon, 0, 0)); // the other pairs are not in use
    // A bare date After together with a bare time Before: both must hold, and noon at exactly 0.5
    // passes because the bound is inclusive, while 0.49 rejects it.
    t.SetCreatedBefore(0.5);
    EXPECT_TRUE(t.Matches(noon, 0, 0));
    t.SetCreatedBefore(0.49);
    EXPECT_FALSE(t.Matches(noon, 0, 0));
    // Clear removes the created bounds so only the modified bound counts below.
    t.Clear();
    t.SetModifiedAfter(date + 1);
    EXPECT_FALSE(t.Matches(noon, noon, noon));
    // Only the second argument, the modified stamp, moves later, and that alone makes the entry
    // pass.
    EXPECT_TRUE(t.Matches(noon, noon + 864000000000ULL, noon));
    qunsetenv("TZ");
    tzset();
}

TEST(FileCriteria, FiltersOverTheFullPath)
{
    struct {
        QStringList Filters;
        const char *Name;
        bool Expected;
    } cases[] = {
        { {}, "a.tmp", true },
        { { ">*.tmp", "*.tmp" }, "a.tmp", true }, // inclusion first
        { { "*.tmp", ">*.tmp" }, "a.tmp", false }, // exclusion first
        { { "<*.tmp" }, "a.tmp", false },
        { { "*.tmp" }, "a.txt", true },
        { { "*." }, "README", false }, // no dot: seen as "README."
        { { "*." }, "read.me", true },
        { { "*.*" }, "README", false },
        { { ">/data/keep/*", "*" }, "x", true },
        { { "/data/keep/*" }, "x", false }, // the folder is part of the path
        { { "x" }, "x", true }, // a bare name never matches the path
        { { "" }, "x", true }, // nor does an empty filter
        { { ">" }, "x", true },
    };
    // Every filter list is checked against one entry in "/data/keep/", so filters see the folder
    // and name joined into a full path.
    for (const auto &c : cases) {
        TFileCriteria f;
        f.SetFilters(c.Filters);
        EXPECT_EQ(f.Matches(QStringLiteral("/data/keep/"), QString::fromUtf8(c.Name)), c.Expected)
            << c.Filters.join(u'|').toStdString() << " " << c.Name;
    }
}

TEST(FileCriteria, ClearAssignAndTheTargetCache)
{
    TFileCriteria f;
    f.SetFileName(QStringLiteral("*.snr"));
    f.SetLocation(QStringLiteral("/res"));
    f.Paths().Add(QStringLiteral("/x/"));
    f.Filters().Add(QStringLiteral("*.bak"));
    f.SetSubfolders(false);
    f.SetMinLevel(2);
    f.SetMaxLevel(5);
    // Builds the target list and keeps the pointer to check that later calls return the cached
    // object.
    TTargetPaths *built = f.BuildTargetPaths();
    // Setting the same file name again leaves the cache in place.
    f.SetFileName(QStringLiteral("*.snr"));
    EXPECT_EQ(f.BuildTargetPaths(), built);
    f.Filters().Add(QStringLiteral("*.old"));
    EXPECT_EQ(f.BuildTargetPaths(), built); // filters do not touch the targets
    // The target item takes its masks from the file name only; the filters added above are not
    // among them.
    EXPECT_EQ(f.BuildTargetPaths()->Items(0)->FileMasks(), QStringList { QStringLiteral("*.snr") });

    TFileCriteria copy;
    // Assign copies every field checked below, including subfolders and both levels.
    copy.Assign(&f);
    EXPECT_EQ(copy.FileName(), f.FileName());
    EXPECT_EQ(copy.Location(), f.Location());
    EXPECT_EQ(copy.Paths().List(), f.Paths().List());
    EXPECT_EQ(copy.Filters().List(), f.Filters().List());
    EXPECT_FALSE(copy.Subfolders());
    EXPECT_EQ(copy.MinLevel(), 2);
    EXPECT_EQ(copy.MaxLevel(), 5);
    copy.Paths().Add(QStringLiteral("/y/"));
    // Adding to the copy's paths leaves the source's count at one.
    EXPECT_EQ(f.Paths().Count(), 1); // a deep copy

    // Clear empties all lists and strings and returns subfolders to true and both levels to 0.
    f.Clear();
    EXPECT_TRUE(f.FileName().isEmpty());
    EXPECT_TRUE(f.Location().isEmpty());
    EXPECT_EQ(f.Paths().Count(), 0);
    EXPECT_EQ(f.Filters().Count(), 0);
    EXPECT_TRUE(f.Subfolders());
    EXPECT_EQ(f.MinLevel(), 0);
    EXPECT_EQ(f.MaxLevel(), 0);
}

TEST(SearchCriteria, AssignCopiesDeeplyAndRefusesOtherClasses)
{
    TSearchCriteria a;
    a.Files().SetFileName(QStringLiteral("*.snr"));
    a.Attributes().SetArchive(fsAnySet);
    a.TimeStamp().SetModifiedAfter(100);
    a.Size().SetMax(4096);
    // A non-ASCII phrase, so the UTF-8 variant checked below differs from the phrase's UTF-16
    // length.
    a.Content().SetPhrase(QStringLiteral("élan"));
    a.Content().SetOptions({ csoWholeWord });
    TSearchCriteria b;
    b.Assign(&a);
    EXPECT_EQ(b.Files().FileName(), QStringLiteral("*.snr"));
    EXPECT_EQ(b.Attributes().Archive(), fsAnySet);
    EXPECT_EQ(b.Attributes().Hidden(), fsUnset);
    EXPECT_EQ(b.TimeStamp().ModifiedAfter(), 100);
    EXPECT_EQ(b.Size().Max(), 4096);
    EXPECT_EQ(b.Content().Phrase(), QStringLiteral("élan"));
    // The phrase variants are derived when the phrase is set and come across with Assign.
    EXPECT_EQ(b.Content().PhraseVariants().Utf8, QByteArray("\xC3\xA9lan"));
    EXPECT_EQ(b.Content().Options(), TContentSearchOptions { csoWholeWord });

    // Assign from a different criteria class, or from nullptr, throws EAssignError and leaves the
    // target as it was.
    EXPECT_THROW(b.Assign(&a.Size()), EAssignError);
    EXPECT_THROW(b.Files().Assign(&a.Attributes()), EAssignError);
    EXPECT_THROW(b.Content().Assign(nullptr), EAssignError);
    EXPECT_EQ(b.Files().FileName(), QStringLiteral("*.snr")); // unchanged
    EXPECT_EQ(b.Content().Phrase(), QStringLiteral("élan"));

    b.Clear();
    EXPECT_EQ(b.Attributes().Hidden(), fsIgnore); // not the construction defaults
    EXPECT_TRUE(b.Content().Phrase().isEmpty());
    EXPECT_TRUE(b.Content().PhraseVariants().Ansi.isEmpty());
    // Clear also zeroes the size bounds and both phrase variants.
    EXPECT_EQ(b.Size().Max(), 0);
}

TEST(ContentCriteria, PhraseAndUnreadableFiles)
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath("a.txt"), "un son clair");
    TContentCriteria c;
    EXPECT_TRUE(c.Matches(dir.filePath("missing"))); // empty phrase: the file is not even opened
    c.SetPhrase(QStringLiteral("son"));
    // Setting a phrase fills its byte variants as well.
    EXPECT_EQ(c.PhraseVariants().Ansi, QByteArray("son"));
    EXPECT_TRUE(c.Matches(dir.filePath("a.txt")));
    // With a phrase set, a file that cannot be opened never matches.
    EXPECT_FALSE(c.Matches(dir.filePath("missing")));
    c.SetOptions({ csoNegate });
    // Negate turns a found phrase into a failure.
    EXPECT_FALSE(c.Matches(dir.filePath("a.txt")));
    EXPECT_FALSE(c.Matches(dir.filePath("missing"))); // negate does not turn a failure into a match
    // A folder path fails under negate too, like a missing file.
    EXPECT_FALSE(c.Matches(dir.path()));
    c.SetPhrase(QStringLiteral("bruit"));
    EXPECT_EQ(c.PhraseVariants().Unicode, QStringLiteral("bruit"));
    // Under negate, a phrase absent from a readable file is a match.
    EXPECT_TRUE(c.Matches(dir.filePath("a.txt")));
}

TEST(SearchCriteria, MatchesAnEntry)
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath("clip.snr"), "EA layer");
    const QString folder = dir.path() + u'/';
    // Only the fields the criteria read are filled in.
    WIN32_FIND_DATAW data;
    data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    // The size the match sees; "EA layer" is 8 bytes, so the content check opens a file of that
    // size.
    data.nFileSizeLow = 8;
    const char16_t name[] = u"clip.snr";
    // Copies the terminating zero along with the name.
    std::copy(std::begin(name), std::end(name), data.cFileName);
    TSearchCriteria c;
    // Default criteria accept a plain archive file.
    EXPECT_TRUE(c.Matches(folder, data));
    c.Content().SetPhrase(QStringLiteral("layer"));
    EXPECT_TRUE(c.Matches(folder, data));
    c.Files().Filters().Add(QStringLiteral("*clip*"));
    // A plain filter excludes, and "*clip*" matches the full path.
    EXPECT_FALSE(c.Matches(folder, data));
    c.Files().Filters().Clear();
    c.Size().SetMin(9);
    // The minimum of 9 is above the entry's 8 bytes.
    EXPECT_FALSE(c.Matches(folder, data));
    c.Size().SetMin(0);
    data.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    // The hidden bit fails the default fsUnset state for hidden.
    EXPECT_FALSE(c.Matches(folder, data));
}

} // namespace
