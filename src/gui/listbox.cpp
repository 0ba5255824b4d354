#include "listbox.h"

void ListBox::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (hasFocus()) {
        QListWidget::currentChanged(current, previous);
        return;
    }
    // Qt's list adds nothing to the item view's handling but the focus it announces.
    QAbstractItemView::currentChanged(current, previous);
}
