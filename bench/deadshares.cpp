// Times the editor's start-up to its first window with ten network shares that do not answer
// mounted beside it, against the same start-up with none, alternating, in one run. Each share is
// the faulty filesystem holding every request about its root. Run it in a mount namespace of its
// own (scripts/bench does), so that nothing else on the machine sees the shares.
//
//   bench_deadshares EDITOR PAIRS SHARES
//
// Prints "dead MEDIAN_MS", "none MEDIAN_MS" and "ratio MEDIAN_OF_PAIR_RATIOS".
#include "faultfs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Whole-process wall time of one start-up, in milliseconds; negative if it failed.
double timedStart(const QString &editor)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(editor, {});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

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
    timedStart(editor); // once first, for the file cache
    for (int i = 0; i < pairs; ++i) {
        double withShares = 0;
        double without = 0;
        const auto runDead = [&] {
            if (!mountDeadShares())
                return false;
            withShares = timedStart(editor);
            shares.clear(); // answers what the editor left waiting, then unmounts
            return withShares > 0;
        };
        const auto runNone = [&] { return (without = timedStart(editor)) > 0; };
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
