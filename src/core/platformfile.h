#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

// The few file operations that differ between Windows and POSIX systems.
namespace PlatformFile {

namespace Detail {
// The system's own open file.
#ifdef Q_OS_WIN
using NativeFile = void *; // a HANDLE
inline constexpr NativeFile NoFile = nullptr;
#else
using NativeFile = int; // a file descriptor
inline constexpr NativeFile NoFile = -1;
#endif
} // namespace Detail

// Which file a path or an open file is: on POSIX the device and inode numbers, and on Linux the
// file's birth time where the filesystem records one (0 where not), since a file made anew after
// another was deleted may get its inode number; on Windows the volume serial number and the file
// index, which on NTFS carries a sequence number that changes when a file record is reused.
struct FileIdentity
{
    quint64 volume = 0;
    quint64 file = 0;
    qint64 birth = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The file the path names now, following links; none when it names nothing.
std::optional<FileIdentity> identityOfPath(const QString &path);

// What a path leads to: which file, how long it is and its first bytes.
struct FileSnapshot
{
    FileIdentity identity;
    qint64 size = 0;
    QByteArray head;
};

// Opens what the path names for reading, without waiting on anything, and reads up to `length`
// bytes from its start (fewer where it ends first, as when it is cut meanwhile). None when it names
// nothing; `error` is then 0, and otherwise the system's error code when it could not be read.
std::optional<FileSnapshot> snapshotOfPath(const QString &path, qint64 length, int *error);

// A save file, open for a load or a save. Every operation that fails keeps the system's error
// code (errno on POSIX, GetLastError() on Windows), so the reason comes back with the failure.
// While it is open the file is locked against other programs: an open-file-description lock and a
// flock() lock on Linux; on Windows other programs may read it but not write it, and it carries a
// byte-range lock.
// The operations are virtual so that tests can make one of them fail as the system would.
class SaveHandle
{
public:
    enum class Opened { Yes, Missing, NotRegular, InUse, Refused };

    SaveHandle() = default;
    virtual ~SaveHandle();
    Q_DISABLE_COPY_MOVE(SaveHandle)

    // Opens an existing regular file for reading and writing without truncating it and without
    // ever blocking (a FIFO or a device named *.sav is refused, not waited on), then locks it.
    // InUse when another program holds a lock on it or, where the system can tell (Linux for the
    // files of this user, Windows always), has it open for writing.
    virtual Opened open(const QString &path);

    virtual bool size(qint64 *size);

    // Reads exactly `length` bytes; a file that ends first is a failure with error code 0.
    virtual bool readAt(qint64 offset, char *data, qint64 length);

    // Writes all `length` bytes; *written says how many reached the file, also on a failure.
    virtual bool writeAt(qint64 offset, const char *data, qint64 length, qint64 *written);

    // Pushes the written data through to the storage medium.
    virtual bool sync();

    // Reads as readAt does, but from the medium rather than from the system's cache of the file,
    // where the system lets a program do that (see the implementation).
    virtual bool readFromDiskAt(qint64 offset, char *data, qint64 length);

    // Closes the file and gives up the lock; false when the system reports an error on closing.
    virtual bool close();

    std::optional<FileIdentity> identity() const;

    // Whether other programs that open the file now wait until it is closed (Linux: a write lease,
    // see the implementation). They wait for no longer than the system's lease-break time.
    bool holdsOthersBack() const { return m_leased; }
    // Whether another program waits to open the file for writing, or to cut it; it gets the file
    // once this handle closes it.
    bool anotherProgramWaitsToWrite() const;

    // The error code of the last failure; 0 when a read came up short.
    int error() const { return m_error; }
    // Why the last operation failed, in Japanese, with the system's own text.
    QString reason() const;

protected:
    bool fail(int systemError);

    // Asks that other programs' opens of the file wait while it is open; false where the system
    // grants no such thing (another user's file, a network filesystem, Windows, where the share
    // mode keeps writers out anyway). Tests hand the save a file whose system grants none.
    virtual bool tryToHoldOthersBack();

private:
    bool takeLock();
#ifdef Q_OS_WIN
    bool releaseLock();
#endif

