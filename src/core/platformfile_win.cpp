// The Windows half of the platform file: handles, share modes, byte-range locks, drive letters and
// known folders.
#include "platformfile.h"
#include "platformfile_p.h"

#include "filebrowsing.h"
#include "listerformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>

#include <cwchar>
#include <knownfolders.h>
#include <memory>
#include <mutex>
#include <optional>
#include <shlobj.h>
#include <string>
#include <vector>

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

ErrorKind errorKind(int error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return ErrorKind::Denied;
    case ERROR_WRITE_PROTECT:
        return ErrorKind::ReadOnlyPlace;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ErrorKind::DiskFull;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ErrorKind::Missing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return ErrorKind::InUse;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_READY:
    case ERROR_GEN_FAILURE:
    case ERROR_DEV_NOT_EXIST:
        return ErrorKind::DeviceFailed;
    case ERROR_FILENAME_EXCED_RANGE:
        return ErrorKind::NameTooLong;
    default:
        return ErrorKind::Other;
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

namespace Detail {

SaveHandle::Opened openSaveFile(const QString &path, NativeFile *file, int *error)
{
    // Asked of the system itself, so that a medium that fails is not taken for a missing file.
    const DWORD attributes = GetFileAttributesW(nativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = int(GetLastError());
        return sortOpenError(*error);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return SaveHandle::Opened::NotRegular;
    // Others may read the file while it is open, but not write it.
    const HANDLE handle
        = CreateFileW(nativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = int(GetLastError());
        return sortOpenError(*error);
    }
    if (const DWORD type = GetFileType(handle); type != FILE_TYPE_DISK) {
        const DWORD failure = type == FILE_TYPE_UNKNOWN ? GetLastError() : NO_ERROR;
        CloseHandle(handle);
        if (failure == NO_ERROR)
            return SaveHandle::Opened::NotRegular;
        *error = int(failure); // the medium failed
        return SaveHandle::Opened::Refused;
    }
    *file = handle;
    return SaveHandle::Opened::Yes;
}

NativeFile openToRead(const QString &path, int *error)
{
    const HANDLE handle = CreateFileW(nativePath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = int(GetLastError());
        return NoFile;
    }
    return handle;
}

NativeFile createNewFile(const QString &path, int *error)
{
    const HANDLE handle = CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = int(GetLastError());
        return NoFile;
    }
    return handle;
}

bool identityAndSize(NativeFile file, FileIdentity *identity, qint64 *size, int *error)
{
    LARGE_INTEGER length;
    const auto found = identityOfHandle(file);
    if (!found || !GetFileSizeEx(file, &length)) {
        *error = int(GetLastError());
        return false;
    }
    *identity = *found;
    *size = length.QuadPart;
    return true;
}

qint64 readOnce(NativeFile file, qint64 offset, char *data, qint64 length, int *error)
{
    OVERLAPPED position = at(offset);
    DWORD got = 0;
    if (ReadFile(file, data, DWORD(qMin<qint64>(length, 1 << 30)), &got, &position))
        return got;
    const DWORD failure = GetLastError();
    if (failure == ERROR_HANDLE_EOF)
        return 0;
    *error = int(failure);
    return -1;
}

qint64 writeOnce(NativeFile file, qint64 offset, const char *data, qint64 length, int *error)
{
    OVERLAPPED position = at(offset);
    DWORD put = 0;
    const bool wrote = WriteFile(file, data, DWORD(qMin<qint64>(length, 1 << 30)), &put, &position);
    if (wrote && put > 0)
        return put;
    *error = wrote ? ERROR_WRITE_FAULT : int(GetLastError());
    return -1;
}

bool syncFile(NativeFile file, int *error)
{
    if (FlushFileBuffers(file))
        return true;
    *error = int(GetLastError());
    return false;
}

bool closeFile(NativeFile file, int *error)
{
    if (CloseHandle(file))
        return true;
    *error = int(GetLastError());
    return false;
}

void removeFile(const QString &path)
{
    DeleteFileW(nativePath(path).c_str());
}

bool isNotRegularError(int)
{
    return false; // a directory is told by its attributes before the open
}

} // namespace Detail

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
    if (LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole))
        return true;
    const DWORD error = GetLastError();
    // A file system without byte-range locks leaves only the share mode, which keeps writers out.
    return error != ERROR_LOCK_VIOLATION || fail(int(error));
}

bool SaveHandle::releaseLock()
{
    OVERLAPPED whole = at(0);
    return UnlockFileEx(m_file, 0, MAXDWORD, MAXDWORD, &whole);
}

