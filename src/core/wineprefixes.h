#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Where a Windows game keeps its saves on Linux: the Wine prefixes of the user's home, those of
// plain Wine, of Proton in every Steam library and of Bottles. A prefix is a folder that holds
// `drive_c` and `system.reg`; the file selection window offers its `drive_c` as a drive.
//
// The readers of Steam's files, from bytes alone, are LauncherFiles' (launcherfiles.h). The
// functions that look at folders and files may wait on their medium: off the interface thread only,
// each place in a call of its own, so that one that does not answer holds up only itself.
namespace WinePrefixes {

struct Prefix
{
    QString path; // the prefix folder, its symbolic links resolved
    QString name; // the drive's name in the list, such as "C: (Steam: <game>)"
    QString driveRoot() const { return path + QStringLiteral("/drive_c"); }
    bool operator==(const Prefix &) const = default;
};

// --- Parsing -------------------------------------------------------------------------------------

// The path as the drive's name shows it: below the home folder, with "~" standing for it.
QString homeRelative(const QString &path, const QString &home);

// --- Looking -------------------------------------------------------------------------------------

// Whether there are prefixes to look for: not on Windows, where the game runs as it is.
bool looksForPrefixes();

// Whether the folder is a Wine prefix.
bool isPrefix(const QString &folder);

// $WINEPREFIX, when set, and ~/.wine: "C: (Wine ~/.wine)".
QList<Prefix> plainWinePrefixes(const QString &home, const QString &winePrefixVariable);

// The bottles of Bottles, native and Flatpak: "C: (Bottles: <bottle>)".
QList<Prefix> bottlesPrefixes(const QString &home);

// The folders where a Steam may be installed: native (two paths, often one a link to the other)
// and Flatpak. Only paths: nothing is looked at.
QStringList steamFolders(const QString &home);

// What a Steam installation says: its libraries (its own folder first) and the names of its
// non-Steam games. No libraries when the folder holds no Steam. The libraries are as listed, not
// looked at: one may be on a drive that does not answer.
struct Steam
{
    QStringList libraries;
    QHash<quint32, QString> shortcutNames;
};
Steam readSteam(const QString &steamFolder);

// The Proton prefixes of one Steam library (steamapps/compatdata/<appid>/pfx), each named after its
// game: from the library's app manifest, else from the non-Steam games' names, else by the number.
QList<Prefix> protonPrefixes(const QString &library, const QHash<quint32, QString> &shortcutNames);

} // namespace WinePrefixes
