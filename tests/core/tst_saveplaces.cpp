#include "faultfs.h"
#include "mediumcall.h"
#include "patience.h"
#include "savefixtures.h"
#include "saveplaces.h"
#include "testmain.h"
#include "winehome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace SavePlaces;
using namespace WineHome;

// Finding the Wine prefixes of every launcher in a home made for the test, naming them and putting
// them in one order, with a place that does not answer holding up only itself.
class tst_SavePlaces : public QObject
{
    Q_OBJECT

private slots:
    void homeRelative_data();
    void homeRelative();
    void drivesAreInOneNaturalOrder();
    void sameNamesAreToldApart_data();
    void sameNamesAreToldApart();
    void aPrefixIsNamedByWhatSaysMostOfIt();

    void findsEveryPrefixOfTheHome();
    void steamLinkIsTheSameSteam();
    void winePrefixVariable_data();
    void winePrefixVariable();
    void nothingInAnEmptyHome();
    void deadPlacesHoldUpOnlyThemselves();
    void manyPrefixesComeInBatches();
};

namespace {

// Every drive the finder gives once it has heard from every place; false if it never does.
bool findAll(const QString &home, QList<Drive> *drives, const QString &winePrefix = {})
{
    PrefixFinder finder(home, winePrefix);
    finder.start();
    if (!QTest::qWaitFor([&finder] { return !finder.searching(); }, PatienceMs))
        return false;
    *drives = finder.drives();
    return true;
}

QStringList namesOf(const QList<Drive> &drives)
{
    QStringList names;
    for (const Drive &drive : drives)
        names.append(drive.name);
    return names;
}

Found steamFound(const QString &prefix, quint32 appId)
{
    return {prefix, {prefix, Launcher::Steam, {}, appId}};
}

Found namedFound(const QString &prefix, Launcher launcher, const QString &game = {})
{
    return {prefix, {prefix, launcher, game, 0}};
}

} // namespace

void tst_SavePlaces::homeRelative_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("shown");
    QTest::newRow("below the home") << "/home/p/.wine"
                                    << "/home/p"
                                    << "~/.wine";
    QTest::newRow("the home itself") << "/home/p/"
                                     << "/home/p"
                                     << "~";
    QTest::newRow("a name that begins like the home") << "/home/p2/.wine"
                                                      << "/home/p"
                                                      << "/home/p2/.wine";
    QTest::newRow("elsewhere") << "/opt/wine/prefix"
                               << "/home/p"
                               << "/opt/wine/prefix";
    QTest::newRow("the home is the root") << "/.wine"
                                          << "/"
                                          << "/.wine";
}

void tst_SavePlaces::homeRelative()
{
    QFETCH(QString, path);
    QFETCH(QString, home);
    QFETCH(QString, shown);
    QCOMPARE(SavePlaces::homeRelative(path, home), shown);
}

// Latin names before Japanese ones, numbers by their value, letter case aside; the same order
// whatever order the places answered in.
void tst_SavePlaces::drivesAreInOneNaturalOrder()
{
    const QList<Found> found = {
        namedFound("/p/a", Launcher::Bottles, QStringLiteral("Talvero 10")),
        namedFound("/p/b", Launcher::Bottles, QStringLiteral("タルヴェロ")),
        namedFound("/p/c", Launcher::Bottles, QStringLiteral("talvero 2")),
        namedFound("/p/d", Launcher::Bottles, QStringLiteral("Alpha")),
        namedFound("/p/e", Launcher::Bottles, QStringLiteral("あかつき")),
    };
    const QStringList expected = {
        QStringLiteral("Alpha — C: (Bottles)"),      QStringLiteral("talvero 2 — C: (Bottles)"),
        QStringLiteral("Talvero 10 — C: (Bottles)"), QStringLiteral("あかつき — C: (Bottles)"),
        QStringLiteral("タルヴェロ — C: (Bottles)"),
    };
    QList<Found> shuffled = found;
    std::sort(shuffled.begin(), shuffled.end(),
              [](const Found &a, const Found &b) { return a.prefix < b.prefix; });
    do {
        const QList<Drive> drives = drivesOf(shuffled, {}, "/home/p");
        QCOMPARE(namesOf(drives), expected);
        QCOMPARE(drives.first().root, QStringLiteral("/p/d/drive_c"));
    } while (
        std::next_permutation(shuffled.begin(), shuffled.end(),
                              [](const Found &a, const Found &b) { return a.prefix < b.prefix; }));
}

