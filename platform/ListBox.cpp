#include "ListBox.h"

#include "Application.h"

#include <QKeyEvent>
#include <QMouseEvent>

TListBox::TListBox(QWidget *parent) : QListWidget(parent)
{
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

void TListBox::click()
{
    fChanged = false;
    if (OnClick)
        Guarded([this] { OnClick(this); });
}
