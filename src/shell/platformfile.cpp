/*
 * Turns file-system failures into Japanese reasons for the user, and opens save files in a way
 * that tells those failures apart, with one branch for Windows and one for POSIX systems chosen at
 * compile time. Both branches map the system's error code to a fixed Japanese phrase and append
 * the system's own text through withDetail, so each message carries both. openExistingForUpdate
 * opens the file with the platform's own call and checks that it is a regular disk file. Only then
 * does it hand the descriptor to the QFile, which owns it from there on. syncToDisk and
 * failureReason then work through that QFile's native descriptor.
 */
#include "platformfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PlatformFile {

namespace {

// Joins a reason and the system's text as reason（text）, with full-width brackets. An empty system
// text, such as FormatMessageW gives when it finds no message, leaves the reason alone.
QString withDetail(const QString &reason, const QString &systemText)
{
    if (systemText.isEmpty())
        return reason;
    return QStringLiteral("%1（%2）").arg(reason, systemText);
}

// Groups error numbers by what the user is told: EACCES and EPERM both read as access refused, and
// ENOENT and ENOTDIR as file not found. Any number not listed falls to the generic system-error
// phrase.
QString japaneseReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが許可されていません");
    case EROFS:
        return QStringLiteral("読み取り専用の場所にあります");
    // EDQUOT and ETXTBSY are not defined on every platform, so they join their groups only where
    // the headers provide them.
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("ディスクの空き容量が足りません");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("ファイルが見つかりません");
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

} // namespace

// strerror gives its text in the C library's locale, which is read back as local 8-bit. For
// example, ENOSPC yields the full-disk phrase followed by the bracketed system text.
QString reasonForSystemError(int error)
{
    return withDetail(japaneseReason(error), QString::fromLocal8Bit(std::strerror(error)));
}

#ifdef Q_OS_WIN

namespace {

// The system's own text for a Windows error code, in the user's language.
QString windowsErrorText(DWORD error)
{
    wchar_t *text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its pointer
    // through the address passed, hence the cast of &text. Language 0 lets the system pick the
    // language, and trimmed() drops any trailing line break.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString message = QString::fromWCharArray(text, int(length)).trimmed();
    LocalFree(text);
    return message;
}

// The path matters only for ERROR_ACCESS_DENIED, which comes back both for a read-only file and
// for a refused permission, so the file's attributes decide which phrase is shown. If the
// attributes cannot be read, the plain access-refused phrase is used.
QString reasonForWindowsError(DWORD error, const QString &path)
{
    QString reason;
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        reason = QStringLiteral("ほかのプログラムが使用しています");
        break;
    case ERROR_ACCESS_DENIED: {
        const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
        reason = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)
                     ? QStringLiteral("読み取り専用に設定されています")
                     : QStringLiteral("アクセスが許可されていません");
        break;
    }
    case ERROR_WRITE_PROTECT:
        reason = QStringLiteral("書き込みが禁止されています");
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        reason = QStringLiteral("ディスクの空き容量が足りません");
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        reason = QStringLiteral("パス名が長すぎます");
        break;
    // Device-level failures, such as a drive that is not ready or a CRC error, share the
    // read/write-failure phrase that EIO gets on POSIX.
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_GEN_FAILURE:
    case ERROR_CRC:
        reason = QStringLiteral("装置との読み書きに失敗しました");
        break;
    default:
        reason = QStringLiteral("システムエラーが発生しました");
        break;
    }
    return withDetail(reason, windowsErrorText(error));
}

// Paths longer than MAX_PATH reach the file system only in the \\?\ form.
QString longPathForm(const QString &nativePath)
{
    // A path shorter than MAX_PATH needs no prefix, and one already starting with two backslashes
    // is passed unchanged. For example, a 300-character C:\... path becomes \\?\C:\....
    if (nativePath.size() < MAX_PATH || nativePath.startsWith(QLatin1String("\\\\")))
        return nativePath;
    return QStringLiteral("\\\\?\\") + nativePath;
}

} // namespace

