// Times a step into a folder as the file selection window takes it, from asking for the listing
// until the lists' lines and saves are ready, in folders of 10 and of 2 000 saves: under Wine
// through the program's folder lister (the folder lister, which must be in its place below this
// program), against the same step with the folder read in the process, which the program does only
// where its lister is missing. That side runs in a copy of this program in a folder without the
// lister, which takes each step when asked. The two take turns, the order alternating, so that a
// machine that slows down weighs on both alike. Prints the first step, which starts the lister, and
// for each folder "saves N", the median of each side's steps and the median of the pairs' ratios:
//
//   bench_folderstep [RUNS]          (41 pairs unless told)
#include "filebrowsing.h"
#include "platformfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One step into the folder, in ms; negative when it did not list every save.
double timedStep(const QString &folder, int saves)
{
    QElapsedTimer clock;
    clock.start();
    const FileBrowsing::Listing listing = FileBrowsing::listDirectory(folder);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return listing.saves.size() == saves ? ms : -1;
}

// The copy's side: a line "SAVES FOLDER" asks for a step, answered with its time.
int serveSteps()
{
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        const QString request = QString::fromUtf8(line).trimmed();
        const qsizetype blank = request.indexOf(u' ');
        std::printf("%f\n", timedStep(request.mid(blank + 1), request.left(blank).toInt()));
        std::fflush(stdout);
    }
    return 0;
}

// A folder of `saves` saves and two folders, as a game's save folder is.
bool makeFolder(const QString &path, int saves)
{
    if (!QDir().mkpath(path + QStringLiteral("/SYSTEM")) || !QDir().mkpath(path + "/BACKUP"))
        return false;
    for (int i = 0; i < saves; ++i) {
        QFile save(path + QStringLiteral("/GAME%1.SAV").arg(i, 4, 10, QLatin1Char('0')));
        if (!save.open(QIODevice::WriteOnly) || save.write("x") != 1)
            return false;
    }
    return true;
}

int fail(const QString &why)
{
    QTextStream(stderr) << "bench_folderstep: " << why << '\n';
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QLatin1String("--steps-in-process"))
        return serveSteps();
    const int runs = arguments.size() > 1 ? qMax(1, arguments[1].toInt()) : 41;
    const bool underWine = PlatformFile::directoryReadsWaitForEachOther();
    const QString lister = QCoreApplication::applicationDirPath() + u'/'
                           + QLatin1String(PlatformFile::ListerProgram);
    if (underWine && !QFile::exists(lister))
        return fail(QStringLiteral("the folder lister is not beside this program: ") + lister);

    QTemporaryDir root;
    const QString copy
        = root.filePath(QStringLiteral("in-process/")
                        + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!QDir().mkpath(QFileInfo(copy).path())
        || !QFile::copy(QCoreApplication::applicationFilePath(), copy))
        return fail(QStringLiteral("cannot copy the program to ") + copy);
    QProcess inProcess;
    inProcess.start(copy, {QStringLiteral("--steps-in-process")});
    if (!inProcess.waitForStarted())
        return fail(QStringLiteral("cannot start ") + copy);
    const auto stepInProcess = [&inProcess](const QString &folder, int saves) {
        inProcess.write(QStringLiteral("%1 %2\n").arg(saves).arg(folder).toUtf8());
        while (!inProcess.canReadLine() && inProcess.waitForReadyRead(60000)) {
        }
        return inProcess.readLine().trimmed().toDouble();
    };

    QTextStream out(stdout);
    if (!underWine)
        out << "# not under Wine: both sides read in their own process\n";
    bool first = true;
    for (const int saves : {10, 2000}) {
        const QString folder = QDir::toNativeSeparators(root.filePath(QString::number(saves)));
        if (!makeFolder(folder, saves))
            return fail(QStringLiteral("cannot make ") + folder);
        if (first)
            out << "first-step " << timedStep(folder, saves) << '\n';
        first = false;
        // Once each before timing, for the system's caches.
        if (timedStep(folder, saves) < 0 || stepInProcess(folder, saves) < 0)
            return fail(QStringLiteral("the saves of %1 were not all listed").arg(folder));

        std::vector<double> listerSteps, inProcessSteps, ratios;
        for (int run = 0; run < runs; ++run) {
            double listerMs, inProcessMs;
            if (run % 2 == 0) {
                listerMs = timedStep(folder, saves);
                inProcessMs = stepInProcess(folder, saves);
            } else {
                inProcessMs = stepInProcess(folder, saves);
                listerMs = timedStep(folder, saves);
            }
            if (listerMs <= 0 || inProcessMs <= 0)
                return fail(QStringLiteral("a step into %1 failed").arg(folder));
            listerSteps.push_back(listerMs);
            inProcessSteps.push_back(inProcessMs);
            ratios.push_back(listerMs / inProcessMs);
        }
        out << "saves " << saves << " lister " << median(listerSteps) << " in-process "
            << median(inProcessSteps) << " ratio " << median(ratios) << '\n';
    }
    inProcess.closeWriteChannel();
    inProcess.waitForFinished();
    return 0;
}
