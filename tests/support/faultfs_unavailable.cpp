#include "faultfs.h"

// Built where there is no libfuse3: on Linux without it, and for every other system, which has no
// FUSE at all. The filesystem cannot be mounted, and says why.

struct FaultFs::Faults
{};
struct FaultFs::Session
{};

FaultFs::FaultFs() = default;
FaultFs::~FaultFs() = default;

bool FaultFs::available(QString *whyNot)
{
    if (whyNot) {
#ifdef Q_OS_LINUX
        *whyNot = QStringLiteral("built without libfuse3 (pkg-config found no fuse3; Debian "
                                 "packages libfuse3-dev and fuse3)");
#elif defined(Q_OS_WIN)
        *whyNot = QStringLiteral("the Windows build has no FUSE: these cases run in the Linux "
                                 "build");
#else
        *whyNot = QStringLiteral("this system has no FUSE: these cases run in the Linux build");
#endif
    }
    return false;
}

bool FaultFs::mount(const QString &, QString *error)
{
    return available(error);
}

void FaultFs::unmount() {}
QString FaultFs::mountPoint() const
{
    return {};
}
QString FaultFs::backingDir() const
{
    return {};
}
void FaultFs::failWrite(int, int, Applied) {}
void FaultFs::goAwayOnceOpenedForWriting(int) {}
void FaultFs::failFsync(int, bool) {}
void FaultFs::failClose(int, bool) {}
void FaultFs::dropWrites(bool) {}
void FaultFs::onFsync(FsyncAction) {}
void FaultFs::stall(Stall, const QString &, int) {}
void FaultFs::answerLate(int) {}
void FaultFs::release() {}
void FaultFs::failHeldListings(int) {}
int FaultFs::held() const
{
    return 0;
}
void FaultFs::clear() {}
int FaultFs::requests() const
{
    return 0;
}
int FaultFs::directoryOpens() const
{
    return 0;
}
int FaultFs::writes() const
{
    return 0;
}
FaultFs::FsyncAction FaultFs::renameOver(const QString &)
{
    return {};
}
FaultFs::FsyncAction FaultFs::writeInto(const QByteArray &)
{
    return {};
}
FaultFs::FsyncAction FaultFs::truncateTo(qint64)
{
    return {};
}
