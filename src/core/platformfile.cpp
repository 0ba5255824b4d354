#include "platformfile.h"

#include "filebrowsing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

namespace PlatformFile {

namespace {

QString withDetail(const QString &reason, const QString &systemText)
{
    if (systemText.isEmpty())
        return reason;
    return QStringLiteral("%1（%2）").arg(reason, systemText);
}

QString japaneseReason(int error);

#ifdef Q_OS_WIN
bool hasAttribute(const QString &path, DWORD attribute)
{
    const DWORD attributes
        = GetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute);
}
#endif

} // namespace

QString reasonForSystemError(int error)
{
    // qt_error_string gives the C library's text on POSIX and the system's message on Windows.
    return withDetail(japaneseReason(error), qt_error_string(error).trimmed());
}

QString SaveHandle::reason() const
{
    if (m_error == 0)
        return QStringLiteral("ファイルが途中で終わっています");
#ifdef Q_OS_WIN
    // Windows refuses a file with the read-only attribute with the same code as one that the user
    // may not write; the attribute is the user's to change, so it is named.
    if (m_error == ERROR_ACCESS_DENIED && hasAttribute(m_path, FILE_ATTRIBUTE_READONLY))
        return withDetail(QStringLiteral("読み取り専用に設定されています"),
                          qt_error_string(m_error).trimmed());
#endif
    return reasonForSystemError(m_error);
}

bool SaveHandle::fail(int systemError)
{
    m_error = systemError;
    return false;
}

bool namesCurrentDirectory(const QString &path)
{
    const auto named = identityOfPath(path);
    return !path.isEmpty() && named && named == identityOfPath(QStringLiteral("."));
}

#ifdef Q_OS_WIN

namespace {

QString japaneseReason(int error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("アクセスが許可されていません");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("読み取り専用の場所にあります");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("ディスクの空き容量が足りません");
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("ファイルが見つかりません");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("ほかのプログラムが使用しています");
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_READY:
    case ERROR_GEN_FAILURE:
    case ERROR_DEV_NOT_EXIST:
        return QStringLiteral("装置との読み書きに失敗しました");
    case ERROR_FILENAME_EXCED_RANGE:
        return QStringLiteral("パス名が長すぎます");
    default:
        return QStringLiteral("システムエラーが発生しました");
    }
}

// The path as the wide-character calls take it; past MAX_PATH only with the \\?\ prefix.
std::wstring nativePath(const QString &path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.size() >= MAX_PATH - 12) {
        if (native.startsWith(QStringLiteral("\\\\")))
            native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
        else
            native = QStringLiteral("\\\\?\\") + native;
    }
    return native.toStdWString();
}

OVERLAPPED at(qint64 offset)
{
    OVERLAPPED overlapped{};
    overlapped.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    overlapped.OffsetHigh = DWORD(quint64(offset) >> 32);
    return overlapped;
}

std::optional<FileIdentity> identityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Reads with FILE_FLAG_NO_BUFFERING, which takes whole sectors into a buffer aligned to them; 4096
// bytes is a multiple of every sector size in common use.
constexpr qint64 SectorAlignment = 4096;

} // namespace

// Windows keeps no birth time that tells a file made anew from the one it replaced: within 15
// seconds of a deletion, a file made under the same name inherits the old one's creation time
// ("tunnelling"). The file index and the bytes tell them apart.
std::optional<FileIdentity> identityOfPath(const QString &path)
{
    const HANDLE handle = CreateFileW(nativePath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto identity = identityOfHandle(handle);
    CloseHandle(handle);
    return identity;
}

std::optional<FileSnapshot> snapshotOfPath(const QString &path, qint64 length, int *error)
{
    *error = 0;
    const HANDLE handle = CreateFileW(nativePath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND)
            *error = int(failure);
        return std::nullopt;
    }
    FileSnapshot snapshot;
    LARGE_INTEGER size;
    const auto identity = identityOfHandle(handle);
    bool ok = identity && GetFileSizeEx(handle, &size);
    if (ok) {
        snapshot.identity = *identity;
        snapshot.size = size.QuadPart;
        snapshot.head = QByteArray(qMin(snapshot.size, length), '\0');
        for (qint64 done = 0; ok && done < snapshot.head.size();) {
            OVERLAPPED position = at(done);
            DWORD got = 0;
            ok = ReadFile(handle, snapshot.head.data() + done, DWORD(snapshot.head.size() - done),
                          &got, &position)
                 && got > 0;
            done += got;
        }
    }
    if (!ok)
        *error = int(GetLastError());
    CloseHandle(handle);
    if (!ok)
        return std::nullopt;
    return snapshot;
}

