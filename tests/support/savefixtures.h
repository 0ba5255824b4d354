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

} // namespace Fixtures