    Detail::NativeFile m_file = Detail::NoFile;
    int m_error = 0;
    bool m_leased = false;
    QString m_path;
};

// The Japanese reason for a system error code, with the system's own text.
QString reasonForSystemError(int error);

// Why an operation on the file at `path` failed with the error code, in Japanese, with the
// system's own text; 0 is a read that came up short. Unlike the code alone, it names what the
// path tells, such as a read-only attribute on Windows.
QString reasonFor(int error, const QString &path);

// Whether the error code says that another program is using the file.
bool isInUseError(int error);

// Whether names on this system's file systems ignore letter case.
bool fileNamesIgnoreCase();

// Whether the file is one of the system's own: Windows marks them with the system attribute, and
// Qt lists them as ordinary files. POSIX has no such mark.
bool isSystemFile(const QString &path);

// A name in a directory, with what the directory's listing tells of it: whether it leads to a
// directory or a regular file (following a link), and the marks that keep it out of the lists.
struct DirectoryItem
{
    QString name;
    bool isDirectory = false;
    bool isFile = false;
    bool hidden = false; // POSIX: the name starts with '.'; Windows: the hidden attribute
    bool system = false; // Windows: the system attribute; POSIX has no such mark
};

// NotAnswering: under Wine, the folder lister that read the directory ended before it said how the
// read ended, as when it was killed while the medium kept it waiting (see readDirectory()).
enum class DirectoryRead { Done, Missing, Refused, Failed, NotAnswering };

// Reads the directory's names in one pass: one open, then the names in the batches the system
// gives; only a link, or a name whose kind the listing does not tell, is looked at on its own.
// Only names that text holds exactly are given: on POSIX a name that is not valid in the file-name
// encoding comes out with U+FFFD in it and would name another file. `answered` is called after the
// open and after each name, as the medium answers. On failure *error holds the system's code.
DirectoryRead readDirectory(const QString &directory, QList<DirectoryItem> *items, int *error,
                            const std::function<void()> &answered);

// The names in the directory, none of them looked at on its own, so that a link onto a medium
// that does not answer holds up nothing here; only names that text holds exactly. Empty when the
// directory cannot be read.
QStringList entryNames(const QString &directory);

// Whether the system reads one directory at a time in a process, so that a directory read that
// waits on a medium keeps every other read of the process waiting behind it: Wine does (one lock
// around every directory read of a process); Windows and POSIX systems do not.
bool directoryReadsWaitForEachOther();

// The program that lists folders for the Windows program where directory reads wait for each
// other, from the program's folder: in a folder of helpers below it, so that the program is the
// only one a player finds to start at the top of its folder.
inline constexpr char ListerProgram[] = TALVERO_HELPER_FOLDER "/talvero-list-folder.exe";

// The roots of the volumes the system knows, found without asking any medium: on Windows the
// drive letters ("C:/") that have a root, by their type alone; on Linux the mount points of the
// mount table, without the system's own filesystems and without "/". Elsewhere none.
QStringList volumeRoots();

// The folders below which Windows redirects the writes of an old program that runs without
// administrator rights (Program Files, Program Files (x86), ProgramData and Windows), and the
// user's local application data folder, whose VirtualStore holds what was redirected, as the
// system's known-folder calls give them; a folder the system does not give is left out. None on
// other systems, which redirect nothing.
struct RedirectedFolders
{
    QStringList folders;
    QString localAppData;
};
RedirectedFolders redirectedFolders();

// Whether this user may open the existing file for writing, asked of the system by opening it so
// (and closing it at once, writing nothing): on Windows the access lists say so as much as the
// read-only attribute does.
bool mayWrite(const QString &path);

// Makes the folder and every missing folder above it; false with *error the system's code.
bool makeFolders(const QString &folder, int *error);

// Writes the bytes into a new file, which nothing may have the name of yet, and pushes them
// through to the medium; false with *error the system's code, and a file it made is gone again.
bool writeNewFile(const QString &path, const QByteArray &bytes, int *error);

// Gives the file the name `to`, in the same folder, unless something already has that name; false
// with *error the system's code.
bool renameWithoutReplacing(const QString &from, const QString &to, int *error);

// Whether the path, as text, names the directory that the process is in.
bool namesCurrentDirectory(const QString &path);

// Whether the directory that the process is in has been removed since it went there (POSIX lets
// a directory go while a process is in it; Windows does not).
bool currentDirectoryIsRemoved();

} // namespace PlatformFile
