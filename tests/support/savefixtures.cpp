#include "savefixtures.h"

#include <QFile>
#include <QList>
#include <QtEndian>

namespace Fixtures {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint32 int32At(const QByteArray &bytes, qint64 offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

void putInt32(QByteArray &bytes, qint64 offset, qint32 value)
{
    qToLittleEndian<qint32>(value, bytes.data() + offset);
}

void putInt16(QByteArray &bytes, qint64 offset, qint16 value)
{
    qToLittleEndian<qint16>(value, bytes.data() + offset);
}

QList<qint64> differingOffsets(const QByteArray &before, const QByteArray &after)
{
    QList<qint64> offsets;
    const qint64 common = qMin(before.size(), after.size());
    for (qint64 i = 0; i < common; ++i) {
        if (before[i] != after[i])
            offsets.append(i);
    }
    for (qint64 i = common; i < qMax(before.size(), after.size()); ++i)
        offsets.append(i);
    return offsets;
}

} // namespace Fixtures

#ifdef Q_OS_LINUX
#include <grp.h>
#include <unistd.h>
#endif

// The real and the effective user and group change, since access() checks the real ones, and the
// supplementary groups go, since root's group would still open root's files. Root stays the
// saved user, so that the process can return to it.
Fixtures::PermissionsApply::PermissionsApply()
{
#ifdef Q_OS_LINUX
    constexpr uid_t nobody = 65534;
    constexpr gid_t nogroup = 65534;
    if (::geteuid() == 0) {
        m_switched = ::setgroups(0, nullptr) == 0 && ::setresgid(nogroup, nogroup, 0) == 0
                     && ::setresuid(nobody, nobody, 0) == 0;
    }
#endif
}

Fixtures::PermissionsApply::~PermissionsApply()
{
#ifdef Q_OS_LINUX
    const gid_t rootGroup = 0;
    if (m_switched
        && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0
            || ::setgroups(1, &rootGroup) != 0))
        qFatal("cannot return to the original user");
#endif
}

QString Fixtures::readOnlyReason()
{
#ifdef Q_OS_WIN
    return QStringLiteral("読み取り専用に設定されています");
#else
    return QStringLiteral("アクセスが許可されていません");
#endif
}

#ifdef Q_OS_WIN
#include <QDir>
#include <windows.h>

Fixtures::HeldWithoutSharingWrites::HeldWithoutSharingWrites(const QString &path)
{
    const HANDLE handle = CreateFileW(
        reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
        GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

Fixtures::HeldWithoutSharingWrites::~HeldWithoutSharingWrites()
{
    if (m_handle)
        CloseHandle(m_handle);
}
#else
Fixtures::HeldWithoutSharingWrites::HeldWithoutSharingWrites(const QString &) {}

Fixtures::HeldWithoutSharingWrites::~HeldWithoutSharingWrites() = default;
#endif

bool Fixtures::HeldWithoutSharingWrites::isHeld() const
{
    return m_handle != nullptr;
}
