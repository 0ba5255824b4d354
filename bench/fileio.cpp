// Does one load of a save, or one load and one save, and nothing else with the file, so that
// its system calls can be counted:
//
//     strace -f -y -e trace=openat,read,write,fsync,lseek,close,getpid bench_fileio save FILE
//
// A getpid call marks the start and the end of each step in the trace.
//
//     bench_fileio time FILE RUNS
//
// times RUNS saves of one edit each in each of three ways, and prints for each the median wall
// time of the whole save, of its sync and of the rest:
//     now      the save as it is: it holds a lease on the file (Linux, own files), checks the
//              length and the bytes before each block, reads the written bytes back from the
//              disk after the sync, and after the close compares what the path leads to with
//              what it wrote; also the median time of the checks before the blocks
//     nolease  the same save, refused the lease, as on another user's file
//     cache    the same save reading the written bytes back through the system's cache
// and, after each save, the median time of the after-close comparison (reading what the path
// leads to) against the check of the path's identity alone that it replaced:
//     afterclose COMPARISON IDENTITY
// The ways take turns, so that a machine that slows down weighs on all alike.
#include "platformfile.h"
#include "savefile.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// A real system call every time, unlike a C library that may keep the answer.
void mark()
{
    ::syscall(SYS_getpid);
}

enum Way { Now, NoLease, Cache, Ways };

// The save's own file, timing its sync and the checks it makes before each block (every read and
// length asked for after the first read, which is the check, and before the sync).
class TimedFile : public PlatformFile::SaveHandle
{
public:
    explicit TimedFile(Way way)
        : m_way(way)
    {}
    qint64 syncNs = 0;
    qint64 blockChecksNs = 0;

    bool size(qint64 *size) override
    {
        return timedCheck([&] { return SaveHandle::size(size); });
    }
    bool readAt(qint64 offset, char *data, qint64 length) override
    {
        const bool read = timedCheck([&] { return SaveHandle::readAt(offset, data, length); });
        m_checked = true;
        return read;
    }
    bool sync() override
    {
        m_synced = true;
        QElapsedTimer timer;
        timer.start();
        const bool synced = SaveHandle::sync();
        syncNs += timer.nsecsElapsed();
        return synced;
    }
    bool readFromDiskAt(qint64 offset, char *data, qint64 length) override
    {
        return m_way == Cache ? SaveHandle::readAt(offset, data, length)
                              : SaveHandle::readFromDiskAt(offset, data, length);
    }

protected:
    bool tryToHoldOthersBack() override
    {
        return m_way != NoLease && SaveHandle::tryToHoldOthersBack();
    }

private:
    template<typename Call>
    bool timedCheck(Call call)
    {
        if (!m_checked || m_synced)
            return call();
        QElapsedTimer timer;
        timer.start();
        const bool ok = call();
        blockChecksNs += timer.nsecsElapsed();
        return ok;
    }

    Way m_way;
    bool m_checked = false;
    bool m_synced = false;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int timeSaves(const QString &path, int runs)
{
    EditState state;
    SaveImage image;
    std::vector<double> total[Ways], sync[Ways], rest[Ways], checks, comparison, identity;
    for (int run = 0; run < Ways * runs; ++run) {
        const Way way = Way((run + run / Ways) % Ways); // each way first in turn
        if (const FileOutcome loaded = loadSave(path, state, image); !loaded.ok()) {
            std::fprintf(stderr, "load: %s\n", qPrintable(fileMessage(path, loaded)));
            return 1;
        }
        state.StockShips[0] = (state.StockShips[0] + 1) % 100;
        TimedFile file(way);
        QElapsedTimer timer;
        timer.start();
        const FileOutcome saved = storeSave(file, path, state, image);
        const qint64 ns = timer.nsecsElapsed();
        if (!saved.ok()) {
            std::fprintf(stderr, "save: %s\n", qPrintable(fileMessage(path, saved)));
            return 1;
        }
        total[way].push_back(ns / 1e6);
        sync[way].push_back(file.syncNs / 1e6);
        rest[way].push_back((ns - file.syncNs) / 1e6);
        if (way == Now)
            checks.push_back(file.blockChecksNs / 1e6);

        // The check after the close, as it is and as it was, on the file just saved.
        int error = 0;
        timer.restart();
        const bool compared = PlatformFile::snapshotOfPath(path, 37463, &error).has_value();
        comparison.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const bool identified = PlatformFile::identityOfPath(path).has_value();
        identity.push_back(timer.nsecsElapsed() / 1e6);
        if (!compared || !identified) {
            std::fprintf(stderr, "cannot read %s again\n", qPrintable(path));
            return 1;
        }
    }
    const char *names[] = {"now", "nolease", "cache"};
    for (int way = 0; way < Ways; ++way)
        std::printf("%s %.3f %.3f %.3f\n", names[way], median(total[way]), median(sync[way]),
                    median(rest[way]));
    std::printf("checks %.3f\n", median(checks));
    std::printf("afterclose %.3f %.3f\n", median(comparison), median(identity));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "time") == 0)
        return timeSaves(QString::fromLocal8Bit(argv[2]), std::max(1, std::atoi(argv[3])));
    const bool save = argc == 3 && std::strcmp(argv[1], "save") == 0;
    if (argc != 3 || (!save && std::strcmp(argv[1], "load") != 0)) {
        std::fputs("usage: bench_fileio load|save FILE\n"
                   "       bench_fileio time FILE RUNS\n",
                   stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    EditState state;
    SaveImage image;

    mark();
    FileOutcome result = loadSave(path, state, image);
    mark();
    if (!result.ok()) {
        std::fprintf(stderr, "load: %s\n", qPrintable(fileMessage(path, result)));
        return 1;
    }
    if (!save)
        return 0;

    // One edit, as a user would make before saving.
    state.StockShips[0] = (state.StockShips[0] + 1) % 100;
    mark();
    result = storeSave(path, state, image);
    mark();
    if (!result.ok()) {
        std::fprintf(stderr, "save: %s\n", qPrintable(fileMessage(path, result)));
        return 1;
    }
    return 0;
}
