// Times the editor's start-up to its first window with ten network shares that do not answer
// mounted beside it, against the same start-up with none, alternating, in one run. Each share is
// the faulty filesystem holding every request about its root. Run it in a mount namespace of its
// own (scripts/bench does), so that nothing else on the machine sees the shares. Each start-up is
// timed until the editor says that its window is exposed.
//
//   bench_deadshares EDITOR PAIRS SHARES
//
// Prints "dead MEDIAN_MS", "none MEDIAN_MS" and "ratio MEDIAN_OF_PAIR_RATIOS".
#include "faultfs.h"
#include "timedstart.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <memory>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (argc != 4) {
        err << "usage: bench_deadshares EDITOR PAIRS SHARES\n";
        return 2;
    }
    const QString editor = QString::fromLocal8Bit(argv[1]);
    const int pairs = QByteArray(argv[2]).toInt();
    const int shareCount = QByteArray(argv[3]).toInt();
    QString whyNot;
    if (!FaultFs::available(&whyNot)) {
        err << "no FUSE filesystem can be mounted here: " << whyNot << '\n';
        return 1;
    }
    QTemporaryDir backing;
    std::vector<std::unique_ptr<FaultFs>> shares;
    const auto mountDeadShares = [&] {
        for (int i = 0; i < shareCount; ++i) {
            auto share = std::make_unique<FaultFs>();
            QString error;
            if (!share->mount(backing.path(), &error)) {
                err << "cannot mount: " << error << '\n';
                return false;
            }
            share->stall(FaultFs::Stall::Root);
            shares.push_back(std::move(share));
        }
        return true;
    };

    const auto nothing = [] {};
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    timedStart(editor, environment, nothing); // once first, for the file cache
    const auto withDeadShares = [&] {
        if (!mountDeadShares())
            return -1.0;
        // Once shown, the shares answer what the editor left waiting, and go.
        const double elapsed = timedStart(editor, environment, [&shares] { shares.clear(); });
        shares.clear();
        return elapsed;
    };
    if (!comparePairs(
            out, pairs, withDeadShares, [&] { return timedStart(editor, environment, nothing); },
            "none")) {
        err << "the editor did not start\n";
        return 1;
    }
    return 0;
}
