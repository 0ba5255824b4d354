#pragma once

#include "platformfile.h"

#include <QByteArray>
#include <QMap>

#include <functional>

// A save file whose operations fail as the system's would: the nth call of one operation fails
// with a chosen error code (and with `always`, every later call of it too). It can also take
// writes into its own stand-in for the system's cache without passing them on, as storage that
// drops writes does, run a step of "another program" at a chosen moment of the save, and be
// refused the lease, as another user's file or a network filesystem is.
class FailingSaveHandle : public PlatformFile::SaveHandle
{
public:
    enum class Operation { None, Write, Sync, ReadFromDisk, Close };
    // Moments of a save at which another program may act: after the file is opened, after the
    // nth read (the first is the check), after the nth write (between the blocks), before the
    // sync, before the read-back from the disk, and after the close.
    enum class Moment { Opened, Read, Written, Syncing, ReadingBack, Closed };

    FailingSaveHandle(Operation operation = Operation::None, int nth = 1, int error = 0,
                      bool always = false);

    // Bytes of a failing write that still reach the file before the failure.
    qint64 bytesBeforeFailing = 0;
    // Writes are kept in the cache only: readAt sees them, readFromDiskAt does not.
    bool dropWrites = false;
    // Runs at the start of every sync, as another program writing the file meanwhile.
    std::function<void()> beforeSync;
    // Runs at every moment, with how often that moment has come (1 the first time).
    std::function<void(Moment, int)> meanwhile;
    // Whether the system grants the lease that holds other programs back (where it would).
    bool leaseGranted = true;

    Opened open(const QString &path) override;
    bool readAt(qint64 offset, char *data, qint64 length) override;
    bool writeAt(qint64 offset, const char *data, qint64 length, qint64 *written) override;
    bool sync() override;
    bool readFromDiskAt(qint64 offset, char *data, qint64 length) override;
    bool close() override;

protected:
    bool tryToHoldOthersBack() override;

private:
    bool strikes(Operation operation);
    void reach(Moment moment);

    Operation m_operation;
    int m_nth;
    int m_error;
    bool m_always;
    QMap<Operation, int> m_calls;
    QMap<Moment, int> m_moments;
    QMap<qint64, char> m_cached;
};

// Error codes of the system for the tests: a full disk, a medium that fails, and a file that the
// user may not write (on Windows also one with the read-only attribute).
int diskFullError();
int mediumError();
int accessDeniedError();