SaveHandle::~SaveHandle()
{
    if (m_handle)
        CloseHandle(m_handle);
}

SaveHandle::Opened SaveHandle::open(const QString &path)
{
    m_path = path;
    const QFileInfo info(path);
    if (!info.exists())
        return Opened::Missing;
    if (!info.isFile())
        return Opened::NotRegular;
    // Others may read the file while it is open, but not write it.
    const HANDLE handle
        = CreateFileW(nativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        fail(int(error));
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return Opened::Missing;
        return isInUseError(int(error)) ? Opened::InUse : Opened::Refused;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return Opened::NotRegular;
    }
    m_handle = handle;
    if (!takeLock()) {
        CloseHandle(m_handle);
        m_handle = nullptr;
        return isInUseError(m_error) ? Opened::InUse : Opened::Refused;
    }
    m_leased = holdOthersBack();
    return Opened::Yes;
}

bool SaveHandle::holdOthersBack()
{
    return false; // the share mode keeps every other writer out already
}

bool SaveHandle::anotherProgramWaitsToWrite() const
{
    return false;
}

bool SaveHandle::takeLock()
{
    OVERLAPPED whole = at(0);
    if (LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole))
        return true;
    const DWORD error = GetLastError();
    // A file system without byte-range locks leaves only the share mode, which keeps writers out.
    return error != ERROR_LOCK_VIOLATION || fail(int(error));
}

bool SaveHandle::releaseLock()
{
    OVERLAPPED whole = at(0);
    return UnlockFileEx(m_handle, 0, MAXDWORD, MAXDWORD, &whole);
}

bool SaveHandle::size(qint64 *size)
{
    LARGE_INTEGER length;
    if (!GetFileSizeEx(m_handle, &length))
        return fail(int(GetLastError()));
    *size = length.QuadPart;
    return true;
}

bool SaveHandle::readAt(qint64 offset, char *data, qint64 length)
{
    for (qint64 done = 0; done < length;) {
        OVERLAPPED position = at(offset + done);
        DWORD got = 0;
        const DWORD wanted = DWORD(qMin<qint64>(length - done, 1 << 30));
        if (!ReadFile(m_handle, data + done, wanted, &got, &position)) {
            const DWORD error = GetLastError();
            return fail(error == ERROR_HANDLE_EOF ? 0 : int(error));
        }
        if (got == 0)
            return fail(0);
        done += got;
    }
    return true;
}

bool SaveHandle::writeAt(qint64 offset, const char *data, qint64 length, qint64 *written)
{
    *written = 0;
    while (*written < length) {
        OVERLAPPED position = at(offset + *written);
        DWORD put = 0;
        const DWORD wanted = DWORD(qMin<qint64>(length - *written, 1 << 30));
        if (!WriteFile(m_handle, data + *written, wanted, &put, &position))
            return fail(int(GetLastError()));
        *written += put;
    }
    return true;
}

bool SaveHandle::sync()
{
    return FlushFileBuffers(m_handle) || fail(int(GetLastError()));
}

