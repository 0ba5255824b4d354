#pragma once

#include "patience.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

// The threads of this process now (Linux).
inline qsizetype threadCount()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// Waits until every call to a medium has ended and its answer has been handed over to the window
// (or dropped): each call runs on a thread of its own, which ends once it has posted its answer,
// and an answer may start another call. Nothing else tells when an answer that the window drops
// has come.
inline bool waitForCallsToEnd(qsizetype threadsBefore)
{
    return QTest::qWaitFor(
        [threadsBefore] {
            if (threadCount() > threadsBefore)
                return false;
            QCoreApplication::processEvents(); // the answers posted before the threads ended
            return threadCount() <= threadsBefore;
        },
        PatienceMs);
}
