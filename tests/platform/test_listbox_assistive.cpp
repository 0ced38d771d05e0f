#include "ListBox.h"

#include <QAccessible>
#include <QApplication>
#include <gtest/gtest.h>

// A row selected or unselected through the list's accessible table is the user's doing: the list reports
// it as a click on that row, after the request. The program's own changes stay silent.
TEST(ListBoxAssistive, RowsSelectedThroughAccessibilityCountAsClicksTheProgramsChangesDoNot)
{
    TListBox list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.AddItems({{QString(), QStringLiteral("a.snr")}, {QString(), QStringLiteral("b.snr")},
        {QString(), QStringLiteral("c.sns")}});
    QList<int> clicks;
    list.OnClick = [&](QObject *) { clicks << list.currentRow(); };
    QAccessibleTableInterface *table = QAccessible::queryAccessibleInterface(&list)->tableInterface();
    ASSERT_TRUE(table);

    list.SetSelected(0, true);
    list.setCurrentRow(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(clicks.isEmpty());

    const struct {
        bool Select;
        int Row;
        QList<int> Selected;
    } steps[] = {
        {true, 2, {0, 2}},
        {true, 1, {0, 1, 2}},
        {false, 0, {1, 2}},
    };
    QList<int> expectedClicks;
    for (const auto &s : steps) {
        EXPECT_TRUE(s.Select ? table->selectRow(s.Row) : table->unselectRow(s.Row));
        EXPECT_EQ(clicks, expectedClicks) << "raised inside the request";
        QCoreApplication::processEvents();
        expectedClicks << s.Row;
        EXPECT_EQ(clicks, expectedClicks);
        QList<int> selected = table->selectedRows();
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, s.Selected);
        EXPECT_EQ(list.SelectedCount(), s.Selected.size());
    }
}
