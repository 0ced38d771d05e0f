#pragma once
// The list box with the platform's click event: OnClick runs after every mouse click on the list and
// after every key that moves the current item or changes the selection, also when a click leaves the
// selection as it was (Qt's selection signals alone say nothing then), and after a row is selected or
// unselected by assistive technology (a row selection, an item's Toggle). Changes made by the program
// raise nothing.
//
// Its items are files: a folder (shared by the items of one folder, so that a large export costs little
// more than its names), a name that the row shows, and a tag for the owner. Rows have one height, and
// the selection of a row and the number of selected rows are known without walking the selection, so a
// list of hundreds of thousands of items answers as fast as a short one.
#include <QListView>
#include <QString>
#include <functional>
#include <vector>

struct TListBoxItem {
    QString Folder; // ending with "/", or empty
    QString Name; // as the file-name codec gives it; shown with escaped bytes as the replacement mark
    int Tag = 0;
    QString Path() const { return Folder + Name; }
};

class TListBoxModel;

class TListBox : public QListView
{
    Q_OBJECT
public:
    explicit TListBox(QWidget *parent = nullptr);
    ~TListBox() override;

    int count() const;
    const TListBoxItem &Item(int row) const;
    // What the row shows.
    QString Text(int row) const;
    // Replaces the item; its place and its selection stay.
    void SetItem(int row, const TListBoxItem &item);
    void AddItem(const TListBoxItem &item) { AddItems({ item }); }
    void AddItems(const std::vector<TListBoxItem> &items);
    // Merges items (in their order) into the list: every item already there keeps its order, its selection
    // and whether it is the current one, and an item goes in before the first one already there that
    // comes after it. The list's top row stays in view.
    void MergeItems(std::vector<TListBoxItem> items,
        const std::function<bool(const TListBoxItem &, const TListBoxItem &)> &lessThan);
    void clear();

    bool IsSelected(int row) const
    {
        return row >= 0 && size_t(row) < fSelected.size() && fSelected[size_t(row)];
    }
    void SetSelected(int row, bool selected);
    int SelectedCount() const { return fSelectedCount; }
    int currentRow() const;
    void setCurrentRow(int row);
    QRect visualItemRect(int row) const;

    // Runs under the general error handler.
    std::function<void(QObject *sender)> OnClick;
    // A selection made by assistive technology on a row: raises OnClick as the user's click would.
    void AssistiveClick();
    // A selection change that the list itself did not make: reported as a click once the request is over.
    void AssistiveChange();
    // The list is changing its selection itself (for the mouse, the keys or the program).
    bool OwnChange() const { return fOwnChanges > 0; }

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
        const QList<int> &roles = QList<int>()) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    struct TOwnChange {
        explicit TOwnChange(TListBox *list)
            : List(list)
        {
            ++List->fOwnChanges;
        }
        ~TOwnChange() { --List->fOwnChanges; }
        TOwnChange(const TOwnChange &) = delete;
        TOwnChange &operator=(const TOwnChange &) = delete;
        TListBox *List;
    };
    void click();
    void noteSelection(const QItemSelection &selected, const QItemSelection &deselected);
    void resetSelection();
    TListBoxModel *fModel = nullptr;
    // One flag per row, kept from the selection model's own changes.
    std::vector<char> fSelected;
    int fSelectedCount = 0;
    bool fChanged = false;
    bool fPressedOnItem = false;
    int fOwnChanges = 0;
    bool fAssistivePending = false;
};
