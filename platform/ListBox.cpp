#include "ListBox.h"

#include "Application.h"
#include "Dialogs.h"
#include "FileNames.h"

#include <QAbstractListModel>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

class TListBoxModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(Items.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= Items.size())
            return QVariant();
        const TListBoxItem &item = Items[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return DisplayFileName(item.Name);
        case Qt::ToolTipRole: {
            // The whole path, which the row never shows; wrapped, as a long one would make a line wider
            // than the screen.
            const auto *view = qobject_cast<const QWidget *>(QObject::parent());
            return WrapToWidth(DisplayFileName(item.Path()), QToolTip::font(),
                ToolTipTextWidth(view ? view->screen() : QGuiApplication::primaryScreen()));
        }
        default:
            return QVariant();
        }
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    void Append(const std::vector<TListBoxItem> &items)
    {
        if (items.empty())
            return;
        const int first = int(Items.size());
        beginInsertRows(QModelIndex(), first, first + int(items.size()) - 1);
        Items.insert(Items.end(), items.begin(), items.end());
        endInsertRows();
    }
    void Set(int row, const TListBoxItem &item)
    {
        Items[size_t(row)] = item;
        const QModelIndex at = index(row);
        emit dataChanged(at, at);
    }
    void Replace(std::vector<TListBoxItem> items)
    {
        beginResetModel();
        Items = std::move(items);
        endResetModel();
    }

    std::vector<TListBoxItem> Items;
};

namespace
{

// The mouse, the keys and the program change the selection from inside the list's own handling; any
// other change comes from assistive technology (a table's row selection, an item's Toggle action, a
// selection interface), and is the user's: the list reports it as a click on that row once the request
// has returned.
class TRowSelectionModel : public QItemSelectionModel
{
public:
    TRowSelectionModel(QAbstractItemModel *model, TListBox *list)
        : QItemSelectionModel(model, list)
        , fList(list)
    {
    }

    using QItemSelectionModel::select;
    // Selecting one index comes here too.
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override
    {
        QItemSelectionModel::select(selection, command);
        if (fList->OwnChange() || !(command & (QItemSelectionModel::Select | QItemSelectionModel::Deselect))
            || selection.isEmpty())
            return;
        setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
        fList->AssistiveChange();
    }

private:
    TListBox *fList;
};

} // namespace

TListBox::TListBox(QWidget *parent)
    : QListView(parent)
    , fModel(new TListBoxModel(this))
{
    setModel(fModel);
    QItemSelectionModel *plain = selectionModel();
    setSelectionModel(new TRowSelectionModel(fModel, this));
    delete plain;
    setUniformItemSizes(true);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this](const QItemSelection &selected, const QItemSelection &deselected) {
            noteSelection(selected, deselected);
            fChanged = true;
        });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { fChanged = true; });
    connect(fModel, &QAbstractItemModel::rowsInserted, this,
        [this] { fSelected.resize(fModel->Items.size(), 0); });
}

TListBox::~TListBox()
{
    // What the view does to its selection on the way out is nobody's click.
    ++fOwnChanges;
}

int TListBox::count() const
{
    return int(fModel->Items.size());
}

const TListBoxItem &TListBox::Item(int row) const
{
    return fModel->Items.at(size_t(row));
}

QString TListBox::Text(int row) const
{
    return DisplayFileName(Item(row).Name);
}

void TListBox::SetItem(int row, const TListBoxItem &item)
{
    fModel->Set(row, item);
}

void TListBox::dataChanged(
    const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // QListView lays out every row again after any change, which a job's item-by-item updates would pay
    // for with the whole list each time. Rows share one size, taken from the last row: a change elsewhere
    // moves nothing, only its row is repainted.
    if (bottomRight.row() < count() - 1) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}

void TListBox::AddItems(const std::vector<TListBoxItem> &items)
{
    fModel->Append(items);
}

void TListBox::clear()
{
    const TOwnChange own(this);
    fModel->Replace({});
    resetSelection();
}

