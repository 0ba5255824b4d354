// Times how long the prefix search takes to offer the 20 answering prefixes of a Steam library
// when one more prefix of that library lies on a disk that does not answer, against the same
// library with that prefix answering, alternating, in one run. The prefix's compatdata folder is a
// link onto the faulty filesystem of the tests, holding every request about its root. Run it in a
// mount namespace of its own (scripts/bench does), so that nothing else on the machine sees it.
//
//   bench_deadprefix PAIRS
//
// Prints "dead MEDIAN_MS", "answering MEDIAN_MS" and "ratio MEDIAN_OF_PAIR_RATIOS".
#include "faultfs.h"
#include "prefixhome.h"
#include "saveplaces.h"
#include "timedstart.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int AnsweringPrefixes = 20;

// A home whose Steam's own library holds the answering prefixes, each with its manifest, and a
// link for the prefix on the disk.
bool makeHome(const QString &home, const QString &deadCompatData)
{
    const QString steamApps = home + QStringLiteral("/.local/share/Steam/steamapps");
    for (int i = 0; i < AnsweringPrefixes; ++i) {
        const QString id = QString::number(2000100 + i);
        if (!makePrefix(steamApps + QStringLiteral("/compatdata/%1/pfx").arg(id))
            || !writeFile(steamApps + QStringLiteral("/appmanifest_%1.acf").arg(id),
                          "\"AppState\" { \"name\" \"Talvero " + id.toUtf8() + "\" }"))
            return false;
    }
    return QFile::link(deadCompatData, steamApps + QStringLiteral("/compatdata/2000900"));
}

// Milliseconds until the finder offers every answering prefix; negative if it never does.
double timeToAnsweringPrefixes(const QString &home)
{
    const QString inHome = QFileInfo(home).canonicalFilePath() + u'/';
    QElapsedTimer clock;
    clock.start();
    SavePlaces::PrefixFinder finder(home, {});
    finder.start();
    const auto allAnswering = [&finder, &inHome] {
        const QList<SavePlaces::Drive> drives = finder.drives();
        return std::count_if(drives.cbegin(), drives.cend(),
                             [&inHome](const auto &drive) { return drive.root.startsWith(inHome); })
               == AnsweringPrefixes;
    };
    const bool found = QTest::qWaitFor(allAnswering, 60000);
    return found ? clock.nsecsElapsed() / 1e6 : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: bench_deadprefix PAIRS\n";
        return 2;
    }
    const int pairs = QByteArray(argv[1]).toInt();
    QString whyNot;
    if (!FaultFs::available(&whyNot)) {
        err << "no FUSE filesystem can be mounted here: " << whyNot << '\n';
        return 1;
    }
    QTemporaryDir backing;
    QTemporaryDir home;
    FaultFs disk;
    QString error;
    if (!makePrefix(backing.filePath(QStringLiteral("compat/pfx")))
        || !disk.mount(backing.path(), &error)
        || !makeHome(home.path(), disk.mountPoint() + QStringLiteral("/compat"))) {
        err << "cannot make the home: " << error << '\n';
        return 1;
    }

    timeToAnsweringPrefixes(home.path()); // once first, for the file cache
    const auto withDeadPrefix = [&] {
        disk.stall(FaultFs::Stall::Root);
        const double elapsed = timeToAnsweringPrefixes(home.path());
        disk.release(); // the calls it left waiting end, before the next run
        return elapsed;
    };
    if (!comparePairs(
            out, pairs, withDeadPrefix, [&] { return timeToAnsweringPrefixes(home.path()); },
            "answering")) {
        err << "the answering prefixes were never all offered\n";
        return 1;
    }
    return 0;
}