bool SaveHandle::readFromDiskAt(qint64 offset, char *data, qint64 length)
{
    // Windows lets no other handle read a range that this one has locked, not even a handle of
    // the same program; so the lock is let go for the read. The share mode still keeps every
    // other writer out, as it does for as long as this handle is open.
    releaseLock();
    const HANDLE direct
        = CreateFileW(nativePath(m_path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    bool ok = false;
    if (direct == INVALID_HANDLE_VALUE) {
        fail(int(GetLastError()));
    } else {
        const qint64 start = offset - offset % SectorAlignment;
        const qint64 end
            = ((offset + length + SectorAlignment - 1) / SectorAlignment) * SectorAlignment;
        // VirtualAlloc gives memory aligned to a page, which is a multiple of a sector.
        char *buffer = static_cast<char *>(
            VirtualAlloc(nullptr, SIZE_T(end - start), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!buffer) {
            fail(int(GetLastError()));
        } else {
            OVERLAPPED position = at(start);
            DWORD got = 0;
            if (!ReadFile(direct, buffer, DWORD(end - start), &got, &position))
                fail(int(GetLastError()));
            else if (qint64(got) < offset - start + length)
                fail(0);
            else
                ok = true;
            if (ok)
                memcpy(data, buffer + (offset - start), size_t(length));
            VirtualFree(buffer, 0, MEM_RELEASE);
        }
        CloseHandle(direct);
    }
    takeLock();
    return ok;
}

bool SaveHandle::close()
{
    const HANDLE handle = m_handle;
    m_handle = nullptr;
    return CloseHandle(handle) || fail(int(GetLastError()));
}

std::optional<FileIdentity> SaveHandle::identity() const
{
    return m_handle ? identityOfHandle(m_handle) : std::nullopt;
}

bool isInUseError(int error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool fileNamesIgnoreCase()
{
    return true;
}

bool isSystemFile(const QString &path)
{
    return hasAttribute(path, FILE_ATTRIBUTE_SYSTEM);
}

QStringList volumeRoots()
{
    // Neither call opens the drive: a network drive that is gone or an empty optical drive is
    // listed at once all the same.
    QStringList roots;
    const DWORD letters = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(letters & (1u << letter)))
            continue;
        const QString root = QStringLiteral("%1:/").arg(QChar(u'A' + letter));
        const std::wstring native = QDir::toNativeSeparators(root).toStdWString();
        if (GetDriveTypeW(native.c_str()) != DRIVE_NO_ROOT_DIR)
            roots.append(root);
    }
    return roots;
}

bool currentDirectoryIsRemoved()
{
    return false;
}

std::optional<QSet<QString>> exactNamesIn(const QString &directory)
{
    const QDir dir(directory);
    if (!dir.exists())
        return std::nullopt;
    const QStringList names
        = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
}

#else

namespace {

QString japaneseReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが許可されていません");
    case EROFS:
        return QStringLiteral("読み取り専用の場所にあります");
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("ディスクの空き容量が足りません");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("ファイルが見つかりません");
    case EAGAIN:
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return QStringLiteral("ほかのプログラムが使用しています");
    case EIO:
    case ENXIO:
    case ENODEV:
        return QStringLiteral("装置との読み書きに失敗しました");
    case ENAMETOOLONG:
        return QStringLiteral("パス名が長すぎます");
    default:
        return QStringLiteral("システムエラーが発生しました");
    }
}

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

std::optional<FileSnapshot> snapshotOfPath(const QString &path, qint64 length, int *error)
{
    *error = 0;
    // O_NONBLOCK: a FIFO put in the file's place, or a lease that another program holds, is
    // not waited on.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            *error = errno;
        return std::nullopt;
    }
    FileSnapshot snapshot;
    struct stat status;
    const auto identity = identityOfFd(fd);
    bool ok = identity && ::fstat(fd, &status) == 0;
    if (ok) {
        snapshot.identity = *identity;
        snapshot.size = S_ISREG(status.st_mode) ? qint64(status.st_size) : 0;
        snapshot.head = QByteArray(qMin(snapshot.size, length), '\0');
        for (qint64 done = 0; ok && done < snapshot.head.size();) {
            const ssize_t got = ::pread(fd, snapshot.head.data() + done,
                                        size_t(snapshot.head.size() - done), off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            ok = got > 0;
            done += qMax<ssize_t>(got, 0);
        }
    }
    if (!ok)
        *error = errno;
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return snapshot;
}

SaveHandle::~SaveHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

SaveHandle::Opened SaveHandle::open(const QString &path)
{
    m_path = path;
    const QByteArray nativePath = QFile::encodeName(path);
    if (openForWritingElsewhere(nativePath)) {
        fail(EBUSY);
        return Opened::InUse;
    }
    // O_NONBLOCK keeps the open itself from waiting on a FIFO or a device; it is cleared again
    // once fstat has shown the file to be a regular one.
    const int fd = ::open(nativePath.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        fail(error);
        if (error == ENOENT || error == ENOTDIR)
            return Opened::Missing;
        if (error == EISDIR || error == ENXIO || error == ENODEV)
            return Opened::NotRegular;
        return isInUseError(error) ? Opened::InUse : Opened::Refused;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Opened::NotRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    if (!takeLock()) {
        ::close(m_fd);
        m_fd = -1;
        return Opened::InUse;
    }
    m_leased = holdOthersBack();
    return Opened::Yes;
}

bool SaveHandle::holdOthersBack()
{
#ifdef F_SETLEASE
    // A write lease: until this handle closes the file (or the system's lease-break time,
    // /proc/sys/fs/lease-break-time, has passed), every other open of the file and every
    // truncation of it waits. Linux grants it only while no one else has the file open, and
    // only for the user's own files.
    return quietLeaseSignal(m_fd) && ::fcntl(m_fd, F_SETLEASE, F_WRLCK) == 0;
#else
    return false;
#endif
}

bool SaveHandle::anotherProgramWaitsToWrite() const
{
#ifdef F_SETLEASE
    // A lease being broken for a reader becomes a read lease; for a writer, none. One broken
    // longer than the lease-break time is gone.
    return m_leased && m_fd >= 0 && ::fcntl(m_fd, F_GETLEASE) == F_UNLCK;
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
    if (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
        return fail(EAGAIN);
#endif
    // On Linux and the BSDs, flock() locks are a family of their own that fcntl locks do not see,
    // so a program holding either kind must find the file taken. (NFS emulates flock() with fcntl
    // locks; there both of these locks have this open file as their owner and do not conflict.)
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return fail(EAGAIN);
    return true;
}

bool SaveHandle::size(qint64 *size)
{
    struct stat status;
    if (::fstat(m_fd, &status) != 0)
        return fail(errno);
    *size = status.st_size;
    return true;
}

bool SaveHandle::readAt(qint64 offset, char *data, qint64 length)
{
    for (qint64 done = 0; done < length;) {
        const ssize_t got = ::pread(m_fd, data + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(errno);
        if (got == 0)
            return fail(0);
        done += got;
    }
    return true;
}

bool SaveHandle::writeAt(qint64 offset, const char *data, qint64 length, qint64 *written)
{
    *written = 0;
    while (*written < length) {
        const ssize_t put
            = ::pwrite(m_fd, data + *written, size_t(length - *written), off_t(offset + *written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return fail(put < 0 ? errno : EIO);
        *written += put;
    }
    return true;
}

bool SaveHandle::sync()
{
    return ::fsync(m_fd) == 0 || fail(errno);
}

bool SaveHandle::readFromDiskAt(qint64 offset, char *data, qint64 length)
{
#ifdef POSIX_FADV_DONTNEED
    // After the sync every cached page of the file is clean, and the system drops it on this
    // advice, so the read below has to fetch the bytes from the medium. (Pages that another
    // program keeps mapped or locked stay; on tmpfs the cache is the only copy there is.)
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_DONTNEED);
#endif
    // Elsewhere (macOS) the read comes from the system's cache.
    return SaveHandle::readAt(offset, data, length);
}

bool SaveHandle::close()
{
    const int fd = m_fd;
    m_fd = -1;
    m_leased = false;
    return ::close(fd) == 0 || fail(errno);
}

std::optional<FileIdentity> SaveHandle::identity() const
{
    if (m_fd < 0)
        return std::nullopt;
    return identityOfFd(m_fd);
}

bool isInUseError(int error)
{
    return error == EAGAIN || error == EBUSY
#ifdef ETXTBSY
           || error == ETXTBSY
#endif
        ;
}

bool fileNamesIgnoreCase()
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

std::optional<QSet<QString>> exactNamesIn(const QString &directory)
{
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return std::nullopt;
    QSet<QString> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) == raw)
            names.insert(name);
    }
    ::closedir(dir);
    return names;
}

#endif

} // namespace PlatformFile
