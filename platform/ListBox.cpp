#include "ListBox.h"

#include "Application.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace
{

// Assistive technology selects and unselects whole rows, one index at a time, through the selection model
// (Qt's accessible list does so); the program itself and the mouse and keys never ask for that form. Such
// a change is the user's, so the list reports it as a click on that row once the request has returned.
class TRowSelectionModel : public QItemSelectionModel
{
public:
    TRowSelectionModel(QAbstractItemModel *model, TListBox *list) : QItemSelectionModel(model, list), fList(list) { }

    using QItemSelectionModel::select;
    // Selecting one index comes here too.
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override
    {
        QItemSelectionModel::select(selection, command);
        if (!command.testFlag(QItemSelectionModel::Rows)
            || !(command & (QItemSelectionModel::Select | QItemSelectionModel::Deselect)) || selection.size() != 1
            || selection.first().height() != 1)
            return;
        setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
        QTimer::singleShot(0, fList, [list = QPointer<TListBox>(fList)] {
            if (list)
                list->AssistiveClick();
        });
    }

private:
    TListBox *fList;
};

} // namespace

TListBox::TListBox(QWidget *parent) : QListWidget(parent)
{
    QItemSelectionModel *old = selectionModel();
    setSelectionModel(new TRowSelectionModel(model(), this));
    delete old;
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { fChanged = true; });
    connect(this, &QListWidget::currentRowChanged, this, [this] { fChanged = true; });
}

void TListBox::mousePressEvent(QMouseEvent *event)
{
    fChanged = false;
    fPressedOnItem = indexAt(event->position().toPoint()).isValid();
    QListWidget::mousePressEvent(event);
}

void TListBox::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    if (fPressedOnItem || fChanged)
        click();
    fPressedOnItem = false;
}

void TListBox::keyPressEvent(QKeyEvent *event)
{
    fChanged = false;
    QListWidget::keyPressEvent(event);
    if (fChanged)
        click();
}

void TListBox::AssistiveClick() { click(); }

void TListBox::click()
{
    fChanged = false;
    if (OnClick)
        Guarded([this] { OnClick(this); });
}
