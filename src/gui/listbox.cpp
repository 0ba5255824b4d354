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

namespace {

// The interface thread's time that one slice of rows may take.
constexpr qint64 SliceNs = 4'000'000;
// Rows added between two looks at the clock.
constexpr qsizetype RowsBetweenLooks = 64;

} // namespace

RowFeed::RowFeed(QListWidget *list)
    : QObject(list)
    , m_list(list)
{
    m_list->setLayoutMode(QListView::Batched);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &RowFeed::feedSlice);
}

void RowFeed::feed(qsizetype rows, MakeRow make)
{
    m_make = std::move(make);
    m_next = 0;
    m_rows = rows;
    if (rows > 0)
        m_timer.start();
    else
        stop();
}

void RowFeed::stop()
{
    m_timer.stop();
    m_make = {};
}

void RowFeed::feedSlice()
{
    QElapsedTimer slice;
    slice.start();
    while (m_next < m_rows) {
        const qsizetype end = std::min(m_rows, m_next + RowsBetweenLooks);
        for (; m_next < end; ++m_next)
            m_list->addItem(m_make(m_next));
        if (slice.nsecsElapsed() >= SliceNs)
            return;
    }
    stop();
}
