#pragma once

// How long a test waits for what happens by itself (a window shown or made active, a list filled,
// a message box opened, a helper process done) before it calls it a failure. Each wait ends as soon
// as its condition holds, so a passing test never waits this long; the limit is generous so that
// only what never happens fails, not what a loaded machine or Wine does slowly.
inline constexpr int PatienceMs = 60000;

#include <QString>
#include <QTest>

// Waits, with the event loop running, until the condition holds, and fails once PatienceMs has
// passed without it. Qt's QTRY_ macros wait twice as long again after their limit, to say whether
// the condition came late; with this limit a failure would take three minutes instead of one.
#define TRY_VERIFY2(condition, message)                                                            \
    do {                                                                                           \
        if (!QTest::qWaitFor([&]() { return static_cast<bool>(condition); }, PatienceMs)) {        \
            QFAIL(qPrintable(QStringLiteral("'%1' did not hold within %2 ms. %3")                  \
                                 .arg(QStringLiteral(#condition))                                  \
                                 .arg(PatienceMs)                                                  \
                                 .arg(message)));                                                  \
        }                                                                                          \
    } while (false)

#define TRY_VERIFY(condition) TRY_VERIFY2(condition, QString())

// Waits as TRY_VERIFY2 does until the two are equal, then compares them as QCOMPARE does, so that
// a failure shows both.
#define TRY_COMPARE(actual, expected)                                                              \
    do {                                                                                           \
        static_cast<void>(QTest::qWaitFor([&]() { return (actual) == (expected); }, PatienceMs));  \
        QCOMPARE(actual, expected);                                                                \
    } while (false)
