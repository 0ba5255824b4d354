// Does one load of a save, or one load and one save, and nothing else with the file, so that
// its system calls can be counted:
//
//     strace -f -y -e trace=openat,read,write,fsync,lseek,close,getpid bench_fileio save FILE
//
// A getpid call marks the start and the end of each step in the trace.
//
//     bench_fileio time FILE RUNS
//
// times RUNS saves of one edit each, and prints for each way of reading back the median wall
// time of the whole save, of its sync and of the rest:
//     disk   the save as it is, reading the written bytes back from the disk after the sync
//     cache  the same save reading them back through the system's cache, as it did before
// The two alternate, so that a machine that slows down weighs on both alike.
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

// The save's own file, timing its sync; with `throughCache`, its read-back reads the cache.
class TimedFile : public PlatformFile::SaveHandle
{
public:
    explicit TimedFile(bool throughCache)
        : m_throughCache(throughCache)
    {}
    qint64 syncNs = 0;

    bool sync() override
    {
        QElapsedTimer timer;
        timer.start();
        const bool synced = SaveHandle::sync();
        syncNs += timer.nsecsElapsed();
        return synced;
    }
    bool readFromDiskAt(qint64 offset, char *data, qint64 length) override
    {
        return m_throughCache ? readAt(offset, data, length)
                              : SaveHandle::readFromDiskAt(offset, data, length);
    }

private:
    bool m_throughCache;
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
    std::vector<double> total[2], sync[2], rest[2];
    for (int run = 0; run < 2 * runs; ++run) {
        const int way = (run + run / 2) % 2; // disk, cache, cache, disk, disk, cache, ...
        if (const FileResult loaded = loadSave(path, state, image); !loaded.ok()) {
            std::fprintf(stderr, "load: %s\n", qPrintable(loaded.error));
            return 1;
        }
        state.StockShips[0] = (state.StockShips[0] + 1) % 100;
        TimedFile file(way == 1);
        QElapsedTimer timer;
        timer.start();
        const FileResult saved = storeSave(file, path, state, image);
        const qint64 ns = timer.nsecsElapsed();
        if (!saved.ok()) {
            std::fprintf(stderr, "save: %s\n", qPrintable(saved.error));
            return 1;
        }
        total[way].push_back(ns / 1e6);
        sync[way].push_back(file.syncNs / 1e6);
        rest[way].push_back((ns - file.syncNs) / 1e6);
    }
    const char *names[] = {"disk", "cache"};
    for (int way = 0; way < 2; ++way)
        std::printf("%s %.3f %.3f %.3f\n", names[way], median(total[way]), median(sync[way]),
                    median(rest[way]));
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
    FileResult result = loadSave(path, state, image);
    mark();
    if (!result.ok()) {
        std::fprintf(stderr, "load: %s\n", qPrintable(result.error));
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
        std::fprintf(stderr, "save: %s\n", qPrintable(result.error));
        return 1;
    }
    return 0;
}
