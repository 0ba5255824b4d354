// The Windows half of the platform file: handles, share modes, byte-range locks and drive letters.
#include "platformfile.h"
#include "platformfile_p.h"

#include "filebrowsing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>

namespace PlatformFile {

namespace {

bool hasAttribute(const QString &path, DWORD attribute)
{
    const DWORD attributes
        = GetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute);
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

namespace Detail {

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

QString reasonBeyondError(int error, const QString &path)
{
    // Windows refuses a file with the read-only attribute with the same code as one that the user
    // may not write; the attribute is the user's to change, so it is named.
    if (error == ERROR_ACCESS_DENIED && hasAttribute(path, FILE_ATTRIBUTE_READONLY))
        return withDetail(QStringLiteral("読み取り専用に設定されています"),
                          qt_error_string(error).trimmed());
    return {};
}

} // namespace Detail

using namespace Detail;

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
    // Asked of the system itself, so that a medium that fails is not taken for a missing file.
    const DWORD attributes = GetFileAttributesW(nativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        fail(int(error));
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return Opened::Missing;
        return isInUseError(int(error)) ? Opened::InUse : Opened::Refused;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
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
    if (const DWORD type = GetFileType(handle); type != FILE_TYPE_DISK) {
        const DWORD error = type == FILE_TYPE_UNKNOWN ? GetLastError() : NO_ERROR;
        CloseHandle(handle);
        if (error == NO_ERROR)
            return Opened::NotRegular;
        fail(int(error)); // the medium failed
        return Opened::Refused;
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

} // namespace PlatformFile
