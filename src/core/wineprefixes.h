#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The readers of Steam's files, which name the Wine prefixes of its games (see saveplaces.h). They
// read bytes alone and never read past their end, whatever the bytes.
namespace WinePrefixes {

// The libraries that Steam's libraryfolders.vdf (text key-values) lists: each "path" value, or in
// the older form each numbered entry, in the order listed.
QStringList libraryPathsOf(const QByteArray &libraryFolders);

// The game's name in a Steam app manifest (appmanifest_<appid>.acf): its "name" value; empty if
// none.
QString appManifestName(const QByteArray &appManifest);

// The names of the non-Steam games in Steam's shortcuts.vdf (binary key-values), by the app id
// whose compatdata folder holds their prefix. A file cut short gives the shortcuts read before.
QHash<quint32, QString> shortcutNamesOf(const QByteArray &shortcuts);

} // namespace WinePrefixes
