// The POSIX half of the platform file: descriptors, fcntl and flock locks, leases, and the mount
// table.
#include "platformfile.h"
#include "platformfile_p.h"

#include "filebrowsing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

namespace PlatformFile {

namespace Detail {

ErrorKind errorKind(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return ErrorKind::Denied;
    case EROFS:
        return ErrorKind::ReadOnlyPlace;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return ErrorKind::DiskFull;
    case ENOENT:
    case ENOTDIR:
        return ErrorKind::Missing;
    case EAGAIN:
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return ErrorKind::InUse;
    case EIO:
    case ENXIO:
    case ENODEV:
        return ErrorKind::DeviceFailed;
    case ENAMETOOLONG:
        return ErrorKind::NameTooLong;
    default:
        return ErrorKind::Other;
    }
}

QString reasonBeyondError(int, const QString &)
{
    return {}; // the error code says it all
}

} // namespace Detail

using namespace Detail;

namespace {

// The file that `path` names, relative to the directory `dirfd`; with AT_EMPTY_PATH and an empty
// path, the open file `dirfd`.
std::optional<FileIdentity> identityAt(int dirfd, const char *path, int flags)
{
#if defined(Q_OS_LINUX) && defined(STATX_BTIME)
    struct statx extended;
    if (::statx(dirfd, path, flags, STATX_INO | STATX_BTIME, &extended) == 0) {
        const qint64 birth
            = (extended.stx_mask & STATX_BTIME)
                  ? qint64(extended.stx_btime.tv_sec) * 1000000000 + extended.stx_btime.tv_nsec
                  : 0;
        return FileIdentity{(quint64(extended.stx_dev_major) << 32) | extended.stx_dev_minor,
                            quint64(extended.stx_ino), birth};
    }
    if (errno != ENOSYS)
        return std::nullopt;
#endif
    struct stat status;
    if (::fstatat(dirfd, path, &status, flags) != 0)
        return std::nullopt;
#if defined(Q_OS_LINUX)
    // The same numbers as statx gives, so that identities from either compare alike.
    return FileIdentity{(quint64(major(status.st_dev)) << 32) | minor(status.st_dev),
                        quint64(status.st_ino)};
#else
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
#endif
}

std::optional<FileIdentity> identityOfFd(int fd)
{
    return identityAt(fd, "", AT_EMPTY_PATH);
}

#ifdef F_SETLEASE
// Linux tells the holder of a lease that another program opens the file with a signal: SIGIO,
// which would end this program, unless F_SETSIG names another. SIGURG is ignored unless a program
// asks for it, and this one never does; the save asks F_GETLEASE instead. Where something has
// taken SIGURG after all, no lease is asked for.
bool quietLeaseSignal(int fd)
{
    struct sigaction action = {};
    if (::sigaction(SIGURG, nullptr, &action) != 0
        || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN))
        return false;
    return ::fcntl(fd, F_SETSIG, SIGURG) == 0;
}
#endif

// Whether another program has the file open for writing. Linux grants a read lease only while no
// one has, so the question is asked before this program opens the file for writing itself; the
// lease goes again at once. Where leases are not to be had (a file of another user, a file system
// without them) the answer is no.
bool openForWritingElsewhere(const QByteArray &nativePath)
{
#ifdef F_SETLEASE
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool inUse = false;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && quietLeaseSignal(fd)) {
        if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
        else
            inUse = errno == EAGAIN;
    }
    ::close(fd);
    return inUse;
#else
    Q_UNUSED(nativePath);
    return false;
#endif
}

} // namespace

std::optional<FileIdentity> identityOfPath(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    return identityAt(AT_FDCWD, QFile::encodeName(path).constData(), 0);
}

