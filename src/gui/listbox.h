#pragma once

#include <QListWidget>

// A list as Qt's, but one that tells screen readers of a new current row only while it has the
// focus. Qt's list says that its new row has the focus whenever its current row changes: a folder
// list filled anew while the user is on the drive list would draw the screen reader there, and the
// user would hear the folder list instead of the drive chosen.
class ListBox : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
};
