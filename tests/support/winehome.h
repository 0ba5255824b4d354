#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// A home folder as a player on Linux has it: a Wine prefix, Steam with Proton prefixes in two
// libraries (one game with its manifest, one whose manifest lies in the other library, one
// non-Steam game named only in shortcuts.vdf, one known by its number alone), ~/.steam/steam a
// link to Steam's folder, a Flatpak Steam (with a non-Steam game that only the native Steam's
// shortcuts.vdf names) and a Snap Steam, a non-Steam game whose shortcut has no app id, games of
// Lutris (three places) and Heroic (native under Proton, Flatpak under Wine, a default prefix), a
// bottle of Bottles, prefixes of winetricks and PlayOnLinux, and folders that look like prefixes
// but are none. Each prefix holds a save.
namespace WineHome {

// Binary key-values as Steam writes them.
QByteArray binaryMap(const QByteArray &key, const QByteArray &entries);
QByteArray binaryString(const QByteArray &key, const QByteArray &value);
QByteArray binaryInt32(const QByteArray &key, quint32 value);
// A shortcuts.vdf of non-Steam games, each an app id and a name, with the other keys Steam writes.
QByteArray shortcutsFile(const QList<std::pair<quint32, QByteArray>> &shortcuts);

// A shortcuts.vdf as older Steam clients wrote it: one non-Steam game without an app id, started
// from "/games/talvero/TALVERO.EXE".
QByteArray olderShortcutsFile(const QByteArray &name);

// Makes a folder a Wine prefix: drive_c and system.reg.
bool makePrefix(const QString &folder);

// A prefix's drive as the window should offer it, and the save in it.
struct PrefixDrive
{
    QString name;       // as the drive list shows it
    QString prefix;     // the prefix folder, as made
    QString saveFolder; // below drive_c
    QString saveName;
    int chapter = 0;
};

// The app id of the non-Steam game: above 2^31, so that it reads as a negative int32.
inline constexpr quint32 NonSteamAppId = 3141592653u;

// The app id Steam gives the game of olderShortcutsFile("Talvero Old Shortcut"), as Python's
// zlib.crc32(b'"/games/talvero/TALVERO.EXE"' + b'Talvero Old Shortcut') | 0x80000000 gives it.
inline constexpr quint32 OldShortcutAppId = 3653356006u;

// Puts HOME, WINEPREFIX and the current folder back as they were when it was made, for a test that
// starts the program in a home of its own.
class StartPlace
{
public:
    StartPlace();
    ~StartPlace();
    StartPlace(const StartPlace &) = delete;
    StartPlace &operator=(const StartPlace &) = delete;

private:
    QString m_directory;
    QByteArray m_home;
    QByteArray m_winePrefix;
};

// Makes the home folder, with the second Steam library outside it (another disk, as it were).
// Further libraries that libraryfolders.vdf lists may be given. Returns the prefix drives that
// must be found, or none if anything could not be made.
QList<PrefixDrive> make(const QString &home, const QString &secondLibrary,
                        const QStringList &moreLibraries = {});

} // namespace WineHome