void tst_SavePlaces::sameNamesAreToldApart_data()
{
    QTest::addColumn<QList<Found>>("found");
    QTest::addColumn<QStringList>("names");
    const QHash<quint32, QString> steamNames = {{10, "Talvero"}, {20, "Talvero"}};
    QTest::newRow("one game in two launchers: the launcher tells them apart")
        << QList<Found>{namedFound("/h/a", Launcher::Bottles, "Talvero"),
                        namedFound("/h/b", Launcher::Winetricks, "Talvero")}
        << QStringList{"Talvero — C: (Bottles)", "Talvero — C: (winetricks)"};
    QTest::newRow("two Steam games of one name: their numbers")
        << QList<Found>{steamFound("/h/s/20/pfx", 20), steamFound("/h/s/10/pfx", 10)}
        << QStringList{"Talvero — C: (Steam 10)", "Talvero — C: (Steam 20)"};
    QTest::newRow("one Steam game in two Steams: their places")
        << QList<Found>{steamFound("/h/flatpak/10/pfx", 10), steamFound("/h/native/10/pfx", 10)}
        << QStringList{"Talvero — C: (Steam, ~/flatpak/10/pfx)",
                       "Talvero — C: (Steam, ~/native/10/pfx)"};
    QTest::newRow("two bottles of one name elsewhere: their places")
        << QList<Found>{namedFound("/h/x/Talvero", Launcher::PlayOnLinux, "Talvero"),
                        namedFound("/mnt/Talvero", Launcher::PlayOnLinux, "Talvero")}
        << QStringList{"Talvero — C: (PlayOnLinux, /mnt/Talvero)",
                       "Talvero — C: (PlayOnLinux, ~/x/Talvero)"};
}

void tst_SavePlaces::sameNamesAreToldApart()
{
    QFETCH(QList<Found>, found);
    QFETCH(QStringList, names);
    const QHash<quint32, QString> steamNames = {{10, "Talvero"}, {20, "Talvero"}};
    QCOMPARE(namesOf(drivesOf(found, steamNames, "/h")), names);
}

// A prefix reached through several places is one drive, named by the launcher that records most
// of it: Steam's manifest before a launcher's name for it, that before a folder's name.
void tst_SavePlaces::aPrefixIsNamedByWhatSaysMostOfIt()
{
    const QString prefix = "/h/Games/Heroic/Prefixes/default/Talvero";
    const Found byFolder = namedFound(prefix, Launcher::Heroic);
    const Found byRecord = namedFound(prefix, Launcher::Heroic, "Talvero Fleet Command");
    const Found bySteam = steamFound(prefix, 7);
    const QHash<quint32, QString> steamNames = {{7, "Talvero on Steam"}};
    QCOMPARE(namesOf(drivesOf({byFolder, byRecord}, steamNames, "/h")),
             QStringList{"Talvero Fleet Command — C: (Heroic)"});
    QCOMPARE(namesOf(drivesOf({byRecord, byFolder}, steamNames, "/h")),
             QStringList{"Talvero Fleet Command — C: (Heroic)"});
    QCOMPARE(namesOf(drivesOf({byFolder}, steamNames, "/h")), QStringList{"Talvero — C: (Heroic)"});
    QCOMPARE(namesOf(drivesOf({byRecord, bySteam}, steamNames, "/h")),
             QStringList{"Talvero on Steam — C: (Steam)"});
}

