#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// The readers of the files in which game launchers say where a game's Wine prefix is and what the
// game is called: Steam (key-values, text and binary), Lutris (YAML) and the Heroic Games
// Launcher (JSON).
//
// Each is a pure function from bytes to values: it looks at no file and waits on nothing. Any
// bytes are accepted and none is read past the end; nesting is followed to a bounded depth only.
// A damaged file, cut short or holding what the launcher never writes, gives what was read whole
// before the damage, or nothing.
namespace LauncherFiles {

// --- Steam ---------------------------------------------------------------------------------------

// The libraries that Steam's libraryfolders.vdf (text key-values) lists: each "path" value, or in
// the older form each numbered entry, in the order listed.
QStringList libraryPathsOf(const QByteArray &libraryFolders);

// The game's name in a Steam app manifest (appmanifest_<appid>.acf): its "name" value; empty if
// none.
QString appManifestName(const QByteArray &appManifest);

// The names of the non-Steam games in Steam's shortcuts.vdf (binary key-values), by the app id
// whose compatdata folder holds their prefix: a shortcut's "appid", or, where an older Steam wrote
// none, the id derived from its "Exe" and "AppName" (derivedShortcutAppId). A file cut short gives
// the shortcuts read before. The first shortcut with an id keeps it.
QHash<quint32, QString> shortcutNamesOf(const QByteArray &shortcuts);

// The app id that Steam gives a shortcut without one: the CRC-32 (zlib's) of its "Exe" value as
// stored, quotes included, followed by its "AppName" value, with the high bit set.
quint32 derivedShortcutAppId(const QByteArray &exe, const QByteArray &appName);

// The CRC-32 of zlib, PNG and Ethernet (reflected polynomial 0xEDB88320, initial value and final
// xor 0xFFFFFFFF). crc32("123456789") is 0xCBF43926.
quint32 crc32(const QByteArray &bytes);

// --- Lutris --------------------------------------------------------------------------------------

// The prefix of a game in its Lutris configuration (games/<slug>-<number>.yml): the "prefix" key
// directly inside the top-level "game" mapping, in block style or as a flow mapping
// (`game: {prefix: /x}`). Plain, single- and double-quoted values, over one line or folded over
// several as PyYAML writes long ones, with comments, CRLF line ends and any indentation. Empty
// when there is none, when it is empty or null, a mapping or a sequence, and when it is a block
// scalar (| or >), which Lutris never writes. A key given twice counts as YAML has it: the last. A
// leading "~/" is kept as written: the caller expands it.
QString lutrisPrefix(const QByteArray &yml);

// The game's slug in the name of its Lutris configuration: "talvero-fleet-command-1712345678.yml"
// gives "talvero-fleet-command". Without a trailing -<digits>, the name less its extension. A path
// may be given: its file name counts.
QString lutrisSlug(const QString &configFileName);

// --- Heroic Games Launcher -----------------------------------------------------------------------

// Where Heroic runs a game (GamesConfig/<appName>.json). With Proton, `winePrefix` is Proton's
// compatibility-data folder and the Wine prefix itself is `<winePrefix>/pfx`: the caller joins it.
struct HeroicPrefix
{
    QString winePrefix;  // as written; empty when the file names none
    bool proton = false; // wineVersion.type is "proton"
    bool operator==(const HeroicPrefix &) const = default;
};

// The game's settings are the top-level object under its app name; where the file has no such key
// but exactly one top-level object with a string "winePrefix", that one. Nothing for a file that
// is no JSON object.
HeroicPrefix heroicPrefix(const QByteArray &json, const QString &appName);

// The titles of the games in one of Heroic's library caches (store_cache/gog_library.json,
// legendary_library.json, nile_library.json, sideload_apps/library.json), by app name: every
// object, at any depth up to a bound, with a string "app_name" and a non-empty string "title".
// The first one met keeps an app name. Nothing for a file that is no JSON.
QHash<QString, QString> heroicTitles(const QByteArray &json);

} // namespace LauncherFiles
