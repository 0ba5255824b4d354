// The part of the platform file that both systems share; platformfile_unix.cpp and
// platformfile_win.cpp hold the rest, one system each.
#include "platformfile.h"
#include "platformfile_p.h"

namespace PlatformFile {

namespace Detail {

QString withDetail(const QString &reason, const QString &systemText)
{
    if (systemText.isEmpty())
        return reason;
    return QStringLiteral("%1（%2）").arg(reason, systemText);
}

} // namespace Detail

using namespace Detail;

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
