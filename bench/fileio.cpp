// Does one load of a save, or one load and one save, and nothing else with the file, so that
// its system calls can be counted:
//
//     strace -f -y -e trace=openat,read,write,fsync,lseek,close,getpid bench_fileio save FILE
//
// A getpid call marks the start and the end of each step in the trace.
#include "savefile.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A real system call every time, unlike a C library that may keep the answer.
void mark()
{
    ::syscall(SYS_getpid);
}

} // namespace

int main(int argc, char *argv[])
{
    const bool save = argc == 3 && std::strcmp(argv[1], "save") == 0;
    if (argc != 3 || (!save && std::strcmp(argv[1], "load") != 0)) {
        std::fputs("usage: bench_fileio load|save FILE\n", stderr);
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
