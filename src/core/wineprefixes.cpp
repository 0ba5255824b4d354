#include "wineprefixes.h"

#include "launcherfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace WinePrefixes {

namespace {

bool isNumber(const QString &text)
{
    bool ok = false;
    text.toUInt(&ok);
    return ok;
}

// --- Files and folders ---------------------------------------------------------------------------

// Larger than any of Steam's key-value files; a larger one is not read.
constexpr qint64 MaxKeyValueFileSize = 16 * 1024 * 1024;

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(MaxKeyValueFileSize);
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

QString driveName(const QString &kind, const QString &what)
{
    return QStringLiteral("C: (%1%2)").arg(kind, what);
}

// The prefixes among the folders, each once, named by `nameOf`.
template<typename NameOf>
QList<Prefix> prefixesAmong(const QStringList &folders, NameOf nameOf)
{
    QList<Prefix> found;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        if (!isPrefix(folder))
            continue;
        const QString path = canonical(folder);
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        found.append({path, nameOf(folder)});
    }
    return found;
}

QStringList subfolders(const QString &folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        paths.append(dir.filePath(name));
    return paths;
}

} // namespace

QString homeRelative(const QString &path, const QString &home)
{
    const QString clean = QDir::cleanPath(path);
    const QString cleanHome = QDir::cleanPath(home);
    if (home.isEmpty() || cleanHome == QDir::rootPath())
        return clean;
    if (clean == cleanHome)
        return QStringLiteral("~");
    if (clean.startsWith(cleanHome + u'/'))
        return u'~' + clean.mid(cleanHome.size());
    return clean;
}

bool looksForPrefixes()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

bool isPrefix(const QString &folder)
{
    return QFileInfo(folder + QStringLiteral("/drive_c")).isDir()
           && QFileInfo(folder + QStringLiteral("/system.reg")).isFile();
}

QList<Prefix> plainWinePrefixes(const QString &home, const QString &winePrefixVariable)
{
    QStringList folders;
    // A relative $WINEPREFIX names no place the program can know.
    if (QDir::isAbsolutePath(winePrefixVariable))
        folders.append(winePrefixVariable);
    folders.append(home + QStringLiteral("/.wine"));
    return prefixesAmong(folders, [&home](const QString &folder) {
        return driveName(QStringLiteral("Wine "), homeRelative(folder, home));
    });
}

QList<Prefix> bottlesPrefixes(const QString &home)
{
    QStringList folders;
    for (const char *bottles :
         {"/.local/share/bottles/bottles", "/.var/app/com.usebottles.bottles/data/bottles/bottles"})
        folders += subfolders(home + QLatin1String(bottles));
    return prefixesAmong(folders, [](const QString &folder) {
        return driveName(QStringLiteral("Bottles: "), QFileInfo(folder).fileName());
    });
}

QStringList steamFolders(const QString &home)
{
    return {home + QStringLiteral("/.local/share/Steam"), home + QStringLiteral("/.steam/steam"),
            home + QStringLiteral("/.var/app/com.valvesoftware.Steam/.local/share/Steam")};
}

Steam readSteam(const QString &steamFolder)
{
    Steam steam;
    if (!QFileInfo(steamFolder + QStringLiteral("/steamapps")).isDir())
        return steam;
    const QString root = canonical(steamFolder);
    if (root.isEmpty())
        return steam;
    steam.libraries.append(root);
    // Steam keeps the list in steamapps/, and newer versions a copy in config/.
    for (const char *list : {"/steamapps/libraryfolders.vdf", "/config/libraryfolders.vdf"}) {
        for (const QString &library :
             LauncherFiles::libraryPathsOf(readSmallFile(root + QLatin1String(list)))) {
            // A relative path names no place the program can know.
            const QString clean = QDir::cleanPath(library);
            if (QDir::isAbsolutePath(clean) && !steam.libraries.contains(clean))
                steam.libraries.append(clean);
        }
    }
    for (const QString &user : subfolders(root + QStringLiteral("/userdata"))) {
        const auto names = LauncherFiles::shortcutNamesOf(
            readSmallFile(user + QStringLiteral("/config/shortcuts.vdf")));
        for (auto it = names.begin(); it != names.end(); ++it) {
            if (!steam.shortcutNames.contains(it.key()))
                steam.shortcutNames.insert(it.key(), it.value());
        }
    }
    return steam;
}

QList<Prefix> protonPrefixes(const QString &library, const QHash<quint32, QString> &shortcutNames)
{
    const QString steamApps = library + QStringLiteral("/steamapps");
    QStringList folders;
    for (const QString &game : subfolders(steamApps + QStringLiteral("/compatdata"))) {
        if (isNumber(QFileInfo(game).fileName()))
            folders.append(game + QStringLiteral("/pfx"));
    }
    return prefixesAmong(folders, [&](const QString &folder) {
        const QString number = QFileInfo(QFileInfo(folder).path()).fileName();
        QString name = LauncherFiles::appManifestName(
            readSmallFile(steamApps + QStringLiteral("/appmanifest_%1.acf").arg(number)));
        if (name.isEmpty())
            name = shortcutNames.value(number.toUInt());
        return driveName(QStringLiteral("Steam: "), name.isEmpty() ? number : name);
    });
}

} // namespace WinePrefixes
