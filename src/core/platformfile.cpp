// The part of the platform file that both systems share; platformfile_unix.cpp and
// platformfile_win.cpp hold the rest, one system each.
#include "platformfile.h"
#include "platformfile_p.h"

#include <utility>

namespace PlatformFile {

namespace Detail {

QString withDetail(const QString &reason, const QString &systemText)
{
    if (systemText.isEmpty())
        return reason;
    return QStringLiteral("%1（%2）").arg(reason, systemText);
}

bool isMissingError(int error)
{
    return errorKind(error) == ErrorKind::Missing;
}

SaveHandle::Opened sortOpenError(int error)
{
    if (isMissingError(error))
        return SaveHandle::Opened::Missing;
    if (isNotRegularError(error))
        return SaveHandle::Opened::NotRegular;
    return isInUseError(error) ? SaveHandle::Opened::InUse : SaveHandle::Opened::Refused;
}

qint64 readUpTo(NativeFile file, qint64 offset, char *data, qint64 length, int *error)
{
    qint64 done = 0;
    while (done < length) {
        const qint64 got = readOnce(file, offset + done, data + done, length - done, error);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool writeFully(NativeFile file, qint64 offset, const char *data, qint64 length, qint64 *written,
                int *error)
{
    *written = 0;
    while (*written < length) {
        const qint64 put
            = writeOnce(file, offset + *written, data + *written, length - *written, error);
        if (put < 0)
            return false;
        *written += put;
    }
    return true;
}

} // namespace Detail

using namespace Detail;

namespace {

QString japaneseReason(int error)
{
    switch (errorKind(error)) {
    case ErrorKind::Denied:
        return QStringLiteral("アクセスが許可されていません");
    case ErrorKind::ReadOnlyPlace:
        return QStringLiteral("読み取り専用の場所にあります");
    case ErrorKind::DiskFull:
        return QStringLiteral("ディスクの空き容量が足りません");
    case ErrorKind::Missing:
        return QStringLiteral("ファイルが見つかりません");
    case ErrorKind::InUse:
        return QStringLiteral("ほかのプログラムが使用しています");
    case ErrorKind::DeviceFailed:
        return QStringLiteral("装置との読み書きに失敗しました");
    case ErrorKind::NameTooLong:
        return QStringLiteral("パス名が長すぎます");
    case ErrorKind::Other:
        break;
    }
    return QStringLiteral("システムエラーが発生しました");
}

} // namespace

std::optional<FileSnapshot> snapshotOfPath(const QString &path, qint64 length, int *error)
{
    *error = 0;
    const NativeFile file = openToRead(path, error);
    if (file == NoFile) {
        if (isMissingError(*error))
            *error = 0;
        return std::nullopt;
    }
    FileSnapshot snapshot;
    bool ok = identityAndSize(file, &snapshot.identity, &snapshot.size, error);
    if (ok) {
        snapshot.head = QByteArray(qMin(snapshot.size, length), '\0');
        const qint64 got = readUpTo(file, 0, snapshot.head.data(), snapshot.head.size(), error);
        ok = got >= 0;
        snapshot.head.truncate(qMax<qint64>(got, 0));
    }
    int closeError = 0;
    closeFile(file, &closeError); // only read from: what was read stands
    if (!ok)
        return std::nullopt;
    return snapshot;
}

bool writeNewFile(const QString &path, const QByteArray &bytes, int *error)
{
    const NativeFile file = createNewFile(path, error);
    if (file == NoFile)
        return false;
    qint64 written = 0;
    bool ok = writeFully(file, 0, bytes.constData(), bytes.size(), &written, error)
              && syncFile(file, error);
    int closeError = 0;
    if (!closeFile(file, &closeError) && ok) {
        *error = closeError;
        ok = false;
    }
    if (!ok)
        removeFile(path);
    return ok;
}

SaveHandle::~SaveHandle()
{
    int ignored = 0;
    if (m_file != NoFile)
        closeFile(m_file, &ignored);
}

// Opened, then locked against other programs, then, where the system grants it, made to hold
// back every other open until it is closed.
SaveHandle::Opened SaveHandle::open(const QString &path)
{
    m_path = path;
    m_error = 0;
    NativeFile file = NoFile;
    if (const Opened opened = openSaveFile(path, &file, &m_error); opened != Opened::Yes)
        return opened;
    m_file = file;
    if (!takeLock()) {
        int ignored = 0;
        closeFile(m_file, &ignored);
        m_file = NoFile;
        return isInUseError(m_error) ? Opened::InUse : Opened::Refused;
    }
    m_leased = tryToHoldOthersBack();
    return Opened::Yes;
}

bool SaveHandle::readAt(qint64 offset, char *data, qint64 length)
{
    const qint64 got = readUpTo(m_file, offset, data, length, &m_error);
    if (got < 0)
        return false;
    return got == length || fail(0);
}

bool SaveHandle::writeAt(qint64 offset, const char *data, qint64 length, qint64 *written)
{
    return writeFully(m_file, offset, data, length, written, &m_error);
}

bool SaveHandle::sync()
{
    return syncFile(m_file, &m_error);
}

bool SaveHandle::close()
{
    const NativeFile file = std::exchange(m_file, NoFile);
    m_leased = false;
    return closeFile(file, &m_error);
}

bool isInUseError(int error)
{
    return errorKind(error) == ErrorKind::InUse;
}

QString reasonForSystemError(int error)
{
    // qt_error_string gives the C library's text on POSIX and the system's message on Windows.
    return withDetail(japaneseReason(error), qt_error_string(error).trimmed());
}

QString reasonFor(int error, const QString &path)
{
    if (error == 0)
        return QStringLiteral("ファイルが途中で終わっています");
    if (QString beyond = reasonBeyondError(error, path); !beyond.isEmpty())
        return beyond;
    return reasonForSystemError(error);
}

QString SaveHandle::reason() const
{
    return reasonFor(m_error, m_path);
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

} // namespace PlatformFile