OpenOutcome openExistingForUpdate(QFile &file, const QString &path, QString *reason)
{
    const QFileInfo info(path);
    // QFileInfo sorts out missing paths and directories before any handle is made. Those come back
    // as Missing or NotRegular, and *reason is written only on Refused.
    if (!info.exists())
        return OpenOutcome::Missing;
    if (!info.isFile())
        return OpenOutcome::NotRegular;
    // Opened here rather than by QFile, which reports every refusal alike: the user is to learn
    // whether the file is read-only or another program holds it.
    const QString nativePath = QDir::toNativeSeparators(info.absoluteFilePath());
    // Read and write sharing let other readers and writers keep the file open alongside this
    // handle. A program holding it without such sharing makes this fail with
    // ERROR_SHARING_VIOLATION, which is reported as the in-use phrase. OPEN_EXISTING never creates
    // or truncates the file.
    const HANDLE handle = CreateFileW(
        reinterpret_cast<LPCWSTR>(longPathForm(nativePath).utf16()), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // The file can vanish between the QFileInfo check and the open, and that case is still
        // reported as Missing.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return OpenOutcome::Missing;
        *reason = reasonForWindowsError(error, nativePath);
        return OpenOutcome::Refused;
    }
    // Only a disk-type handle is a regular file. A pipe or character device opened under that name
    // is closed and reported as NotRegular.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return OpenOutcome::NotRegular;
    }
    // Once this succeeds, the C runtime descriptor owns the handle, and AutoCloseHandle then hands
    // it on to the QFile. Until that point, each failure path closes whatever is open itself.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        *reason = reasonForSystemError(errno);
        return OpenOutcome::Refused;
    }
    if (!file.open(descriptor, QIODevice::ReadWrite | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        _close(descriptor);
        *reason = failureReason(file);
        return OpenOutcome::Refused;
    }
    return OpenOutcome::Opened;
}

bool syncToDisk(QFile &file)
{
    // file.handle() is the C runtime descriptor. For a closed or invalid one, _get_osfhandle
    // yields INVALID_HANDLE_VALUE, which counts as failure and is never passed to
    // FlushFileBuffers.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
}

QString failureReason(const QFile &file)
{
    // Windows words its own messages in the user's language.
    QString reason;
    // errno is not consulted on this branch, so the phrase follows QFile's error class and
    // errorString() supplies the system's detail.
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        reason = QStringLiteral("アクセスが許可されていません");
        break;
    case QFileDevice::OpenError:
        reason = QStringLiteral("開くことができません");
        break;
    case QFileDevice::ReadError:
        reason = QStringLiteral("読み込みに失敗しました");
        break;
    case QFileDevice::WriteError:
        reason = QStringLiteral("書き込みに失敗しました");
        break;
    default:
        reason = QStringLiteral("システムエラーが発生しました");
        break;
    }
    return withDetail(reason, file.errorString());
}

bool fileNamesIgnoreCase()
{
    // Returns true on every Windows build, whatever the volume.
    return true;
}

#else

OpenOutcome openExistingForUpdate(QFile &file, const QString &path, QString *reason)
{
    // O_NONBLOCK keeps the open itself from waiting on a FIFO or a device; it is cleared again
    // once fstat has shown the file to be a regular one.
    const QByteArray nativePath = QFile::encodeName(path);
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal, and O_CLOEXEC keeps
    // the descriptor out of child processes. Without O_CREAT or O_TRUNC, only an existing file
    // opens and its length is left alone.
    const int fd = ::open(nativePath.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once, before any other call can change it.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return OpenOutcome::Missing;
        // EISDIR comes from opening a directory read-write, and ENXIO and ENODEV from special
        // files with no device behind them. All three mean the path is not a usable regular file.
        if (error == EISDIR || error == ENXIO || error == ENODEV)
            return OpenOutcome::NotRegular;
        *reason = reasonForSystemError(error);
        return OpenOutcome::Refused;
    }
    struct stat status;
    // A failed fstat is treated like a non-regular file: the descriptor is closed and no reason is
    // given.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return OpenOutcome::NotRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Unbuffered makes each QFile write go to the descriptor at once, so the bytes that syncToDisk
    // forces out are the ones written.
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason = failureReason(file);
        return OpenOutcome::Refused;
    }
    return OpenOutcome::Opened;
}

bool syncToDisk(QFile &file)
{
    return ::fsync(file.handle()) == 0;
}

QString failureReason(const QFile &file)
{
    // Callers clear errno before the operation, so a value here is what its system call set.
    if (const int error = errno; error != 0)
        return reasonForSystemError(error);
    // When errno is still 0, an error recorded by QFile gets the generic phrase with Qt's own
    // text.
    if (file.error() != QFileDevice::NoError)
        return withDetail(QStringLiteral("システムエラーが発生しました"), file.errorString());
    // With no error at all, a read returned fewer bytes than asked for, so the file is reported as
    // ending early.
    return QStringLiteral("ファイルが途中で終わっています");
}

bool fileNamesIgnoreCase()
{
    // Returns false on every POSIX build, even for a volume that ignores case.
    return false;
}

#endif

} // namespace PlatformFile