bool SaveHandle::size(qint64 *size)
{
    LARGE_INTEGER length;
    if (!GetFileSizeEx(m_file, &length))
        return fail(int(GetLastError()));
    *size = length.QuadPart;
    return true;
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

std::optional<FileIdentity> SaveHandle::identity() const
{
    return m_file ? identityOfHandle(m_file) : std::nullopt;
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

bool mayWrite(const QString &path)
{
    const HANDLE handle = CreateFileW(nativePath(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() != ERROR_ACCESS_DENIED; // in use, say, is no refusal
    CloseHandle(handle);
    return true;
}

bool makeFolders(const QString &folder, int *error)
{
    const int made = SHCreateDirectoryExW(nullptr, nativePath(folder).c_str(), nullptr);
    if (made == ERROR_SUCCESS || made == ERROR_ALREADY_EXISTS)
        return true;
    *error = made;
    return false;
}

bool renameWithoutReplacing(const QString &from, const QString &to, int *error)
{
    if (MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    *error = int(GetLastError());
    return false;
}

bool Detail::writeWhole(void *handle, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.constData() + done, DWORD(bytes.size() - done), &written,
                       nullptr))
            return false;
        done += qsizetype(written);
    }
    return true;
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

// A folder lister that runs (ListerProgram, below the program's folder), and this program's ends of
// its input and output. Let go, it ends once it has answered what it was asked, as its input ends.
struct Lister
{
    HANDLE process = nullptr;
    HANDLE requests = nullptr;
    HANDLE answers = nullptr;

    Lister() = default;
    Q_DISABLE_COPY_MOVE(Lister)
    ~Lister()
    {
        for (HANDLE handle : {requests, answers, process}) {
            if (handle)
                CloseHandle(handle);
        }
    }
};

// The listers that wait for a folder to list. A listing takes one, or starts one when every lister
// is busy (one may hang on a medium for good), and gives it back when it has its answer.
class ListerPool
{
public:
    ListerPool();

    // None when the lister cannot be started at all.
    std::unique_ptr<Lister> take();
    void giveBack(std::unique_ptr<Lister> lister);

private:
    std::unique_ptr<Lister> start() const;

    // More run only while listings run side by side; these wait for the next ones.
    static constexpr std::size_t MostIdle = 3;

    HANDLE m_job = nullptr; // every lister is in it; the system ends them when this program ends
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Lister>> m_idle;
};

ListerPool::ListerPool()
{
    // Closed when this program ends, however it ends, the job ends every lister in it, also one
    // that hangs on a medium and would never read that its input ended.
    m_job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (m_job
        && !SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits,
                                    sizeof limits)) {
        CloseHandle(m_job);
        m_job = nullptr;
    }
}

std::unique_ptr<Lister> ListerPool::take()
{
    {
        std::lock_guard lock(m_mutex);
        while (!m_idle.empty()) {
            std::unique_ptr<Lister> lister = std::move(m_idle.back());
            m_idle.pop_back();
            if (WaitForSingleObject(lister->process, 0) == WAIT_TIMEOUT)
                return lister;
            // It ended while it waited (ended from outside): another takes its place.
        }
    }
    return start(); // outside the lock: other listings need not wait for a process to start
}

void ListerPool::giveBack(std::unique_ptr<Lister> lister)
{
    std::lock_guard lock(m_mutex);
    if (m_idle.size() < MostIdle)
        m_idle.push_back(std::move(lister));
}

// This process's environment with `folder` first on the PATH, as a block for CreateProcessW.
std::wstring environmentWithPathFirst(const QString &folder)
{
    const std::wstring first = QDir::toNativeSeparators(folder).toStdWString();
    std::wstring block;
    bool hadPath = false;
    wchar_t *const strings = GetEnvironmentStringsW();
    for (const wchar_t *entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
        if (_wcsnicmp(entry, L"PATH=", 5) == 0) {
            block += L"PATH=" + first + L';' + (entry + 5);
            hadPath = true;
        } else {
            block += entry;
        }
        block += L'\0';
    }
    if (strings)
        FreeEnvironmentStringsW(strings);
    if (!hadPath)
        block += L"PATH=" + first + L'\0';
    block += L'\0';
    return block;
}

// Starts the program suspended, with `input` and `output` as its standard input and output, and
// hands it these two handles alone (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), however many others of
// this process are inheritable meanwhile. It runs in its own folder: the folder this process is in
// stays free to be removed, and a lister that hangs keeps no folder of the user's in use. The
// lister's folder lies below this program's, which holds the DLLs they share: that folder comes
// first on its PATH, where Windows looks for DLLs after the lister's own folder and the system's.
std::optional<PROCESS_INFORMATION> startWithOnly(const QString &program, HANDLE input,
                                                 HANDLE output)
{
    HANDLE inherited[] = {input, output};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return std::nullopt;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.lpAttributeList = attributes;
    const QString native = QDir::toNativeSeparators(program);
    std::wstring commandLine = QStringLiteral("\"%1\"").arg(native).toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(QFileInfo(program).path()).toStdWString();
    std::wstring environment = environmentWithPathFirst(programFolder());
    PROCESS_INFORMATION process{};
    const bool started
        = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                    sizeof inherited, nullptr, nullptr)
          && CreateProcessW(native.toStdWString().c_str(), commandLine.data(), nullptr, nullptr,
                            TRUE,
                            CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT
                                | CREATE_UNICODE_ENVIRONMENT,
                            environment.data(), folder.c_str(), &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(attributes);
    if (!started)
        return std::nullopt;
    return process;
}

std::unique_ptr<Lister> ListerPool::start() const
{
    const QString program = programFolder() + u'/' + QLatin1String(ListerProgram);
    if (!QFileInfo::exists(program))
        return nullptr;
    // The pipes are made uninheritable and only the lister's own ends then made inheritable, to be
    // handed to it alone: a lister that another listing starts meanwhile inherits none of them, so
    // that the output of each lister ends exactly when that lister does.
    auto lister = std::make_unique<Lister>();
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    if (!CreatePipe(&input, &lister->requests, nullptr, 0))
        return nullptr;
    if (!CreatePipe(&lister->answers, &output, nullptr, 0)) {
        CloseHandle(input);
        return nullptr;
    }
    std::optional<PROCESS_INFORMATION> process;
    if (SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)
        && SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        process = startWithOnly(program, input, output);
    CloseHandle(input);
    CloseHandle(output);
    if (!process)
        return nullptr;
    // In the job before it runs, so that it never outlives this program.
    if (m_job)
        AssignProcessToJobObject(m_job, process->hProcess);
    ResumeThread(process->hThread);
    CloseHandle(process->hThread);
    lister->process = process->hProcess;
    return lister;
}

ListerPool &listers()
{
    // Never taken down: a listing may still wait on a medium while the program ends.
    static ListerPool *const pool = new ListerPool;
    return *pool;
}

// Asks the lister for the folder and reads its answer; none when it ends, or says what a lister
// never says, before it has said how the read ended.
std::optional<DirectoryRead> listIn(const Lister &lister, const QString &directory,
                                    QList<DirectoryItem> *items, int *error,
                                    const std::function<void()> &answered)
{
    if (!Detail::writeWhole(lister.requests, ListerFormat::encodeRequest(directory)))
        return std::nullopt;
    ListerFormat::Decoder decoder;
    char chunk[16384];
    for (;;) {
        DWORD received = 0;
        if (!ReadFile(lister.answers, chunk, sizeof chunk, &received, nullptr) || received == 0)
            return std::nullopt;
        const QList<ListerFormat::Record> records = decoder.take({chunk, qsizetype(received)});
        for (qsizetype at = 0; at < records.size(); ++at) {
            const ListerFormat::Record &record = records[at];
            switch (record.kind) {
            case ListerFormat::Kind::Beat:
                answered();
                break;
            case ListerFormat::Kind::Item:
                answered();
                items->append(record.item);
                break;
            case ListerFormat::Kind::End:
                // Nothing may follow until the next request.
                if (at + 1 < records.size() || decoder.midRecord())
                    return std::nullopt;
                *error = record.error;
                return record.read;
            case ListerFormat::Kind::Request:
                return std::nullopt;
            }
        }
        if (decoder.failed())
            return std::nullopt;
    }
}

// Reads the directory through a folder lister; none when no lister can be started at all.
std::optional<DirectoryRead> readDirectoryInLister(const QString &directory,
                                                   QList<DirectoryItem> *items, int *error,
                                                   const std::function<void()> &answered)
{
    if (directory.size() > ListerFormat::MaxTextUnits) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return DirectoryRead::Failed;
    }
    std::unique_ptr<Lister> lister = listers().take();
    if (!lister)
        return std::nullopt;
    if (const auto read = listIn(*lister, directory, items, error, answered)) {
        listers().giveBack(std::move(lister));
        return read;
    }
    // It was ended (by the user, or by the system), or it failed, in the middle of the listing. The
    // folder is not read again here: in this process a read that hangs would keep every other
    // waiting, and the folder that a lister hung on is the one most likely to hang.
    TerminateProcess(lister->process, 1);
    items->clear();
    *error = 0;
    return DirectoryRead::NotAnswering;
}

} // namespace

DirectoryRead readDirectory(const QString &directory, QList<DirectoryItem> *items, int *error,
                            const std::function<void()> &answered)
{
    // Where the reads of a process wait for each other, each is made by a lister, in a process of
    // its own: one that hangs on a medium then keeps no other waiting. This process reads no
    // directory at all meanwhile, so that it can always start a lister (Wine starts a process only
    // once no directory read of the starting one is under way). Only where the lister cannot be
    // started at all (its file is missing) does this process read, as other systems do.
    if (directoryReadsWaitForEachOther()) {
        QList<DirectoryItem> read;
        if (const auto outcome = readDirectoryInLister(directory, &read, error, answered)) {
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
