#pragma once

#include "platformfile.h"

#include <QByteArray>
#include <QString>

// What the shared part of the platform file and each system's part give one another.
namespace PlatformFile::Detail {

// "reason（the system's own text）", or the reason alone where the system has no text.
QString withDetail(const QString &reason, const QString &systemText);

// The Japanese reason for a system error code (one system's part each).
QString japaneseReason(int error);

// A reason that the error code alone does not tell, such as a read-only attribute on Windows;
// empty where there is none (one system's part each).
QString reasonBeyondError(int error, const QString &path);

#ifdef Q_OS_WIN
// Reads the directory in this process, as readDirectory() does where no other read is under way.
DirectoryRead readDirectoryHere(const QString &directory, QList<DirectoryItem> *items, int *error,
                                const std::function<void()> &answered);

// Writes every byte to the pipe or file `handle` (a HANDLE), however many writes it takes; false
// once one fails, as when nobody reads the pipe any more.
bool writeWhole(void *handle, const QByteArray &bytes);
#endif

} // namespace PlatformFile::Detail
