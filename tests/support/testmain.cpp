#include "testmain.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <vector>

namespace TestMain {

namespace {

bool namesAReport(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-o") == 0)
            return true;
    }
    return false;
}

// Qt Test's plain-text report starts each skipped test's line with this.
bool reportsASkip(const QString &reportPath)
{
    QFile report(reportPath);
    if (!report.open(QIODevice::ReadOnly))
        return false;
    while (!report.atEnd()) {
        if (report.readLine().startsWith("SKIP   :"))
            return true;
    }
    return false;
}

} // namespace

int runReportingSkips(int argc, char *argv[], int (*run)(int, char *[]))
{
    QTemporaryFile reportFile;
    if (!reportFile.open())
        return run(argc, argv); // no place for a second report: run as Qt Test alone would
    const QString reportPath = reportFile.fileName();
    reportFile.close(); // Qt Test opens it again itself, which Windows allows only once closed

    QByteArray stdoutReport("-,txt");
    QByteArray fileReport = reportPath.toLocal8Bit() + ",txt";
    QByteArray option("-o");
    std::vector<char *> arguments(argv, argv + argc);
    // Qt Test writes to standard output only while no report is named: keep that report.
    if (!namesAReport(argc, argv))
        arguments.insert(arguments.end(), {option.data(), stdoutReport.data()});
    arguments.insert(arguments.end(), {option.data(), fileReport.data()});
    arguments.push_back(nullptr);

    const int failures = run(int(arguments.size()) - 1, arguments.data());
    if (failures == 0 && reportsASkip(reportPath))
        return SkippedExitCode;
    return failures;
}

} // namespace TestMain
