#pragma once

#include "platformfile.h"

#include <QByteArray>
#include <QString>

// What the shared part of the platform file and each system's part give one another.
namespace PlatformFile::Detail {

// "reason（the system's own text）", or the reason alone where the system has no text.
QString withDetail(const QString &reason, const QString &systemText);

// What a system error code says, as the player is told it.
enum class ErrorKind {
    Denied,
    ReadOnlyPlace,
    DiskFull,
    Missing,
    InUse,
    DeviceFailed,
    NameTooLong,
    Other
};

// Which kind the system's code is (one system's part each).
ErrorKind errorKind(int error);

// A reason that the error code alone does not tell, such as a read-only attribute on Windows;
// empty where there is none (one system's part each).
QString reasonBeyondError(int error, const QString &path);

// The system calls that the save's steps are made of (one system's part each). Each one that
// fails sets *error to the system's code.

// Opens the existing file for reading and writing, without waiting on anything, once it has shown
// itself to be a regular file that no other program writes. Its failures are sorted by
// sortOpenError() unless the system's part can tell more.
SaveHandle::Opened openSaveFile(const QString &path, NativeFile *file, int *error);

// Opens what the path names for reading, without waiting on anything; NoFile on failure.
NativeFile openToRead(const QString &path, int *error);

// Makes a new file for writing, where nothing has the name yet; NoFile on failure.
NativeFile createNewFile(const QString &path, int *error);

// Which file it is and how long (0 where it is not a regular file).
bool identityAndSize(NativeFile file, FileIdentity *identity, qint64 *size, int *error);

// One call of the system for up to `length` bytes at `offset`: how many were read or written, or
// -1. A read gives 0 where the file ends; a write that wrote nothing is a failure. A call that a
// signal interrupted is made again.
qint64 readOnce(NativeFile file, qint64 offset, char *data, qint64 length, int *error);
qint64 writeOnce(NativeFile file, qint64 offset, const char *data, qint64 length, int *error);

bool syncFile(NativeFile file, int *error);
bool closeFile(NativeFile file, int *error);
void removeFile(const QString &path);

// Whether the code says that the name leads to something that is not a file at all (a directory,
// a device that is not there).
bool isNotRegularError(int error);

// The shared part's, built of the calls above.

// Whether the code says that nothing has the name.
bool isMissingError(int error);

// How a failed open sorts, by the code the system gave.
SaveHandle::Opened sortOpenError(int error);

// Reads until `length` bytes are in or the file ends: how many came, or -1.
qint64 readUpTo(NativeFile file, qint64 offset, char *data, qint64 length, int *error);

// Writes all `length` bytes; *written says how many reached the file, also on a failure.
bool writeFully(NativeFile file, qint64 offset, const char *data, qint64 length, qint64 *written,
                int *error);

#ifdef Q_OS_WIN
// Reads the directory in this process, as readDirectory() does where no other read is under way.
DirectoryRead readDirectoryHere(const QString &directory, QList<DirectoryItem> *items, int *error,
                                const std::function<void()> &answered);

// Writes every byte to the pipe or file `handle` (a HANDLE), however many writes it takes; false
// once one fails, as when nobody reads the pipe any more.
bool writeWhole(void *handle, const QByteArray &bytes);
#endif

} // namespace PlatformFile::Detail
