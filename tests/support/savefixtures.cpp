#include "savefixtures.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QtEndian>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <csignal>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#endif

namespace Fixtures {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint32 int32At(const QByteArray &bytes, qint64 offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

void putInt32(QByteArray &bytes, qint64 offset, qint32 value)
{
    qToLittleEndian<qint32>(value, bytes.data() + offset);
}

void putInt16(QByteArray &bytes, qint64 offset, qint16 value)
{
    qToLittleEndian<qint16>(value, bytes.data() + offset);
}

bool letEveryoneIn(const QString &directory)
{
    return QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                | QFile::ReadGroup | QFile::ExeGroup
                                                | QFile::ReadOther | QFile::ExeOther);
}

bool makeReadOnly(const QString &path)
{
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

QList<qint64> differingOffsets(const QByteArray &before, const QByteArray &after)
{
    QList<qint64> offsets;
    const qint64 common = qMin(before.size(), after.size());
    for (qint64 i = 0; i < common; ++i) {
        if (before[i] != after[i])
            offsets.append(i);
    }
    for (qint64 i = common; i < qMax(before.size(), after.size()); ++i)
        offsets.append(i);
    return offsets;
}

} // namespace Fixtures

// The real and the effective user and group change, since access() checks the real ones, and the
// supplementary groups go, since root's group would still open root's files. Root stays the
// saved user, so that the process can return to it.
Fixtures::PermissionsApply::PermissionsApply()
{
#ifdef Q_OS_LINUX
    constexpr uid_t nobody = 65534;
    constexpr gid_t nogroup = 65534;
    if (::geteuid() == 0) {
        m_switched = ::setgroups(0, nullptr) == 0 && ::setresgid(nogroup, nogroup, 0) == 0
                     && ::setresuid(nobody, nobody, 0) == 0;
    }
#endif
}

Fixtures::PermissionsApply::~PermissionsApply()
{
#ifdef Q_OS_LINUX
    const gid_t rootGroup = 0;
    if (m_switched
        && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0
            || ::setgroups(1, &rootGroup) != 0))
        qFatal("cannot return to the original user");
#endif
}

QString Fixtures::readOnlyReason()
{
#ifdef Q_OS_WIN
    return QStringLiteral("読み取り専用に設定されています");
#else
    return QStringLiteral("アクセスが許可されていません");
#endif
}

#ifdef Q_OS_WIN
Fixtures::HeldWithoutSharingWrites::HeldWithoutSharingWrites(const QString &path)
{
    const HANDLE handle = CreateFileW(
        reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
        GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

Fixtures::HeldWithoutSharingWrites::~HeldWithoutSharingWrites()
{
    if (m_handle)
        CloseHandle(m_handle);
}
#else
Fixtures::HeldWithoutSharingWrites::HeldWithoutSharingWrites(const QString &) {}

Fixtures::HeldWithoutSharingWrites::~HeldWithoutSharingWrites() = default;
#endif

bool Fixtures::HeldWithoutSharingWrites::isHeld() const
{
    return m_handle != nullptr;
}

#ifdef Q_OS_LINUX
namespace {

// Takes the hold on the open file; async-signal-safe, for a child just forked.
bool hold(int fd, Fixtures::LockingProcess::Hold hold)
{
    using Hold = Fixtures::LockingProcess::Hold;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    switch (hold) {
    case Hold::OpenFileLock:
        return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    case Hold::RecordLock:
        return ::fcntl(fd, F_SETLK, &lock) == 0;
    case Hold::OpenForWriting:
        return true;
    case Hold::FlockExclusive:
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    case Hold::FlockShared:
        return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    }
    return false;
}

} // namespace
#endif

Fixtures::LockingProcess::LockingProcess(const QString &path, Hold how, bool readOnly)
{
#ifdef Q_OS_LINUX
    const QByteArray name = QFile::encodeName(path);
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) { // only async-signal-safe calls from here on
        const int fd = ::open(name.constData(), readOnly ? O_RDONLY : O_RDWR);
        const char answer = fd >= 0 && hold(fd, how) ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) == 1)
            ::pause();
        ::_exit(0);
    }
    m_pid = pid;
    ::close(ready[1]);
    char answer = 'n';
    m_locked = pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
#else
    Q_UNUSED(path);
    Q_UNUSED(how);
    Q_UNUSED(readOnly);
#endif
}

Fixtures::LockingProcess::~LockingProcess()
{
#ifdef Q_OS_LINUX
    if (m_pid > 0) {
        ::kill(pid_t(m_pid), SIGKILL);
        ::waitpid(pid_t(m_pid), nullptr, 0);
    }
#endif
}

bool Fixtures::enterDirectoryPastPathLimit(const QString &root)
{
#ifdef Q_OS_WIN
    Q_UNUSED(root);
    return false;
#else
    if (!QDir::setCurrent(root))
        return false;
    const QByteArray step(200, 'd');
    for (qsizetype length = root.size(); length < 5000; length += step.size() + 1) {
        if (::mkdir(step.constData(), 0755) != 0 || ::chdir(step.constData()) != 0)
            return false;
    }
    return true;
#endif
}

bool Fixtures::enterDirectoryWithInvalidName(const QString &root)
{
#ifdef Q_OS_WIN
    Q_UNUSED(root);
    return false;
#else
    return QDir(root).mkdir(QStringLiteral("\uFFFD")) && makeRawEntry(root, "\xff", true)
           && ::chdir(QFile::encodeName(root + QStringLiteral("/")).append("\xff").constData())
                  == 0;
#endif
}

bool Fixtures::makeFifo(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;
#else
    return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0;
#endif
}

bool Fixtures::makeRawEntry(const QString &directory, const QByteArray &name, bool asDirectory)
{
#ifdef Q_OS_WIN
    Q_UNUSED(directory);
    Q_UNUSED(name);
    Q_UNUSED(asDirectory);
    return false;
#else
    const QByteArray path = QFile::encodeName(directory) + '/' + name;
    if (asDirectory)
        return ::mkdir(path.constData(), 0755) == 0;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    return fd >= 0 && ::write(fd, "TURN_TOTAL", 10) == 10 && ::close(fd) == 0;
#endif
}

void Fixtures::removeTree(const QString &root)
{
#ifdef Q_OS_WIN
    QDir(root).removeRecursively();
#else
    // rm walks the tree relative to each directory, so that no path grows past the limit.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), root});
#endif
}
