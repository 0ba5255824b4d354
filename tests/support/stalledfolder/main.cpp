// Serves a folder that does not answer, for the tests of the Windows program under Wine, which
// map a drive letter to it: a Linux program built for the machine that runs Wine.
//
//   talvero_stalledfolder listing|root BACKING_DIR RELEASE_FILE
//
// Mounts BACKING_DIR through the faulty filesystem with the listing of its root held ("listing")
// or every request about its root held ("root"), prints the mount point on one line, and waits.
// Once RELEASE_FILE exists, every held request is answered and none is held any more. SIGTERM,
// SIGINT or SIGHUP answers what is held and unmounts; should the program be killed, fusermount3
// unmounts.
#include "faultfs.h"

#include <QFile>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: talvero_stalledfolder listing|root BACKING_DIR RELEASE_FILE\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4)
        return usage();
    FaultFs::Stall stall;
    if (std::strcmp(argv[1], "listing") == 0)
        stall = FaultFs::Stall::Listing;
    else if (std::strcmp(argv[1], "root") == 0)
        stall = FaultFs::Stall::Root;
    else
        return usage();
    const QString backing = QFile::decodeName(argv[2]);
    const QString releaseFile = QFile::decodeName(argv[3]);

    // Blocked here, the ending signals reach the wait below and no other thread.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    FaultFs fs;
    QString error;
    if (!fs.mount(backing, &error)) {
        std::fprintf(stderr, "talvero_stalledfolder: %s\n", qPrintable(error));
        return 1;
    }
    fs.stall(stall, QStringLiteral("."));
    std::printf("%s\n", QFile::encodeName(fs.mountPoint()).constData());
    std::fflush(stdout);

    bool released = false;
    const timespec interval{0, 50 * 1000 * 1000};
    while (sigtimedwait(&ending, nullptr, &interval) == -1) {
        if (!released && QFile::exists(releaseFile)) {
            fs.release();
            released = true;
        }
    }
    fs.unmount();
    return 0;
}
