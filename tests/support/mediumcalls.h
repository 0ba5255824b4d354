#pragma once

#include "mediumcall.h"
#include "patience.h"

#include <QCoreApplication>
#include <QTest>

// Waits until no more calls to a medium are under way than `callsBefore` (counted before the test
// acted): each has ended and its answer has been handed over to the window, or dropped. An answer
// may start another call, which is waited for too.
inline bool waitForCallsToEnd(int callsBefore)
{
    return QTest::qWaitFor(
        [callsBefore] {
            QCoreApplication::processEvents(); // the answers handed over meanwhile
            return MediumCall::callsUnderWay() <= callsBefore;
        },
        PatienceMs);
}
