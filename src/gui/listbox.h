#pragma once

#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include <functional>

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

// Adds rows to a list a slice at a time, each slice a few milliseconds of the interface thread's
// time, so that a folder of a hundred thousand saves or subfolders never holds up a frame. The
// list lays its rows out in batches as well: laying out every row at once, as Qt does by default,
// would pause the window for as long again.
class RowFeed final : public QObject
{
    Q_OBJECT

public:
    // Makes the row of this number, not yet in any list.
    using MakeRow = std::function<QListWidgetItem *(qsizetype row)>;

    explicit RowFeed(QListWidget *list);

    // Appends `rows` rows made by `make`, beginning in the next turn of the event loop; a feed
    // under way is dropped.
    void feed(qsizetype rows, MakeRow make);
    // Drops the feed under way, if any: the rows added stay.
    void stop();
    bool isFeeding() const { return m_timer.isActive(); }

private:
    void feedSlice();

    QListWidget *m_list;
    MakeRow m_make;
    qsizetype m_next = 0;
    qsizetype m_rows = 0;
    QTimer m_timer;
};
