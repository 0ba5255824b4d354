#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Wall time from starting the editor until it says that its first window is exposed, in
// milliseconds; negative if it failed. `whenShown` runs then. Not until the process ends: a process
// whose thread waits on a request that a filesystem has taken and not answered ends only once it
// is answered.
inline double timedStart(const QString &editor, const QProcessEnvironment &environment,
                         const std::function<void()> &whenShown)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(editor, {});
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(60000))
            return -1;
    }
    const double elapsed = clock.nsecsElapsed() / 1e6;
    if (process.readLine().trimmed() != "exposed")
        return -1;
    whenShown();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    return elapsed;
}

// Runs `dead` and `answering` in turn, `pairs` times, the first of each pair alternating so that a
// drift of the machine's load weighs on both alike. Each returns milliseconds, or a negative
// number when it failed. Prints "dead MEDIAN_MS", "ANSWERING_NAME MEDIAN_MS" and
// "ratio MEDIAN_OF_PAIR_RATIOS"; false, printing nothing, once a run fails.
inline bool comparePairs(QTextStream &out, int pairs, const std::function<double()> &dead,
                         const std::function<double()> &answering, const char *answeringName)
{
    std::vector<double> deadTimes;
    std::vector<double> answeringTimes;
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        double withDead = -1;
        double without = -1;
        if (i % 2) {
            if ((without = answering()) > 0)
                withDead = dead();
        } else if ((withDead = dead()) > 0) {
            without = answering();
        }
        if (withDead <= 0 || without <= 0)
            return false;
        deadTimes.push_back(withDead);
        answeringTimes.push_back(without);
        ratios.push_back(withDead / without);
    }
    out << "dead " << median(deadTimes) << '\n'
        << answeringName << ' ' << median(answeringTimes) << "\nratio " << median(ratios) << '\n';
    return true;
}