namespace Detail {

SaveHandle::Opened openSaveFile(const QString &path, NativeFile *file, int *error)
{
    const QByteArray nativePath = QFile::encodeName(path);
    if (openForWritingElsewhere(nativePath)) {
        *error = EBUSY;
        return SaveHandle::Opened::InUse;
    }
    // O_NONBLOCK keeps the open itself from waiting on a FIFO or a device; it is cleared again
    // once fstat has shown the file to be a regular one.
    const int fd = ::open(nativePath.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return sortOpenError(*error);
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        // The file is there, but its medium failed: that says nothing of what the file is.
        *error = errno;
        ::close(fd);
        return SaveHandle::Opened::Refused;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return SaveHandle::Opened::NotRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *file = fd;
    return SaveHandle::Opened::Yes;
}

NativeFile openToRead(const QString &path, int *error)
{
    // O_NONBLOCK: a FIFO put in the file's place, or a lease that another program holds, is
    // not waited on.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        *error = errno;
    return fd < 0 ? NoFile : fd;
}

NativeFile createNewFile(const QString &path, int *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        *error = errno;
    return fd < 0 ? NoFile : fd;
}

bool identityAndSize(NativeFile file, FileIdentity *identity, qint64 *size, int *error)
{
    struct stat status;
    const auto found = identityOfFd(file);
    if (!found || ::fstat(file, &status) != 0) {
        *error = errno;
        return false;
    }
    *identity = *found;
    *size = S_ISREG(status.st_mode) ? qint64(status.st_size) : 0;
    return true;
}

qint64 readOnce(NativeFile file, qint64 offset, char *data, qint64 length, int *error)
{
    for (;;) {
        const ssize_t got = ::pread(file, data, size_t(length), off_t(offset));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            *error = errno;
            return -1;
        }
    }
}

qint64 writeOnce(NativeFile file, qint64 offset, const char *data, qint64 length, int *error)
{
    for (;;) {
        const ssize_t put = ::pwrite(file, data, size_t(length), off_t(offset));
        if (put > 0)
            return put;
        if (put < 0 && errno == EINTR)
            continue;
        *error = put < 0 ? errno : EIO;
        return -1;
    }
}

bool syncFile(NativeFile file, int *error)
{
    if (::fsync(file) == 0)
        return true;
    *error = errno;
    return false;
}

bool closeFile(NativeFile file, int *error)
{
    if (::close(file) == 0)
        return true;
    *error = errno;
    return false;
}

void removeFile(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

bool isNotRegularError(int error)
{
    return error == EISDIR || error == ENXIO || error == ENODEV;
}

} // namespace Detail

bool SaveHandle::tryToHoldOthersBack()
{
#ifdef F_SETLEASE
    // A write lease: until this handle closes the file (or the system's lease-break time,
    // /proc/sys/fs/lease-break-time, has passed), every other open of the file and every
    // truncation of it waits. Linux grants it only while no one else has the file open, and
    // only for the user's own files.
    return quietLeaseSignal(m_file) && ::fcntl(m_file, F_SETLEASE, F_WRLCK) == 0;
#else
    return false;
#endif
}

bool SaveHandle::anotherProgramWaitsToWrite() const
{
#ifdef F_SETLEASE
    // A lease being broken for a reader becomes a read lease; for a writer, none. One broken
    // longer than the lease-break time is gone.
    return m_leased && m_file >= 0 && ::fcntl(m_file, F_GETLEASE) == F_UNLCK;
#else
    return false;
#endif
}

bool SaveHandle::takeLock()
{
#ifdef F_OFD_SETLK
    // An open-file-description lock conflicts with every other one and with a record lock of
    // any process; the system lets it go when the file is closed.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A file system without locks (some network shares) leaves the file unlocked; the checks of
    // its contents still keep a save from writing over what another program wrote.
    if (::fcntl(m_file, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
        return fail(EAGAIN);
#endif
    // On Linux and the BSDs, flock() locks are a family of their own that fcntl locks do not see,
    // so a program holding either kind must find the file taken. (NFS emulates flock() with fcntl
    // locks; there both of these locks have this open file as their owner and do not conflict.)
    if (::flock(m_file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return fail(EAGAIN);
    return true;
}

bool SaveHandle::size(qint64 *size)
{
    struct stat status;
    if (::fstat(m_file, &status) != 0)
        return fail(errno);
    *size = status.st_size;
    return true;
}

bool SaveHandle::readFromDiskAt(qint64 offset, char *data, qint64 length)
{
#ifdef POSIX_FADV_DONTNEED
    // After the sync every cached page of the file is clean, and the system drops it on this
    // advice, so the read below has to fetch the bytes from the medium. (Pages that another
    // program keeps mapped or locked stay; on tmpfs the cache is the only copy there is.)
    ::posix_fadvise(m_file, 0, 0, POSIX_FADV_DONTNEED);
#endif
    // Elsewhere (macOS) the read comes from the system's cache.
    return SaveHandle::readAt(offset, data, length);
}

std::optional<FileIdentity> SaveHandle::identity() const
{
    if (m_file < 0)
        return std::nullopt;
    return identityOfFd(m_file);
}

bool fileNamesIgnoreCase()
{
    return false;
}

bool directoryReadsWaitForEachOther()
{
    return false;
}

bool isSystemFile(const QString &)
{
    return false;
}

QStringList volumeRoots()
{
    // Reading the table asks no filesystem anything; a share that does not answer is listed.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return FileBrowsing::mountPointsOf(table.readAll());
}

bool currentDirectoryIsRemoved()
{
    // A removed directory lives on while a process is in it, with no link to it left.
    struct stat status;
    return ::stat(".", &status) == 0 && status.st_nlink == 0;
}

bool mayWrite(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0 || errno != EACCES;
}

bool makeFolders(const QString &folder, int *error)
{
    const QString clean = QDir::cleanPath(folder);
    for (qsizetype end = clean.indexOf(u'/', 1);; end = clean.indexOf(u'/', end + 1)) {
        const QByteArray part = QFile::encodeName(end < 0 ? clean : clean.left(end));
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) {
            *error = errno;
            return false;
        }
        if (end < 0)
            break;
    }
    struct stat made;
    if (::stat(QFile::encodeName(clean).constData(), &made) != 0 || !S_ISDIR(made.st_mode)) {
        *error = ENOTDIR; // a file has the folder's name
        return false;
    }
    return true;
}

bool renameWithoutReplacing(const QString &from, const QString &to, int *error)
{
    // A link fails where the name is taken; the old name then goes.
    const QByteArray source = QFile::encodeName(from);
    if (::link(source.constData(), QFile::encodeName(to).constData()) != 0
        || ::unlink(source.constData()) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

RedirectedFolders redirectedFolders()
{
    return {};
}

DirectoryRead readDirectory(const QString &directory, QList<DirectoryItem> *items, int *error,
                            const std::function<void()> &answered)
{
    const int fd
        = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd == -1 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        *error = errno;
        if (fd != -1)
            ::close(fd);
        return isMissingError(*error)                ? DirectoryRead::Missing
               : *error == EACCES || *error == EPERM ? DirectoryRead::Refused
                                                     : DirectoryRead::Failed;
    }
    answered();
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        answered();
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        DirectoryItem item{QFile::decodeName(raw)};
        if (QFile::encodeName(item.name) != raw)
            continue;
        item.hidden = raw.startsWith('.');
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status;
            if (::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0) {
                item.isDirectory = S_ISDIR(status.st_mode);
                item.isFile = S_ISREG(status.st_mode);
            }
            answered();
        } else {
            item.isDirectory = entry->d_type == DT_DIR;
            item.isFile = entry->d_type == DT_REG;
        }
        items->append(item);
        errno = 0;
    }
    *error = errno; // a read that failed part of the way
    ::closedir(dir);
    return *error ? DirectoryRead::Failed : DirectoryRead::Done;
}

QStringList entryNames(const QString &directory)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        const QString name = QFile::decodeName(raw);
        if (raw != "." && raw != ".." && QFile::encodeName(name) == raw)
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace PlatformFile
