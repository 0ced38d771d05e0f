// The list's order of a large export, taken through short cuts, is the order of one comparison of two items.
#include "ListBox.h"
#include "kAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

TEST(ResourceOrder, SortingGivesTheOrderOfTheComparisonWhateverTheNames)
{
    // Same starts in different cases, units between the cases' letters ("[" after "Z", before "a"), letters
    // beyond ASCII, surrogates, short names, the same name in two folders, and other extensions.
    const QString names[] = { "abcd.snr", "ABCD.snr", "abcE.snr", "Abcd.sns", "ab.snr", "a.snr", "abc[.snr",
        "abcZ.snr", "abc_.snr", "\u00E9abc.snr", "\u00C9abc.snr", "e\u0301abc.snr", "\U0001F496ab.snr",
        "a\u00DFcd.snr", "A\u1E9Ecd.snr", "abcd", "x.wav", "ABCD.SNR", "abcd.SnS", "zzzz.snr", "ZZZZ.sns",
        "\u03B1\u03B2\u03B3\u03B4.snr", "\u0391\u0392\u0393\u0394.snr", "1234.snr", "12345.snr" };
    std::vector<TListBoxItem> items;
    for (const QString &folder : { QStringLiteral("/b/"), QStringLiteral("/a/") })
        for (const QString &name : names)
            items.push_back({ folder, name, 0 });
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(items.begin(), items.end(), random);
        std::vector<TListBoxItem> expected = items, sorted = items;
        std::stable_sort(expected.begin(), expected.end(), ResourceBefore);
        SortResources(sorted);
        ASSERT_EQ(sorted.size(), expected.size());
        for (size_t i = 0; i < sorted.size(); ++i)
            ASSERT_EQ(sorted[i].Path(), expected[i].Path()) << "at " << i;
    }
}
