// The Windows half of the platform file: handles, share modes, byte-range locks, drive letters and
// known folders.
#include "platformfile.h"
#include "platformfile_p.h"

#include "filebrowsing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>

#include <knownfolders.h>
#include <optional>
#include <shlobj.h>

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

// The known folder's path with '/', as the system gives it without looking whether it exists;
// empty when the system has no such folder.
QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return folder;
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
    m_leased = tryToHoldOthersBack();
    return Opened::Yes;
}

bool SaveHandle::tryToHoldOthersBack()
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

bool directoryReadsWaitForEachOther()
{
    // Wine's ntdll, which alone exports its version, holds one lock while it reads a directory.
    static const bool underWine
        = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return underWine;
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

RedirectedFolders redirectedFolders()
{
    RedirectedFolders found;
    for (const KNOWNFOLDERID &id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86,
                                    FOLDERID_ProgramData, FOLDERID_Windows}) {
        const QString folder = knownFolder(id);
        if (!folder.isEmpty())
            found.folders.append(folder);
    }
    found.localAppData = knownFolder(FOLDERID_LocalAppData);
    return found;
}

DirectoryRead Detail::readDirectoryHere(const QString &directory, QList<DirectoryItem> *items,
                                        int *error, const std::function<void()> &answered)
{
    std::wstring pattern = nativePath(directory);
    if (!pattern.ends_with(L'\\'))
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search
        = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        *error = int(GetLastError());
        // A drive's root has no "." entry: an empty one finds nothing at all.
        if (*error == ERROR_FILE_NOT_FOUND && hasAttribute(directory, FILE_ATTRIBUTE_DIRECTORY)) {
            *error = 0;
            return DirectoryRead::Done;
        }
        switch (*error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME:
            return DirectoryRead::Missing;
        case ERROR_ACCESS_DENIED:
            return DirectoryRead::Refused;
        default:
            return DirectoryRead::Failed;
        }
    }
    answered();
    do {
        answered();
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const DWORD attributes = found.dwFileAttributes;
        DirectoryItem item{name};
        item.isDirectory = attributes & FILE_ATTRIBUTE_DIRECTORY;
        item.isFile = !item.isDirectory && !(attributes & FILE_ATTRIBUTE_DEVICE);
        item.hidden = attributes & FILE_ATTRIBUTE_HIDDEN;
        item.system = attributes & FILE_ATTRIBUTE_SYSTEM;
        items->append(item);
    } while (FindNextFileW(search, &found));
    *error = int(GetLastError());
    FindClose(search);
    if (*error == ERROR_NO_MORE_FILES)
        *error = 0;
    return *error ? DirectoryRead::Failed : DirectoryRead::Done;
}

namespace {

// The folder of this program, asked of the system: a listing may still run while the application
// object goes at the end.
QString programFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return QFileInfo(QDir::fromNativeSeparators(QString::fromStdWString(path))).path();
}

// The command line that passes the folder as one argument: a backslash before the closing quote
// is doubled, so that "C:\" stays "C:\".
std::wstring helperCommandLine(const QString &helper, const QString &directory)
{
    QString folder = QDir::toNativeSeparators(directory);
    if (folder.endsWith(u'\\'))
        folder += u'\\';
    return (QStringLiteral("\"%1\" \"%2\"").arg(QDir::toNativeSeparators(helper), folder))
        .toStdWString();
}

// Reads the directory through talvero-list-folder, beside the program, in a process of its own;
// none when the helper cannot be started or ends before it has said how the read ended.
std::optional<DirectoryRead> readDirectoryInHelper(const QString &directory,
                                                   QList<DirectoryItem> *items, int *error,
                                                   const std::function<void()> &answered)
{
    const QString folder = programFolder();
    const QString helper = folder + QStringLiteral("/talvero-list-folder.exe");
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!QFileInfo::exists(helper) || !CreatePipe(&readEnd, &writeEnd, &inherited, 0))
        return std::nullopt;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring commandLine = helperCommandLine(helper, directory);
    const std::wstring program = QDir::toNativeSeparators(helper).toStdWString();
    // It runs in its own folder: the folder this process is in stays free to be removed, and a
    // helper that hangs keeps no folder of the user's in use.
    const std::wstring helperFolder = QDir::toNativeSeparators(folder).toStdWString();
    PROCESS_INFORMATION process{};
    const bool started
        = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW, nullptr, helperFolder.c_str(), &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return std::nullopt;
    }
    CloseHandle(process.hThread);

    std::optional<DirectoryRead> read;
    QByteArray pending;
    char chunk[4096];
    DWORD received = 0;
    while (!read && ReadFile(readEnd, chunk, sizeof chunk, &received, nullptr) && received > 0) {
        pending.append(chunk, qsizetype(received));
        for (qsizetype end = pending.indexOf('\n'); !read && end >= 0;
             end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            answered();
            if (line.startsWith("end ")) {
                const QList<QByteArray> outcome = line.split(' ');
                *error = outcome.value(2).toInt();
                read = DirectoryRead(outcome.value(1).toInt());
            } else if (line.size() >= 3 && line[0] != '-') {
                DirectoryItem item{QString::fromUtf8(line.mid(3))};
                item.isDirectory = line[0] == 'd';
                item.isFile = line[0] == 'f';
                item.hidden = line[1] == 'h';
                item.system = line[2] == 's';
                items->append(item);
            }
        }
    }
    CloseHandle(readEnd);
    if (read) // it has said its last: let it end, so that it holds nothing the caller removes next
        WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    return read;
}

} // namespace

DirectoryRead readDirectory(const QString &directory, QList<DirectoryItem> *items, int *error,
                            const std::function<void()> &answered)
{
    // Where the reads of a process wait for each other, each is made in a process of its own: one
    // that hangs on a medium then keeps no other waiting. This process reads no directory at all
    // meanwhile, so that it can always start the next one (Wine starts a process only once no
    // directory read of the starting one is under way).
    if (directoryReadsWaitForEachOther()) {
        QList<DirectoryItem> read;
        if (const auto outcome = readDirectoryInHelper(directory, &read, error, answered)) {
            *items = read;
            return *outcome;
        }
    }
    return Detail::readDirectoryHere(directory, items, error, answered);
}

QStringList entryNames(const QString &directory)
{
    // The system's listing tells each name's kind with the name: nothing is looked at on its own.
    QList<DirectoryItem> items;
    int error = 0;
    readDirectory(directory, &items, &error, [] {});
    QStringList names;
    for (const DirectoryItem &item : std::as_const(items))
        names.append(item.name);
    return names;
}

} // namespace PlatformFile
