#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The files of a player's home that the benchmarks beside Wine prefixes make.

// Writes the file, making its folder first.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
           && file.write(bytes) == bytes.size();
}

// Makes a folder a Wine prefix: drive_c and system.reg.
inline bool makePrefix(const QString &folder)
{
    return QDir().mkpath(folder + QStringLiteral("/drive_c"))
           && writeFile(folder + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
}
