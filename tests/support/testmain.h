#pragma once

#include <QtTest/qtest.h>

// Qt Test ends with 0 when a test skipped, which CTest would count as passed. These mains run the
// tests as QTEST_MAIN and its kin do, with a second report written to a file; when nothing failed
// but something was skipped, they end with 77, which CTest counts as skipped (SKIP_RETURN_CODE).
// So a skip never shows as a pass, and a failure beside a skip still shows as a failure.
namespace TestMain {

inline constexpr int SkippedExitCode = 77;

// Runs `run` with the arguments and a report file added; `run` is Qt Test's own main.
int runReportingSkips(int argc, char *argv[], int (*run)(int, char *[]));

} // namespace TestMain

#define TALVERO_TEST_MAIN_WRAPPER(TestObject, ...)                                                 \
    static int runQtTests(int argc, char *argv[])                                                  \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        return TestMain::runReportingSkips(argc, argv, runQtTests);                                \
    }

#define TALVERO_TEST_MAIN(TestObject) TALVERO_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define TALVERO_GUILESS_TEST_MAIN(TestObject)                                                      \
    TALVERO_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define TALVERO_APPLESS_TEST_MAIN(TestObject) TALVERO_TEST_MAIN_WRAPPER(TestObject)
