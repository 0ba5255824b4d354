#include "platformfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PlatformFile {

namespace {

QString withDetail(const QString &reason, const QString &systemText)
{
    if (systemText.isEmpty())
        return reason;
    return QStringLiteral("%1（%2）").arg(reason, systemText);
}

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

QString reasonForSystemError(int error)
{
    return withDetail(japaneseReason(error), QString::fromLocal8Bit(std::strerror(error)));
}

#ifdef Q_OS_WIN

OpenOutcome openExistingForUpdate(QFile &file, const QString &path, QString *reason)
{
    const QFileInfo info(path);
    if (!info.exists())
        return OpenOutcome::Missing;
    if (!info.isFile())
        return OpenOutcome::NotRegular;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        *reason = failureReason(file);
        return OpenOutcome::Refused;
    }
    return OpenOutcome::Opened;
}

bool syncToDisk(QFile &file)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
}

QString failureReason(const QFile &file)
{
    // Windows words its own messages in the user's language.
    QString reason;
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
    return true;
}

#else

OpenOutcome openExistingForUpdate(QFile &file, const QString &path, QString *reason)
{
    // O_NONBLOCK keeps the open itself from waiting on a FIFO or a device; it is cleared again
    // once fstat has shown the file to be a regular one.
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return OpenOutcome::Missing;
        if (error == EISDIR || error == ENXIO || error == ENODEV)
            return OpenOutcome::NotRegular;
        *reason = reasonForSystemError(error);
        return OpenOutcome::Refused;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return OpenOutcome::NotRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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
    if (file.error() != QFileDevice::NoError)
        return withDetail(QStringLiteral("システムエラーが発生しました"), file.errorString());
    return QStringLiteral("ファイルが途中で終わっています");
}

bool fileNamesIgnoreCase()
{
    return false;
}

#endif

} // namespace PlatformFile