// Each prefix of the home is found once, named after its game, its bottle or its place; the
// folders that are no prefix are left out; every start gives the same list.
void tst_SavePlaces::findsEveryPrefixOfTheHome()
{
    QTemporaryDir home;
    QTemporaryDir secondDisk;
    const QString library = secondDisk.filePath("SteamLibrary");
    const QList<PrefixDrive> made = make(home.path(), library);
    QVERIFY(!made.isEmpty());

    QMap<QString, QString> expected; // name -> drive_c, links resolved
    for (const PrefixDrive &drive : made)
        expected.insert(drive.name, QFileInfo(drive.prefix + "/drive_c").canonicalFilePath());
    QList<Drive> drives;
    QVERIFY(findAll(home.path(), &drives));
    QMap<QString, QString> found;
    for (const Drive &drive : drives) {
        QVERIFY2(!found.contains(drive.name), qPrintable(drive.name));
        found.insert(drive.name, drive.root);
    }
    QCOMPARE(found, expected);
    for (int start = 0; start < 2; ++start) {
        QList<Drive> again;
        QVERIFY(findAll(home.path(), &again));
        QCOMPARE(namesOf(again), namesOf(drives));
    }
}

// ~/.steam/steam, a link to Steam's folder, gives the same libraries and names; a folder without
// Steam gives none.
void tst_SavePlaces::steamLinkIsTheSameSteam()
{
    QTemporaryDir home;
    QTemporaryDir secondDisk;
    const QString library = QDir::cleanPath(secondDisk.filePath("SteamLibrary"));
    QVERIFY(!make(home.path(), library).isEmpty());
    const QStringList folders = steamFolders(home.path());
    const Steam native = readSteam(folders[0]);
    const Steam linked = readSteam(folders[1]);
    const QString steam = QFileInfo(folders[0]).canonicalFilePath();
    QCOMPARE(native.libraries, QStringList({steam, library}));
    QCOMPARE(linked.libraries, native.libraries);
    QCOMPARE(linked.shortcutNames, native.shortcutNames);
    QCOMPARE(native.shortcutNames.value(NonSteamAppId), QStringLiteral("タルヴェロ 非Steam版"));

    QVERIFY(readSteam(home.filePath("nothing")).libraries.isEmpty());
    // A library of another disk is never looked at while Steam's lists are read.
    QCOMPARE(readSteam(library).libraries, QStringList{QFileInfo(library).canonicalFilePath()});
}

void tst_SavePlaces::winePrefixVariable_data()
{
    QTest::addColumn<QString>("variable"); // relative to the temporary folder, or "~/.wine"
    QTest::addColumn<QStringList>("names");
    QTest::newRow("unset") << QString() << QStringList{"~/.wine — C: (Wine)"};
    QTest::newRow("the same prefix as ~/.wine") << "~/.wine" << QStringList{"~/.wine — C: (Wine)"};
    QTest::newRow("a prefix of its own")
        << "games/talvero"
        << QStringList{"<temp>/games/talvero — C: (Wine)", "~/.wine — C: (Wine)"};
    QTest::newRow("a folder that is no prefix")
        << "games/empty" << QStringList{"~/.wine — C: (Wine)"};
    QTest::newRow("relative, naming no known place")
        << "relative" << QStringList{"~/.wine — C: (Wine)"};
}

void tst_SavePlaces::winePrefixVariable()
{
    QFETCH(QString, variable);
    QFETCH(QStringList, names);
    QTemporaryDir temp;
    const QString home = temp.filePath("home");
    QVERIFY(makePrefix(home + "/.wine"));
    QVERIFY(makePrefix(temp.filePath("games/talvero")));
    QVERIFY(QDir().mkpath(temp.filePath("games/empty/drive_c")));
    QString value = variable;
    if (variable.startsWith("~"))
        value = home + variable.mid(1);
    else if (variable.startsWith("games"))
        value = temp.filePath(variable);
    QList<Drive> drives;
    QVERIFY(findAll(home, &drives, value));
    names.replaceInStrings("<temp>", QDir::cleanPath(temp.path()));
    QCOMPARE(namesOf(drives), names);
}

void tst_SavePlaces::nothingInAnEmptyHome()
{
    QTemporaryDir home;
    QList<Drive> drives;
    QVERIFY(findAll(home.path(), &drives));
    QVERIFY(drives.isEmpty());
    QVERIFY(findAll(home.filePath("missing"), &drives));
    QVERIFY(drives.isEmpty());
}

