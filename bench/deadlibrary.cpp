// Times the editor's start-up to its first window in a home whose Steam lists a library on a disk
// that does not answer, against the same start-up with that library answering, alternating, in
// one run. The library is the faulty filesystem of the tests, holding every request about its
// root; the home also holds a Wine prefix and a Proton prefix in Steam's own library. Run it in a
// mount namespace of its own (scripts/bench does), so that nothing else on the machine sees the
// library. Each start-up is timed until the editor says that its window is exposed.
//
//   bench_deadlibrary EDITOR PAIRS
//
// Prints "dead MEDIAN_MS", "answering MEDIAN_MS" and "ratio MEDIAN_OF_PAIR_RATIOS".
#include "faultfs.h"
#include "prefixhome.h"
#include "timedstart.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace {

// A home with a Wine prefix and a Steam whose second library is `library`.
bool makeHome(const QString &home, const QString &library)
{
    const QString steam = home + QStringLiteral("/.local/share/Steam");
    const QByteArray folders = "\"libraryfolders\"\n{\n\t\"0\" { \"path\" \"" + steam.toUtf8()
                               + "\" }\n\t\"1\" { \"path\" \"" + library.toUtf8() + "\" }\n}\n";
    return makePrefix(home + QStringLiteral("/.wine"))
           && makePrefix(steam + QStringLiteral("/steamapps/compatdata/2000100/pfx"))
           && writeFile(steam + QStringLiteral("/steamapps/libraryfolders.vdf"), folders);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (argc != 3) {
        err << "usage: bench_deadlibrary EDITOR PAIRS\n";
        return 2;
    }
    const QString editor = QString::fromLocal8Bit(argv[1]);
    const int pairs = QByteArray(argv[2]).toInt();
    QString whyNot;
    if (!FaultFs::available(&whyNot)) {
        err << "no FUSE filesystem can be mounted here: " << whyNot << '\n';
        return 1;
    }
    QTemporaryDir backing;
    QTemporaryDir home;
    FaultFs library;
    QString error;
    if (!makePrefix(backing.filePath(QStringLiteral("steamapps/compatdata/2000200/pfx")))
        || !library.mount(backing.path(), &error) || !makeHome(home.path(), library.mountPoint())) {
        err << "cannot make the home: " << error << '\n';
        return 1;
    }

    const auto nothing = [] {};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("WINEPREFIX"));
    timedStart(editor, environment, nothing); // once first, for the file cache
    const auto withDeadLibrary = [&] {
        library.stall(FaultFs::Stall::Root);
        // Once shown, the library answers what the editor left waiting.
        const double elapsed = timedStart(editor, environment, [&library] { library.release(); });
        library.release();
        return elapsed;
    };
    if (!comparePairs(
            out, pairs, withDeadLibrary, [&] { return timedStart(editor, environment, nothing); },
            "answering")) {
        err << "the editor did not start\n";
        return 1;
    }
    return 0;
}
