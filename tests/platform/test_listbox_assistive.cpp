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
    list.AddItems({ { QString(), QStringLiteral("a.snr") }, { QString(), QStringLiteral("b.snr") },
        { QString(), QStringLiteral("c.sns") } });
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
        { true, 2, { 0, 2 } },
        { true, 1, { 0, 1, 2 } },
        { false, 0, { 1, 2 } },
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

// An item's own Toggle action (what a screen reader offers on a list item) goes through the same handling:
// the count the owner reads in its click handler is the list's.
TEST(ListBoxAssistive, AnItemsToggleCountsAsAClickOnIt)
{
    TListBox list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.AddItems({ { QString(), QStringLiteral("a.snr") }, { QString(), QStringLiteral("b.snr") },
        { QString(), QStringLiteral("c.sns") } });
    QList<std::pair<int, int>> clicks; // current row, selected count
    list.OnClick = [&](QObject *) { clicks << std::pair { list.currentRow(), list.SelectedCount() }; };
    QAccessibleTableInterface *table = QAccessible::queryAccessibleInterface(&list)->tableInterface();
    ASSERT_TRUE(table);
    auto toggle = [&](int row) {
        QAccessibleInterface *cell = table->cellAt(row, 0);
        ASSERT_TRUE(cell && cell->actionInterface());
        ASSERT_TRUE(
            cell->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCoreApplication::processEvents();
    };
    toggle(1);
    toggle(2);
    toggle(1);
    const QList<std::pair<int, int>> expected { { 1, 1 }, { 2, 2 }, { 1, 1 } };
    EXPECT_EQ(clicks, expected);
    EXPECT_FALSE(list.IsSelected(1));
    EXPECT_TRUE(list.IsSelected(2));
}
