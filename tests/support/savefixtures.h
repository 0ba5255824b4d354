#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Small helpers for tests that work on real files.
namespace Fixtures {

bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

qint32 int32At(const QByteArray &bytes, qint64 offset);
void putInt32(QByteArray &bytes, qint64 offset, qint32 value);
void putInt16(QByteArray &bytes, qint64 offset, qint16 value);

// Offsets (0-based) of the bytes where two files differ.
QList<qint64> differingOffsets(const QByteArray &before, const QByteArray &after);

// Opens a directory to every user, for the tests that go on as an unprivileged one.
bool letEveryoneIn(const QString &directory);
// Leaves the file readable by everyone and writable by no one but root.
bool makeReadOnly(const QString &path);

// While it lives, file permissions apply to this process even when it runs as root: the
// user becomes an unprivileged one (Linux only; does nothing elsewhere).
class PermissionsApply
{
public:
    PermissionsApply();
    ~PermissionsApply();
    PermissionsApply(const PermissionsApply &) = delete;
    PermissionsApply &operator=(const PermissionsApply &) = delete;

private:
    bool m_switched = false;
};

// The reason a file that the user may not write is refused with: on Windows its read-only
// attribute, which QFile::setPermissions sets; elsewhere its permissions.
QString readOnlyReason();

// While it lives, the file is held open for writing by another handle that lets others read it
// but not write it, as a program that is writing the file does (Windows only; does nothing
// elsewhere).
class HeldWithoutSharingWrites
{
public:
    explicit HeldWithoutSharingWrites(const QString &path);
    ~HeldWithoutSharingWrites();
    HeldWithoutSharingWrites(const HeldWithoutSharingWrites &) = delete;
    HeldWithoutSharingWrites &operator=(const HeldWithoutSharingWrites &) = delete;
    bool isHeld() const;

private:
    void *m_handle = nullptr;
};

// Goes into a new directory under `root` whose path is longer than the system allows, made one
// step at a time (POSIX; false elsewhere or when that fails). removeTree removes it again.
bool enterDirectoryPastPathLimit(const QString &root);
// Goes into a new directory under `root` whose name is not valid UTF-8, beside one whose name is
// what Qt makes of it, U+FFFD (POSIX; false elsewhere).
bool enterDirectoryWithInvalidName(const QString &root);
// Makes a FIFO at `path` (POSIX; false elsewhere).
bool makeFifo(const QString &path);
// Makes a file or directory under `directory` with a name of raw bytes (POSIX; false elsewhere).
bool makeRawEntry(const QString &directory, const QByteArray &name, bool asDirectory);
// Removes a tree of any depth.
void removeTree(const QString &root);

// Another process that opens the file and holds it, until this is destroyed (Linux only; elsewhere
// it never holds a lock): with a write lock on all of it, of an open file or of the process (for
// writing), with nothing but the open (for writing), or with an exclusive or a shared flock() lock
// (for reading, or for reading and writing).
class LockingProcess
{
public:
    enum class Hold { OpenFileLock, RecordLock, OpenForWriting, FlockExclusive, FlockShared };

    LockingProcess(const QString &path, Hold hold, bool readOnly = false);
    ~LockingProcess();
    LockingProcess(const LockingProcess &) = delete;
    LockingProcess &operator=(const LockingProcess &) = delete;
    bool holdsLock() const { return m_locked; }

private:
    qint64 m_pid = -1;
    bool m_locked = false;
};

} // namespace Fixtures
