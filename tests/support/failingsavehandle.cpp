#include "failingsavehandle.h"

#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

FailingSaveHandle::FailingSaveHandle(Operation operation, int nth, int error, bool always)
    : m_operation(operation)
    , m_nth(nth)
    , m_error(error)
    , m_always(always)
{}

bool FailingSaveHandle::strikes(Operation operation)
{
    if (operation != m_operation)
        return false;
    const int call = ++m_calls[operation];
    return call == m_nth || (m_always && call > m_nth);
}

void FailingSaveHandle::reach(Moment moment)
{
    const int count = ++m_moments[moment];
    if (meanwhile)
        meanwhile(moment, count);
}

PlatformFile::SaveHandle::Opened FailingSaveHandle::open(const QString &path)
{
    const Opened opened = SaveHandle::open(path);
    if (opened == Opened::Yes)
        reach(Moment::Opened);
    return opened;
}

bool FailingSaveHandle::tryToHoldOthersBack()
{
    return leaseGranted && SaveHandle::tryToHoldOthersBack();
}

bool FailingSaveHandle::readAt(qint64 offset, char *data, qint64 length)
{
    if (!SaveHandle::readAt(offset, data, length))
        return false;
    for (auto byte = m_cached.lowerBound(offset);
         byte != m_cached.end() && byte.key() < offset + length; ++byte)
        data[byte.key() - offset] = byte.value();
    reach(Moment::Read);
    return true;
}

bool FailingSaveHandle::writeAt(qint64 offset, const char *data, qint64 length, qint64 *written)
{
    if (strikes(Operation::Write)) {
        const qint64 partly = qMin(bytesBeforeFailing, length);
        if (partly > 0 && !SaveHandle::writeAt(offset, data, partly, written))
            return false;
        *written = partly;
        return fail(m_error);
    }
    bool ok = true;
    if (!dropWrites) {
        ok = SaveHandle::writeAt(offset, data, length, written);
    } else {
        for (qint64 i = 0; i < length; ++i)
            m_cached.insert(offset + i, data[i]);
        *written = length;
    }
    if (ok)
        reach(Moment::Written);
    return ok;
}

bool FailingSaveHandle::sync()
{
    if (beforeSync)
        beforeSync();
    reach(Moment::Syncing);
    if (strikes(Operation::Sync))
        return fail(m_error);
    return SaveHandle::sync();
}

bool FailingSaveHandle::readFromDiskAt(qint64 offset, char *data, qint64 length)
{
    reach(Moment::ReadingBack);
    if (strikes(Operation::ReadFromDisk))
        return fail(m_error);
    return SaveHandle::readFromDiskAt(offset, data, length);
}

bool FailingSaveHandle::close()
{
    const bool closed = SaveHandle::close();
    reach(Moment::Closed);
    if (strikes(Operation::Close))
        return fail(m_error);
    return closed;
}

int diskFullError()
{
#ifdef Q_OS_WIN
    return ERROR_DISK_FULL;
#else
    return ENOSPC;
#endif
}

int mediumError()
{
#ifdef Q_OS_WIN
    return ERROR_IO_DEVICE;
#else
    return EIO;
#endif
}

int accessDeniedError()
{
#ifdef Q_OS_WIN
    return ERROR_ACCESS_DENIED;
#else
    return EACCES;
#endif
}
