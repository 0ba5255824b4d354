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

#include <algorithm>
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

    std::vector<double> dead;
    std::vector<double> none;
    std::vector<double> ratios;
    const auto nothing = [] {};
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    timedStart(editor, environment, nothing); // once first, for the file cache
    for (int i = 0; i < pairs; ++i) {
        double withShares = 0;
        double without = 0;
        const auto runDead = [&] {
            if (!mountDeadShares())
                return false;
            // Once shown, the shares answer what the editor left waiting, and go.
            withShares = timedStart(editor, environment, [&shares] { shares.clear(); });
            shares.clear();
            return withShares > 0;
        };
        const auto runNone
            = [&] { return (without = timedStart(editor, environment, nothing)) > 0; };
        const bool ok = i % 2 ? runNone() && runDead() : runDead() && runNone();
        if (!ok) {
            err << "the editor did not start\n";
            return 1;
        }
        dead.push_back(withShares);
        none.push_back(without);
        ratios.push_back(withShares / without);
    }
    out << "dead " << median(dead) << "\nnone " << median(none) << "\nratio " << median(ratios)
        << '\n';
    return 0;
}
