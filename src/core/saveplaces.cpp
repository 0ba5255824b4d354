#include "saveplaces.h"

#include "launcherfiles.h"
#include "mediumcall.h"
#include "platformfile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace SavePlaces {

namespace {

// Larger than any launcher's file of settings; a larger one is not read.
constexpr qint64 MaxSettingsFileSize = 16 * 1024 * 1024;

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(MaxSettingsFileSize);
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The path with a leading "~/" standing for the home, as launchers may write it; cleaned.
QString withHome(const QString &path, const QString &home)
{
    if (path.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(home + path.mid(1));
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

bool isNumber(const QString &text)
{
    bool ok = false;
    text.toUInt(&ok);
    return ok;
}

// Every name in the folder, sorted, so that candidates are asked in the same order each time.
QStringList sortedNames(const QString &folder)
{
    QStringList names = PlatformFile::entryNames(folder);
    names.sort();
    return names;
}

// Of two names for one app id, the same one whichever library answered first.
void mergeName(QHash<quint32, QString> &names, quint32 appId, const QString &name)
{
    const auto it = names.constFind(appId);
    if (!name.isEmpty() && (it == names.cend() || name < *it))
        names.insert(appId, name);
}

// How much a candidate's launcher says of the game: its own record of the name before a folder's
// name, and Steam's number before either, as it names the game from its manifests.
int recordWeight(const Candidate &candidate)
{
    if (candidate.launcher == Launcher::Steam)
        return 2;
    return candidate.game.isEmpty() ? 0 : 1;
}

bool namesBetter(const Candidate &a, const Candidate &b)
{
    if (recordWeight(a) != recordWeight(b))
        return recordWeight(a) > recordWeight(b);
    if (a.launcher != b.launcher)
        return a.launcher < b.launcher;
    return a.folder < b.folder;
}

QString gameName(const Found &found, const QHash<quint32, QString> &steamNames, const QString &home)
{
    const Candidate &candidate = found.candidate;
    if (candidate.launcher == Launcher::Steam) {
        const QString name = steamNames.value(candidate.appId);
        return name.isEmpty() ? QString::number(candidate.appId) : name;
    }
    if (!candidate.game.isEmpty())
        return candidate.game;
    if (candidate.launcher == Launcher::Wine)
        return homeRelative(candidate.folder, home);
    return QFileInfo(candidate.folder).fileName();
}

QString driveName(const QString &game, const QString &launcher)
{
    return QStringLiteral("%1 — %2 (%3)").arg(game, PrefixDriveLetter, launcher);
}

} // namespace

QString launcherName(Launcher launcher)
{
    switch (launcher) {
    case Launcher::Wine:
        return QStringLiteral("Wine");
    case Launcher::Steam:
        return QStringLiteral("Steam");
    case Launcher::Lutris:
        return QStringLiteral("Lutris");
    case Launcher::Heroic:
        return QStringLiteral("Heroic");
    case Launcher::Bottles:
        return QStringLiteral("Bottles");
    case Launcher::Winetricks:
        return QStringLiteral("winetricks");
    case Launcher::PlayOnLinux:
        return QStringLiteral("PlayOnLinux");
    }
    return {};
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

std::optional<QString> prefixAt(const QString &folder)
{
    for (const QString &place : {folder, folder + QStringLiteral("/pfx")}) {
        if (isPrefix(place)) {
            const QString path = canonical(place);
            if (!path.isEmpty())
                return path;
        }
    }
    return std::nullopt;
}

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

QList<Candidate> plainWineCandidates(const QString &home, const QString &winePrefixVariable)
{
    QList<Candidate> candidates;
    // A relative $WINEPREFIX names no place the program can know.
    if (QDir::isAbsolutePath(winePrefixVariable))
        candidates.append({QDir::cleanPath(winePrefixVariable), Launcher::Wine, {}, 0});
    candidates.append({home + QStringLiteral("/.wine"), Launcher::Wine, {}, 0});
    return candidates;
}

namespace {

// Every subfolder of the place, named after its folder.
QList<Candidate> candidatesIn(const Place &place)
{
    QList<Candidate> candidates;
    for (const QString &name : sortedNames(place.path))
        candidates.append({place.path + u'/' + name, place.launcher, {}, 0});
    return candidates;
}

QList<Candidate> lutrisGames(const QString &gamesFolder, const QString &home)
{
    QList<Candidate> candidates;
    for (const QString &name : sortedNames(gamesFolder)) {
        if (!name.endsWith(QLatin1String(".yml")))
            continue;
        const QString prefix
            = withHome(LauncherFiles::lutrisPrefix(readSmallFile(gamesFolder + u'/' + name)), home);
        if (QDir::isAbsolutePath(prefix))
            candidates.append({prefix, Launcher::Lutris, LauncherFiles::lutrisSlug(name), 0});
    }
    return candidates;
}

QList<Candidate> heroicGames(const QString &configFolder, const QString &home)
{
    QHash<QString, QString> titles;
    for (const char *cache :
         {"/store_cache/gog_library.json", "/store_cache/legendary_library.json",
          "/store_cache/nile_library.json", "/sideload_apps/library.json"}) {
        const auto found
            = LauncherFiles::heroicTitles(readSmallFile(configFolder + QLatin1String(cache)));
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            titles.insert(it.key(), it.value()); // app names are the stores' own: none in two
    }
    QList<Candidate> candidates;
    const QString games = configFolder + QStringLiteral("/GamesConfig");
    for (const QString &name : sortedNames(games)) {
        if (!name.endsWith(QLatin1String(".json")))
            continue;
        const QString app = name.chopped(5);
        // With Proton the prefix is the folder's pfx, which prefixAt() looks at too.
        const QString folder = withHome(
            LauncherFiles::heroicPrefix(readSmallFile(games + u'/' + name), app).winePrefix, home);
        if (QDir::isAbsolutePath(folder))
            candidates.append({folder, Launcher::Heroic, titles.value(app), 0});
    }
    return candidates;
}

} // namespace

QList<Place> launcherPlaces(const QString &home)
{
    const struct
    {
        const char *path;
        Launcher launcher;
        Keeping keeping;
    } places[] = {
        {"/.local/share/Steam", Launcher::Steam, Keeping::SteamInstallation},
        {"/.steam/steam", Launcher::Steam, Keeping::SteamInstallation},
        {"/.var/app/com.valvesoftware.Steam/.local/share/Steam", Launcher::Steam,
         Keeping::SteamInstallation},
        {"/snap/steam/common/.local/share/Steam", Launcher::Steam, Keeping::SteamInstallation},
        {"/.config/lutris/games", Launcher::Lutris, Keeping::LutrisGames},
        {"/.local/share/lutris/games", Launcher::Lutris, Keeping::LutrisGames},
        {"/.var/app/net.lutris.Lutris/config/lutris/games", Launcher::Lutris, Keeping::LutrisGames},
        {"/.var/app/net.lutris.Lutris/data/lutris/games", Launcher::Lutris, Keeping::LutrisGames},
        {"/.config/heroic", Launcher::Heroic, Keeping::HeroicSettings},
        {"/.var/app/com.heroicgameslauncher.hgl/config/heroic", Launcher::Heroic,
         Keeping::HeroicSettings},
        {"/Games/Heroic/Prefixes/default", Launcher::Heroic, Keeping::PrefixPerFolder},
        {"/.local/share/bottles/bottles", Launcher::Bottles, Keeping::PrefixPerFolder},
        {"/.var/app/com.usebottles.bottles/data/bottles/bottles", Launcher::Bottles,
         Keeping::PrefixPerFolder},
        {"/.local/share/wineprefixes", Launcher::Winetricks, Keeping::PrefixPerFolder},
        {"/.PlayOnLinux/wineprefix", Launcher::PlayOnLinux, Keeping::PrefixPerFolder},
    };
    QList<Place> found;
    for (const auto &place : places)
        found.append({home + QLatin1String(place.path), place.launcher, place.keeping});
    return found;
}

QStringList steamFolders(const QString &home)
{
    QStringList folders;
    for (const Place &place : launcherPlaces(home)) {
        if (place.keeping == Keeping::SteamInstallation)
            folders.append(place.path);
    }
    return folders;
}

QList<Candidate> candidatesAt(const Place &place, const QString &home)
{
    switch (place.keeping) {
    case Keeping::PrefixPerFolder:
        return candidatesIn(place);
    case Keeping::LutrisGames:
        return lutrisGames(place.path, home);
    case Keeping::HeroicSettings:
        return heroicGames(place.path, home);
    case Keeping::SteamInstallation:
        break;
    }
    return {};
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
    const QString userData = root + QStringLiteral("/userdata");
    for (const QString &user : sortedNames(userData)) {
        const auto names = LauncherFiles::shortcutNamesOf(
            readSmallFile(userData + u'/' + user + QStringLiteral("/config/shortcuts.vdf")));
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            mergeName(steam.shortcutNames, it.key(), it.value());
    }
    return steam;
}

SteamLibrary readSteamLibrary(const QString &library)
{
    SteamLibrary found;
    const QString steamApps = library + QStringLiteral("/steamapps");
    const QString compatData = steamApps + QStringLiteral("/compatdata");
    for (const QString &name : sortedNames(compatData)) {
        if (isNumber(name))
            found.candidates.append({compatData + u'/' + name, Launcher::Steam, {}, name.toUInt()});
    }
    const QString manifestStart = QStringLiteral("appmanifest_");
    for (const QString &name : sortedNames(steamApps)) {
        if (!name.startsWith(manifestStart) || !name.endsWith(QLatin1String(".acf")))
            continue;
        const QString number
            = name.mid(manifestStart.size(), name.size() - manifestStart.size() - 4);
        if (isNumber(number))
            mergeName(found.manifestNames, number.toUInt(),
                      LauncherFiles::appManifestName(readSmallFile(steamApps + u'/' + name)));
    }
    return found;
}

namespace {

// A drive about to be listed, with the parts of its name.
struct Named
{
    QString prefix;
    Candidate candidate;
    QString game;
    QString launcher;
    QString name;
};

// Gives the drives that share a name the detail that tells them apart, where it has one.
template<typename Detail>
void tellApart(QList<Named> &named, Detail detail)
{
    QHash<QString, int> count;
    for (const Named &one : std::as_const(named))
        ++count[one.name];
    for (Named &one : named) {
        const QString more = count.value(one.name) > 1 ? detail(one) : QString();
        if (!more.isEmpty())
            one.name = driveName(one.game, one.launcher + more);
    }
}

} // namespace

QList<Drive> drivesOf(const QList<Found> &found, const QHash<quint32, QString> &steamNames,
                      const QString &home)
{
    // Each prefix once, as the candidate that says most of it names it.
    QMap<QString, Candidate> byPrefix;
    for (const Found &one : found) {
        const auto it = byPrefix.constFind(one.prefix);
        if (it == byPrefix.cend() || namesBetter(one.candidate, *it))
            byPrefix.insert(one.prefix, one.candidate);
    }
    QList<Named> named;
    for (auto it = byPrefix.cbegin(); it != byPrefix.cend(); ++it) {
        const QString game = gameName({it.key(), it.value()}, steamNames, home);
        const QString launcher = launcherName(it.value().launcher);
        named.append({it.key(), it.value(), game, launcher, driveName(game, launcher)});
    }
    // Two of the same name: Steam's by their numbers, and any still alike by their places.
    tellApart(named, [](const Named &one) {
        const bool steamNamed = one.candidate.launcher == Launcher::Steam
                                && one.game != QString::number(one.candidate.appId);
        return steamNamed ? QStringLiteral(" %1").arg(one.candidate.appId) : QString();
    });
    tellApart(named, [&home](const Named &one) {
        return QStringLiteral(", %1").arg(homeRelative(one.prefix, home));
    });

    // Each name's collation key once: comparing names through the collator would ask it again for
    // every comparison of the sort.
    QCollator collator{QLocale(QLocale::Japanese, QLocale::Japan)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QCollatorSortKey, qsizetype>> order;
    order.reserve(named.size());
    for (qsizetype i = 0; i < named.size(); ++i)
        order.emplace_back(collator.sortKey(named[i].name), i);
    std::sort(order.begin(), order.end(), [&named](const auto &a, const auto &b) {
        const int compared = a.first.compare(b.first);
        return compared != 0 ? compared < 0 : named[a.second].prefix < named[b.second].prefix;
    });
    QList<Drive> drives;
    drives.reserve(named.size());
    for (const auto &[key, i] : order)
        drives.append({named[i].prefix + QStringLiteral("/drive_c"), named[i].name});
    return drives;
}

// --- PrefixFinder --------------------------------------------------------------------------------

PrefixFinder::PrefixFinder(const QString &home, const QString &winePrefixVariable, QObject *parent)
    : QObject(parent)
    , m_home(home)
    , m_winePrefixVariable(winePrefixVariable)
{
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(BatchIntervalMs);
    connect(&m_batchTimer, &QTimer::timeout, this, &PrefixFinder::publish);
    m_examineTimer.setSingleShot(true);
    m_examineTimer.setInterval(MediumCall::StuckMs);
    connect(&m_examineTimer, &QTimer::timeout, this, &PrefixFinder::examineMore);
}

// Every call is counted until it answers, so that the finder knows whether any place has yet to.
template<typename Call, typename Done>
void PrefixFinder::ask(Call call, Done done)
{
    ++m_callsOut;
    MediumCall::startInBackground(
        this, std::move(call), [this, done = std::move(done)](auto result) {
            --m_callsOut;
            done(std::move(result));
            if (m_callsOut == 0)
                publish(); // the last batch, named and ordered in a call of its own
            if (m_callsOut == 0)
                emit drivesChanged(); // the search is over, even if nothing new was found
        });
}

void PrefixFinder::start()
{
    if (std::exchange(m_started, true))
        return;
    examine(plainWineCandidates(m_home, m_winePrefixVariable));
    for (const Place &place : launcherPlaces(m_home)) {
        if (place.keeping == Keeping::SteamInstallation) {
            ask([folder = place.path] { return readSteam(folder); },
                [this](const Steam &steam) {
                    addSteamNames(steam.shortcutNames);
                    readLibraries(steam.libraries);
                });
        } else {
            ask([place, home = m_home] { return candidatesAt(place, home); },
                [this](const QList<Candidate> &found) { examine(found); });
        }
    }
}

// Each candidate in a call of its own, each once however many places lead to it. At most
// MostExamined are asked at once, the next as one answers: a home of thousands of prefixes asks no
// more of the interface thread at a time than a few. A candidate that has not answered in
// MediumCall::StuckMs (on a medium that does not answer) no longer counts among them, so that
// candidates on dead media hold up only themselves.
void PrefixFinder::examine(const QList<Candidate> &candidates)
{
    for (const Candidate &candidate : candidates) {
        // A folder that two launchers record is asked for each: each may name it otherwise.
        const QString asked
            = candidate.folder + u'\n' + launcherName(candidate.launcher) + u'\n' + candidate.game;
        if (m_candidatesAsked.contains(asked))
            continue;
        m_candidatesAsked.insert(asked);
        m_toExamine.push_back(candidate);
    }
    examineMore();
}

void PrefixFinder::examineMore()
{
    const auto answering = [this] {
        return std::count_if(
            m_examined.cbegin(), m_examined.cend(),
            [](const QElapsedTimer &since) { return !since.hasExpired(MediumCall::StuckMs); });
    };
    while (!m_toExamine.empty() && answering() < MostExamined) {
        const Candidate candidate = m_toExamine.front();
        m_toExamine.pop_front();
        const quint64 number = ++m_examinations;
        m_examined[number].start();
        ask([folder = candidate.folder] { return prefixAt(folder); },
            [this, candidate, number](const std::optional<QString> &prefix) {
                m_examined.remove(number);
                if (prefix) {
                    m_found.append({*prefix, candidate});
                    update();
                }
                examineMore();
            });
    }
    if (!m_toExamine.empty())
        m_examineTimer.start(); // some may count as stuck by then
}

// Each library once, however many Steam folders list it (~/.steam/steam is often a link).
void PrefixFinder::readLibraries(const QStringList &libraries)
{
    for (const QString &library : libraries) {
        if (m_librariesAsked.contains(library))
            continue;
        m_librariesAsked.append(library);
        ask([library] { return readSteamLibrary(library); },
            [this](const SteamLibrary &found) {
                addSteamNames(found.manifestNames);
                examine(found.candidates);
            });
    }
}

void PrefixFinder::addSteamNames(const QHash<quint32, QString> &names)
{
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        mergeName(m_steamNames, it.key(), it.value());
    if (!names.isEmpty())
        update();
}

// What was found reaches the drives in batches, as Qt's file system model hands out the files it
// finds: the first once FirstBatch prefixes or names have come, then at most once every
// BatchIntervalMs, and the rest once the search is over. Naming and ordering every drive again
// for each one found would cost the interface thread a time that grows with the square of their
// number.
void PrefixFinder::update()
{
    ++m_unpublished;
    if (!m_publishedOnce && m_unpublished >= FirstBatch)
        publish();
    else if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

// The drives are named and ordered off the interface thread too: thousands of names take a while.
// A batch whose drives come after a later one was asked for is dropped: the later holds all it
// holds.
void PrefixFinder::publish()
{
    m_batchTimer.stop();
    if (m_unpublished == 0)
        return;
    m_unpublished = 0;
    m_publishedOnce = true;
    const int batch = ++m_batchesAsked;
    ask([found = m_found, names = m_steamNames,
         home = m_home] { return drivesOf(found, names, home); },
        [this, batch](QList<Drive> drives) {
            if (batch != m_batchesAsked || drives == m_drives)
                return;
            m_drives = std::move(drives);
            emit drivesChanged();
        });
}

} // namespace SavePlaces
