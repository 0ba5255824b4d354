#include "winehome.h"

#include "samplesaves.h"
#include "savefixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace WineHome {

namespace {

// Writes the file, making its folder first.
bool writeAt(const QString &path, const QByteArray &bytes)
{
    return QDir().mkpath(QFileInfo(path).path()) && Fixtures::writeFile(path, bytes);
}

} // namespace

QByteArray binaryMap(const QByteArray &key, const QByteArray &entries)
{
    return QByteArray(1, '\x00') + key + '\0' + entries + '\x08';
}

QByteArray binaryString(const QByteArray &key, const QByteArray &value)
{
    return QByteArray(1, '\x01') + key + '\0' + value + '\0';
}

QByteArray binaryInt32(const QByteArray &key, quint32 value)
{
    QByteArray bytes = QByteArray(1, '\x02') + key + '\0';
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xff));
    return bytes;
}

QByteArray shortcutsFile(const QList<std::pair<quint32, QByteArray>> &shortcuts)
{
    QByteArray entries;
    int index = 0;
    for (const auto &[appId, name] : shortcuts) {
        const QByteArray fields = binaryInt32("appid", appId) + binaryString("AppName", name)
                                  + binaryString("Exe", "\"/games/talvero/TALVERO.EXE\"")
                                  + binaryString("StartDir", "\"/games/talvero/\"")
                                  + binaryInt32("IsHidden", 0)
                                  + binaryInt32("LastPlayTime", 1765000000)
                                  + binaryMap("tags", binaryString("0", "Strategy"));
        entries += binaryMap(QByteArray::number(index++), fields);
    }
    return binaryMap("shortcuts", entries) + '\x08';
}

QByteArray olderShortcutsFile(const QByteArray &name)
{
    const QByteArray fields = binaryString("AppName", name)
                              + binaryString("Exe", "\"/games/talvero/TALVERO.EXE\"")
                              + binaryString("StartDir", "\"/games/talvero/\"");
    return binaryMap("shortcuts", binaryMap("0", fields)) + '\x08';
}

StartPlace::StartPlace()
    : m_directory(QDir::currentPath())
    , m_home(qgetenv("HOME"))
    , m_winePrefix(qgetenv("WINEPREFIX"))
{}

StartPlace::~StartPlace()
{
    QDir::setCurrent(m_directory);
    qputenv("HOME", m_home);
    if (m_winePrefix.isNull())
        qunsetenv("WINEPREFIX");
    else
        qputenv("WINEPREFIX", m_winePrefix);
}