// One game's compatdata folder and $WINEPREFIX lead onto a disk that does not answer: every other
// prefix, of the same library and ~/.wine too, is found while it holds its requests; once it
// answers, its prefixes join the list.
void tst_SavePlaces::deadPlacesHoldUpOnlyThemselves()
{
    QString whyNot;
    if (!FaultFs::available(&whyNot))
        QSKIP(qPrintable(whyNot));
    QTemporaryDir backing;
    QVERIFY(makePrefix(backing.filePath("compat/pfx")));
    QVERIFY(makePrefix(backing.filePath("wineprefix")));
    FaultFs disk;
    QString error;
    QVERIFY2(disk.mount(backing.path(), &error), qPrintable(error));
    QTemporaryDir home;
    QTemporaryDir secondDisk;
    const QList<PrefixDrive> made = make(home.path(), secondDisk.filePath("SteamLibrary"));
    QVERIFY(!made.isEmpty());
    const QString compatData = home.filePath(".local/share/Steam/steamapps/compatdata");
    QVERIFY(QFile::link(disk.mountPoint() + "/compat", compatData + "/2000900"));
    // More folders on the dead disk than are looked at at once, looked at before every other.
    for (int i = 0; i < PrefixFinder::MostExamined + 8; ++i)
        QVERIFY(
            QFile::link(disk.mountPoint() + "/gone", compatData + "/" + QString::number(1000 + i)));
    QVERIFY(
        Fixtures::writeFile(home.filePath(".local/share/Steam/steamapps/appmanifest_2000900.acf"),
                            "\"AppState\" { \"name\" \"Talvero on a Dead Disk\" }"));
    disk.stall(FaultFs::Stall::Root);

    PrefixFinder finder(home.path(), disk.mountPoint() + "/wineprefix");
    finder.start();
    const auto everyMadeOne = [&finder, &made] {
        const QStringList names = namesOf(finder.drives());
        return std::all_of(made.cbegin(), made.cend(), [&names](const PrefixDrive &drive) {
            return names.contains(drive.name);
        });
    };
    const bool allFound = QTest::qWaitFor(everyMadeOne, MediumCall::StuckMs + PatienceMs);
    const bool held = QTest::qWaitFor([&disk] { return disk.held() > 0; }, PatienceMs);
    const bool stillSearching = finder.searching();
    disk.release();
    QVERIFY2(allFound, qPrintable(namesOf(finder.drives()).join(" | ")));
    QVERIFY(held);
    QVERIFY(stillSearching);
    QVERIFY(QTest::qWaitFor([&finder] { return !finder.searching(); }, PatienceMs));
    const QStringList names = namesOf(finder.drives());
    QVERIFY2(names.contains("Talvero on a Dead Disk — C: (Steam)"), qPrintable(names.join(" | ")));
    QVERIFY2(names.contains(QDir::cleanPath(disk.mountPoint()) + "/wineprefix — C: (Wine)"),
             qPrintable(names.join(" | ")));
}

// A library of many prefixes reaches the drives in a few batches, not one change per prefix, and
// the last batch holds every prefix, in order.
void tst_SavePlaces::manyPrefixesComeInBatches()
{
    constexpr int Prefixes = 3 * PrefixFinder::FirstBatch;
    QTemporaryDir home;
    const QString compatData = home.filePath(".local/share/Steam/steamapps/compatdata");
    QVERIFY(QDir().mkpath(home.filePath(".local/share/Steam/steamapps")));
    for (int i = 0; i < Prefixes; ++i)
        QVERIFY(makePrefix(QStringLiteral("%1/%2/pfx").arg(compatData).arg(2000100 + i)));
    PrefixFinder finder(home.path(), {});
    int changes = 0;
    connect(&finder, &PrefixFinder::drivesChanged, this, [&changes] { ++changes; });
    QElapsedTimer searching;
    searching.start();
    finder.start();
    QVERIFY(QTest::qWaitFor([&finder] { return !finder.searching(); }, PatienceMs));
    QCOMPARE(finder.drives().size(), Prefixes);
    QCOMPARE(finder.drives().first().name, QStringLiteral("2000100 — C: (Steam)"));
    // The first batch, one a second while the search goes on, the last, and the search's end.
    const qint64 mostChanges = 3 + searching.elapsed() / PrefixFinder::BatchIntervalMs;
    QVERIFY2(changes <= mostChanges, qPrintable(QStringLiteral("%1 changes").arg(changes)));
}

TALVERO_TEST_MAIN(tst_SavePlaces)
#include "tst_saveplaces.moc"