void TListBox::MergeItems(std::vector<TListBoxItem> items,
    const std::function<bool(const TListBoxItem &, const TListBoxItem &)> &lessThan)
{
    if (items.empty())
        return;
    const TOwnChange own(this);
    const std::vector<TListBoxItem> &old = fModel->Items;
    const int current = currentRow();
    const int top = count() ? indexAt(QPoint(0, 0)).row() : -1;

    // Where each item already there goes.
    std::vector<int> moved(old.size());
    std::vector<TListBoxItem> merged;
    merged.reserve(old.size() + items.size());
    size_t i = 0, j = 0;
    while (i < old.size() || j < items.size()) {
        if (j < items.size() && (i == old.size() || lessThan(items[j], old[i]))) {
            merged.push_back(std::move(items[j++]));
        } else {
            moved[i] = int(merged.size());
            merged.push_back(old[i++]);
        }
    }
    const std::vector<char> wasSelected = fSelected;

    // The selection model forgets everything on a reset, silently; it is given back range by range.
    fModel->Replace(std::move(merged));
    resetSelection();
    QItemSelection selection;
    for (size_t r = 0; r < wasSelected.size();) {
        if (!wasSelected[r]) {
            ++r;
            continue;
        }
        // A run of selected rows stays one range as long as nothing came in between.
        size_t end = r + 1;
        while (end < wasSelected.size() && wasSelected[end] && moved[end] == moved[end - 1] + 1)
            ++end;
        selection.select(fModel->index(moved[r]), fModel->index(moved[end - 1]));
        r = end;
    }
    if (current >= 0)
        selectionModel()->setCurrentIndex(
            fModel->index(moved[size_t(current)]), QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::Select);
    if (top >= 0)
        scrollTo(fModel->index(moved[size_t(top)]), QAbstractItemView::PositionAtTop);
}

void TListBox::SetSelected(int row, bool selected)
{
    const TOwnChange own(this);
    selectionModel()->select(
        fModel->index(row), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int TListBox::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TListBox::setCurrentRow(int row)
{
    selectionModel()->setCurrentIndex(fModel->index(row), QItemSelectionModel::NoUpdate);
}

QRect TListBox::visualItemRect(int row) const
{
    return visualRect(fModel->index(row));
}

void TListBox::noteSelection(const QItemSelection &selected, const QItemSelection &deselected)
{
    for (const QItemSelectionRange &range : deselected)
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (size_t(r) < fSelected.size() && fSelected[size_t(r)]) {
                fSelected[size_t(r)] = 0;
                --fSelectedCount;
            }
    for (const QItemSelectionRange &range : selected)
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (size_t(r) < fSelected.size() && !fSelected[size_t(r)]) {
                fSelected[size_t(r)] = 1;
                ++fSelectedCount;
            }
}

void TListBox::resetSelection()
{
    fSelected.assign(fModel->Items.size(), 0);
    fSelectedCount = 0;
}

void TListBox::mousePressEvent(QMouseEvent *event)
{
    const TOwnChange own(this);
    fChanged = false;
    fPressedOnItem = indexAt(event->position().toPoint()).isValid();
    QListView::mousePressEvent(event);
}

void TListBox::mouseMoveEvent(QMouseEvent *event)
{
    const TOwnChange own(this);
    QListView::mouseMoveEvent(event);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    const TOwnChange own(this);
    QListView::mouseDoubleClickEvent(event);
}

void TListBox::mouseReleaseEvent(QMouseEvent *event)
{
    {
        const TOwnChange own(this);
        QListView::mouseReleaseEvent(event);
    }
    if (fPressedOnItem || fChanged)
        click();
    fPressedOnItem = false;
}

void TListBox::keyPressEvent(QKeyEvent *event)
{
    fChanged = false;
    {
        const TOwnChange own(this);
        QListView::keyPressEvent(event);
    }
    if (fChanged)
        click();
}

void TListBox::AssistiveClick()
{
    click();
}

void TListBox::AssistiveChange()
{
    // One click for the whole request, which may clear the selection and then select.
    if (fAssistivePending)
        return;
    fAssistivePending = true;
    QTimer::singleShot(0, this, [this] {
        fAssistivePending = false;
        AssistiveClick();
    });
}

void TListBox::focusInEvent(QFocusEvent *event)
{
    const TOwnChange own(this);
    QListView::focusInEvent(event);
}

void TListBox::click()
{
    fChanged = false;
    if (OnClick)
        Guarded([this] { OnClick(this); });
}
