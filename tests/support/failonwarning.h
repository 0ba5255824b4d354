#pragma once

#include <QRegularExpression>
#include <QTest>

// Makes any warning fail the current test; call it in every init(). A warning from the program
// or from Qt (a connection that failed, a widget used wrongly) is a fault, not noise. The
// offscreen platform's notes on what it cannot do (raise a window, grab the keyboard) are no fault
// of the program.
inline void failOnEveryWarning()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support )")));
}