bool makePrefix(const QString &folder)
{
    return QDir().mkpath(folder + QStringLiteral("/drive_c/windows"))
           && writeAt(folder + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
}

namespace {

bool makeSaveIn(const QString &prefix, const QString &folder, const QString &name, int chapter)
{
    const QString saves = prefix + QStringLiteral("/drive_c/") + folder;
    return QDir().mkpath(saves) && writeAt(saves + u'/' + name, SampleSaves::makeSave(chapter));
}

QByteArray manifest(const QByteArray &appId, const QByteArray &name)
{
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appId
           + "\"\n\t\"universe\"\t\t\"1\"\n\t\"name\"\t\t\"" + name
           + "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t"
             "\"japanese\"\n\t}\n}\n";
}

QByteArray libraryFolders(const QStringList &libraries)
{
    QByteArray text = "\"libraryfolders\"\n{\n";
    for (qsizetype i = 0; i < libraries.size(); ++i) {
        text += "\t\"" + QByteArray::number(i) + "\"\n\t{\n\t\t\"path\"\t\t\""
                + libraries[i].toUtf8()
                + "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n"
                  "\t\t\t\"228980\"\t\t\"0\"\n\t\t}\n\t}\n";
    }
    return text + "}\n";
}

} // namespace

QList<PrefixDrive> make(const QString &home, const QString &secondLibrary,
                        const QStringList &moreLibraries)
{
    const QString steam = home + QStringLiteral("/.local/share/Steam");
    const QString flatpakSteam
        = home + QStringLiteral("/.var/app/com.valvesoftware.Steam/.local/share/Steam");
    const QString snapSteam = home + QStringLiteral("/snap/steam/common/.local/share/Steam");
    const QString bottles = home + QStringLiteral("/.local/share/bottles/bottles");
    const QString programFiles = QStringLiteral("Program Files (x86)/Talvero/SAVE");
    const QString documents = QStringLiteral("users/steamuser/Documents/Talvero/SAVE");
    const QList<PrefixDrive> drives = {
        {QStringLiteral("~/.wine — C: (Wine)"), home + QStringLiteral("/.wine"), programFiles,
         QStringLiteral("wine.sav"), 3},
        {QStringLiteral("タルヴェロ 非Steam版 — C: (Steam)"),
         steam + QStringLiteral("/steamapps/compatdata/%1/pfx").arg(NonSteamAppId), documents,
         QStringLiteral("shortcut.sav"), 4},
        {QStringLiteral("2000200 — C: (Steam)"),
         steam + QStringLiteral("/steamapps/compatdata/2000200/pfx"), programFiles,
         QStringLiteral("number.sav"), 5},
        {QStringLiteral("Talvero Fleet Collection — C: (Steam)"),
         secondLibrary + QStringLiteral("/steamapps/compatdata/2000100/pfx"), documents,
         QStringLiteral("library.sav"), 3},
        {QStringLiteral("Talvero Across Libraries — C: (Steam)"),
         steam + QStringLiteral("/steamapps/compatdata/2000700/pfx"), programFiles,
         QStringLiteral("across.sav"), 4},
        {QStringLiteral("Flatpak Talvero — C: (Steam)"),
         flatpakSteam + QStringLiteral("/steamapps/compatdata/2000400/pfx"), programFiles,
         QStringLiteral("flatpak.sav"), 4},
        {QStringLiteral("Another Game — C: (Steam)"),
         flatpakSteam + QStringLiteral("/steamapps/compatdata/12/pfx"), documents,
         QStringLiteral("another.sav"), 3},
        {QStringLiteral("Snap Talvero — C: (Steam)"),
         snapSteam + QStringLiteral("/steamapps/compatdata/2000800/pfx"), documents,
         QStringLiteral("snap.sav"), 5},
        {QStringLiteral("Talvero Old Shortcut — C: (Steam)"),
         steam + QStringLiteral("/steamapps/compatdata/%1/pfx").arg(OldShortcutAppId), documents,
         QStringLiteral("oldshortcut.sav"), 3},
        {QStringLiteral("talvero-fleet-command — C: (Lutris)"),
         home + QStringLiteral("/Games/talvero-fleet-command"), programFiles,
         QStringLiteral("lutris.sav"), 4},
        {QStringLiteral("talvero-newer-lutris — C: (Lutris)"),
         home + QStringLiteral("/Games/Lutris Prefixes/タルヴェロ"), documents,
         QStringLiteral("lutrisnewer.sav"), 5},
        {QStringLiteral("talvero-flatpak-lutris — C: (Lutris)"),
         home + QStringLiteral("/.var/app/net.lutris.Lutris/data/lutris/prefixes/talvero"),
         programFiles, QStringLiteral("lutrisflatpak.sav"), 3},
        {QStringLiteral("Talvero Heroic Edition — C: (Heroic)"),
         home + QStringLiteral("/Games/Heroic/Prefixes/default/Talvero Heroic/pfx"), documents,
         QStringLiteral("heroic.sav"), 4},
        {QStringLiteral("Talvero Sideloaded — C: (Heroic)"),
         home + QStringLiteral("/Games/heroic-flatpak/talvero"), programFiles,
         QStringLiteral("heroicflatpak.sav"), 5},
        {QStringLiteral("Talvero Default Prefix — C: (Heroic)"),
         home + QStringLiteral("/Games/Heroic/Prefixes/default/Talvero Default Prefix"),
         programFiles, QStringLiteral("heroicdefault.sav"), 3},
        {QStringLiteral("タルヴェロ — C: (Bottles)"), bottles + QStringLiteral("/タルヴェロ"),
         QStringLiteral("Program Files/Talvero/SAVE"), QStringLiteral("bottle.sav"), 5},
        {QStringLiteral("talvero — C: (winetricks)"),
         home + QStringLiteral("/.local/share/wineprefixes/talvero"), programFiles,
         QStringLiteral("winetricks.sav"), 3},
        {QStringLiteral("Talvero PoL — C: (PlayOnLinux)"),
         home + QStringLiteral("/.PlayOnLinux/wineprefix/Talvero PoL"), programFiles,
         QStringLiteral("playonlinux.sav"), 4},
    };
    bool made = true;
    for (const PrefixDrive &drive : drives)
        made = made && makePrefix(drive.prefix)
               && makeSaveIn(drive.prefix, drive.saveFolder, drive.saveName, drive.chapter);

    // Steam's lists and names.
    made
        = made
          && writeAt(steam + QStringLiteral("/steamapps/libraryfolders.vdf"),
                     libraryFolders(QStringList{steam, secondLibrary} + moreLibraries))
          && writeAt(secondLibrary + QStringLiteral("/steamapps/appmanifest_2000100.acf"),
                     manifest("2000100", "Talvero Fleet Collection"))
          && writeAt(secondLibrary + QStringLiteral("/steamapps/appmanifest_2000700.acf"),
                     manifest("2000700", "Talvero Across Libraries"))
          && writeAt(flatpakSteam + QStringLiteral("/steamapps/appmanifest_2000400.acf"),
                     manifest("2000400", "Flatpak Talvero"))
          && writeAt(snapSteam + QStringLiteral("/steamapps/appmanifest_2000800.acf"),
                     manifest("2000800", "Snap Talvero"))
          && QDir().mkpath(steam + QStringLiteral("/userdata/12345678/config"))
          && writeAt(steam + QStringLiteral("/userdata/12345678/config/shortcuts.vdf"),
                     shortcutsFile({{12, "Another Game"}, {NonSteamAppId, "タルヴェロ 非Steam版"}}))
          && writeAt(steam + QStringLiteral("/userdata/87654321/config/shortcuts.vdf"),
                     olderShortcutsFile("Talvero Old Shortcut"))
          && QDir().mkpath(home + QStringLiteral("/.steam"))
          && QFile::link(QStringLiteral("../.local/share/Steam"),
                         home + QStringLiteral("/.steam/steam"));

    // Lutris: its games' configurations, in the older and newer places and in its Flatpak; a
    // prefix written from the home, quoted, and with "~".
    const QString lutrisFlatpak = home + QStringLiteral("/.var/app/net.lutris.Lutris");
    made = made
           && writeAt(home
                          + QStringLiteral("/.config/lutris/games/"
                                           "talvero-fleet-command-1712345678.yml"),
                      "game:\n  exe: drive_c/Program Files/Talvero/TALVERO.EXE\n"
                      "  prefix: ~/Games/talvero-fleet-command\nsystem: {}\n"
                      "wine:\n  version: lutris-7.2\n")
           && writeAt(home
                          + QStringLiteral("/.local/share/lutris/games/"
                                           "talvero-newer-lutris-1765000000.yml"),
                      "game:\n  prefix: '" + home.toUtf8()
                          + "/Games/Lutris Prefixes/タルヴェロ'\nwine: {}\n")
           && writeAt(
               lutrisFlatpak + QStringLiteral("/data/lutris/games/talvero-flatpak-lutris-1.yml"),
               "game:\n  prefix: " + lutrisFlatpak.toUtf8() + "/data/lutris/prefixes/talvero\n")
           && writeAt(home + QStringLiteral("/.config/lutris/games/no-prefix-2.yml"),
                      "game:\n  exe: /usr/games/native\n");

    // Heroic: a GOG game under Proton in a default prefix, named by the store's cache, and a
    // sideloaded game of the Flatpak in a Wine prefix of its own.
    const QString heroicFlatpak
        = home + QStringLiteral("/.var/app/com.heroicgameslauncher.hgl/config/heroic");
    made = made
           && writeAt(home + QStringLiteral("/.config/heroic/GamesConfig/1207658930.json"),
                      "{\"1207658930\": {\"winePrefix\": \"" + home.toUtf8()
                          + "/Games/Heroic/Prefixes/default/Talvero Heroic\", \"wineVersion\": "
                            "{\"type\": \"proton\", \"name\": \"Proton - Proton 8.0\"}},"
                            " \"version\": \"v0\", \"explicit\": true}")
           && writeAt(home + QStringLiteral("/.config/heroic/store_cache/gog_library.json"),
                      "{\"games\": [{\"app_name\": \"1207658930\", \"title\": "
                      "\"Talvero Heroic Edition\", \"runner\": \"gog\"}]}")
           && writeAt(heroicFlatpak + QStringLiteral("/GamesConfig/sideload-talvero.json"),
                      "{\"sideload-talvero\": {\"winePrefix\": \"" + home.toUtf8()
                          + "/Games/heroic-flatpak/talvero\", \"wineVersion\": {\"type\": "
                            "\"wine\"}}}")
           && writeAt(heroicFlatpak + QStringLiteral("/sideload_apps/library.json"),
                      "{\"games\": [{\"app_name\": \"sideload-talvero\", \"title\": "
                      "\"Talvero Sideloaded\"}]}");

    // Folders that are no prefix: no system.reg, or no drive_c.
    made
        = made && QDir().mkpath(steam + QStringLiteral("/steamapps/compatdata/2000300/pfx/drive_c"))
          && QDir().mkpath(bottles + QStringLiteral("/Unfinished/drive_c"))
          && writeAt(secondLibrary + QStringLiteral("/steamapps/compatdata/2000500/pfx/system.reg"),
                     "WINE REGISTRY Version 2\n");
    return made ? drives : QList<PrefixDrive>{};
}

} // namespace WineHome
