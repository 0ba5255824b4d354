#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <optional>

// Where a Windows game keeps its saves on Linux: the Wine prefixes of the user's home, those of
// plain Wine and of every launcher that keeps prefixes (Steam's Proton in every library, Lutris,
// Heroic, Bottles, winetricks, PlayOnLinux). A prefix is a folder that holds `drive_c` and
// `system.reg`; the file selection window offers its `drive_c` as a drive named after the game.
//
// The looking functions look at folders and files, which may wait on their medium: off the
// interface thread only. `PrefixFinder` asks each place in a call of its own.
namespace SavePlaces {

// What a prefix's drive_c is to the Windows programs in it, and so to the player: drive C.
inline const QString PrefixDriveLetter = QStringLiteral("C:");

enum class Launcher { Wine, Steam, Lutris, Heroic, Bottles, Winetricks, PlayOnLinux };

// The launcher as the drive's name shows it: "Steam", "Lutris", …
QString launcherName(Launcher launcher);

// A folder that is, or may hold, a Wine prefix, and what its launcher says of it.
struct Candidate
{
    QString folder;
    Launcher launcher = Launcher::Wine;
    QString game;      // the name its launcher records; empty where it records none
    quint32 appId = 0; // Steam's, named later from every library's manifests and shortcuts
};

// A prefix found, its symbolic links resolved, as a drive of the list.
struct Drive
{
    QString root; // the prefix's drive_c
    QString name; // "<game> — C: (<launcher>)"
    bool operator==(const Drive &) const = default;
};

// --- Looking -------------------------------------------------------------------------------------

// Whether there are prefixes to look for: not on Windows, where the game runs as it is.
bool looksForPrefixes();

// Whether the folder is a Wine prefix.
bool isPrefix(const QString &folder);

// The prefix the candidate is, or holds as `pfx` (as Proton's prefixes do), links resolved.
std::optional<QString> prefixAt(const QString &folder);

// The path as a drive's name shows it: below the home folder, with "~" standing for it.
QString homeRelative(const QString &path, const QString &home);

// $WINEPREFIX, when set to an absolute path, and ~/.wine.
QList<Candidate> plainWineCandidates(const QString &home, const QString &winePrefixVariable);

// How a launcher keeps its prefixes, or says where they are, in one of its places.
enum class Keeping {
    PrefixPerFolder,  // every subfolder is a prefix, named after its folder
    LutrisGames,      // games/<slug>-<number>.yml: each game's prefix, the game named by its slug
    HeroicSettings,   // GamesConfig/<app>.json: each game's prefix (holding `pfx` with Proton),
                      // the game named by its title in the library caches beside it
    SteamInstallation // libraries whose compatdata/<appid> hold Proton's prefixes: readSteam()
};

struct Place
{
    QString path;
    Launcher launcher;
    Keeping keeping;
};

// Every place of the home where a launcher keeps its prefixes: Steam (native, by two paths that
// are often one, Flatpak and Snap), Lutris (its older and newer places and its Flatpak's), Heroic
// (native and Flatpak, and its default prefixes), Bottles (native and Flatpak), winetricks and
// PlayOnLinux. Only paths: nothing is looked at.
QList<Place> launcherPlaces(const QString &home);

// The places of Steam installations among them.
QStringList steamFolders(const QString &home);

// The candidates of one place but a Steam installation's, read by its launcher's files or by the
// names of its subfolders alone: a link onto a medium that does not answer is not followed here,
// but when its own candidate is looked at.
QList<Candidate> candidatesAt(const Place &place, const QString &home);

// What a Steam installation says: its libraries (its own folder first) and the names of its
// non-Steam games by app id. No libraries when the folder holds no Steam. The libraries are as
// listed, not looked at: one may be on a drive that does not answer.
struct Steam
{
    QStringList libraries;
    QHash<quint32, QString> shortcutNames;
};
Steam readSteam(const QString &steamFolder);

// What one Steam library holds: a candidate for each compatdata/<appid> folder, by its name alone,
// and the names of the games whose manifests it holds, which may name the prefixes of another
// library (app ids are global).
struct SteamLibrary
{
    QList<Candidate> candidates;
    QHash<quint32, QString> manifestNames;
};
SteamLibrary readSteamLibrary(const QString &library);

// --- Naming and ordering -------------------------------------------------------------------------

// The drives of the prefixes found, each once: a prefix found through several candidates takes the
// name of the one that records most (a launcher's own record before a folder's name). Named after
// the game, Steam's by `steamNames` or by the number; two of the same name are told apart by
// Steam's number or by the place. In one natural order of their names, Japanese and Latin alike,
// whatever answered first.
struct Found
{
    QString prefix; // links resolved
    Candidate candidate;
};
QList<Drive> drivesOf(const QList<Found> &found, const QHash<quint32, QString> &steamNames,
                      const QString &home);

// --- Asking every place --------------------------------------------------------------------------

// Asks every place of the home for its prefixes, each in a call of its own, each Steam library and
// each prefix too, in the background of the calls the user waits for: a place on a medium that
// does not answer holds up only itself. The drives change in batches as places answer; names and
// order are the same whatever answers first.
class PrefixFinder final : public QObject
{
    Q_OBJECT

public:
    PrefixFinder(const QString &home, const QString &winePrefixVariable, QObject *parent = nullptr);

    // How the prefixes found reach drives(): the first batch once this many have come, then a
    // batch at most this often, and the last once the search is over.
    static constexpr int FirstBatch = 100;
    static constexpr int BatchIntervalMs = 1000;
    // How many candidates are looked at at once, not counting those stuck on their medium.
    static constexpr int MostExamined = 64;

    // Starts the calls; once only.
    void start();

    // The drives found so far, in their order.
    QList<Drive> drives() const { return m_drives; }

    // Whether any place has yet to answer.
    bool searching() const { return m_callsOut > 0; }

signals:
    void drivesChanged();

private:
    template<typename Call, typename Done>
    void ask(Call call, Done done);
    void examine(const QList<Candidate> &candidates);
    void examineMore();
    void readLibraries(const QStringList &libraries);
    void addSteamNames(const QHash<quint32, QString> &names);
    void update();
    void publish();

    QString m_home;
    QString m_winePrefixVariable;
    bool m_started = false;
    int m_callsOut = 0;
    QStringList m_librariesAsked;
    QSet<QString> m_candidatesAsked;
    std::deque<Candidate> m_toExamine;
    QHash<quint64, QElapsedTimer> m_examined; // the candidates being looked at, since when
    quint64 m_examinations = 0;
    QTimer m_examineTimer;
    QList<Found> m_found;
    QHash<quint32, QString> m_steamNames;
    QList<Drive> m_drives;
    int m_unpublished = 0; // prefixes and names found since the last batch
    bool m_publishedOnce = false;
    int m_batchesAsked = 0;
    QTimer m_batchTimer;
};

} // namespace SavePlaces
