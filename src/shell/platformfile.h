#pragma once

#include <QString>

class QFile;

// The few file operations that differ between Windows and POSIX systems.
namespace PlatformFile {

enum class OpenOutcome { Opened, Missing, NotRegular, Refused };

// Opens an existing regular file for reading and writing, unbuffered, without truncating it and
// without ever blocking (a FIFO or device named *.sav is refused, not waited on). On Refused,
// *reason says why in Japanese.
OpenOutcome openExistingForUpdate(QFile &file, const QString &path, QString *reason);

// Pushes the file's written data through to the storage medium.
bool syncToDisk(QFile &file);

// The Japanese reason for the last failed operation on the file, with the system's own text.
// Clear errno before the operation: a read that merely came up short sets none.
QString failureReason(const QFile &file);

// The Japanese reason for a C library error number, with the system's own text.
QString reasonForSystemError(int error);

// Whether names on this system's file systems ignore letter case.
bool fileNamesIgnoreCase();

} // namespace PlatformFile
