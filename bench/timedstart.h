#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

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
