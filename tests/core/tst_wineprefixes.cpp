#include "savefixtures.h"
#include "testmain.h"
#include "winehome.h"
#include "wineprefixes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace WineHome;

// Finding the Wine prefixes of a home folder and naming them: the places looked at in a home made
// for the test. The launchers' files themselves are read in tst_launcherfiles.
class tst_WinePrefixes : public QObject
{
    Q_OBJECT

private slots:
    void homeRelative_data();
    void homeRelative();

    void findsEveryPrefixOfTheHome();
    void steamLinkIsTheSameSteam();
    void winePrefixVariable_data();
    void winePrefixVariable();
    void nothingInAnEmptyHome();
};

namespace {

// Every prefix that the functions find in the home, in the order the window asks them, as the
// window dedupes them: each Steam library once, each prefix by its resolved path.
QList<WinePrefixes::Prefix> everyPrefix(const QString &home, const QString &winePrefix = {})
{
    QList<WinePrefixes::Prefix> found
        = WinePrefixes::plainWinePrefixes(home, winePrefix) + WinePrefixes::bottlesPrefixes(home);
    QStringList librariesAsked;
    for (const QString &folder : WinePrefixes::steamFolders(home)) {
        const WinePrefixes::Steam steam = WinePrefixes::readSteam(folder);
        for (const QString &library : steam.libraries) {
            if (librariesAsked.contains(library))
                continue;
            librariesAsked.append(library);
            found += WinePrefixes::protonPrefixes(library, steam.shortcutNames);
        }
    }
    return found;
}

} // namespace

void tst_WinePrefixes::homeRelative_data()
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

void tst_WinePrefixes::homeRelative()
{
    QFETCH(QString, path);
    QFETCH(QString, home);
    QFETCH(QString, shown);
    QCOMPARE(WinePrefixes::homeRelative(path, home), shown);
}

// Each prefix of the home is found once, named after its game, its bottle or its place; the
// folders that are no prefix are left out.
void tst_WinePrefixes::findsEveryPrefixOfTheHome()
{
    QTemporaryDir home;
    QTemporaryDir secondDisk;
    const QString library = secondDisk.filePath("SteamLibrary");
    const QList<PrefixDrive> drives = make(home.path(), library);
    QVERIFY(!drives.isEmpty());

    QMap<QString, QString> expected; // name -> resolved prefix path
    for (const PrefixDrive &drive : drives)
        expected.insert(drive.name, QFileInfo(drive.prefix).canonicalFilePath());
    QMap<QString, QString> found;
    for (const WinePrefixes::Prefix &prefix : everyPrefix(home.path())) {
        QVERIFY2(!found.contains(prefix.name), qPrintable(prefix.name));
        found.insert(prefix.name, prefix.path);
        QVERIFY(QFileInfo(prefix.driveRoot()).isDir());
    }
    QCOMPARE(found, expected);
}

// ~/.steam/steam, a link to Steam's folder, gives the same libraries and names, so that the window
// asks each library once; a folder without Steam gives none.
void tst_WinePrefixes::steamLinkIsTheSameSteam()
{
    QTemporaryDir home;
    QTemporaryDir secondDisk;
    const QString library = QDir::cleanPath(secondDisk.filePath("SteamLibrary"));
    QVERIFY(!make(home.path(), library).isEmpty());
    const QStringList folders = WinePrefixes::steamFolders(home.path());
    QCOMPARE(folders.size(), 3);
    const WinePrefixes::Steam native = WinePrefixes::readSteam(folders[0]);
    const WinePrefixes::Steam linked = WinePrefixes::readSteam(folders[1]);
    const QString steam = QFileInfo(folders[0]).canonicalFilePath();
    QCOMPARE(native.libraries, QStringList({steam, library}));
    QCOMPARE(linked.libraries, native.libraries);
    QCOMPARE(linked.shortcutNames, native.shortcutNames);
    QCOMPARE(native.shortcutNames.value(NonSteamAppId), QStringLiteral("タルヴェロ 非Steam版"));

    const WinePrefixes::Steam none = WinePrefixes::readSteam(home.filePath("nothing"));
    QVERIFY(none.libraries.isEmpty());
    // A library of another disk is never looked at while Steam's lists are read.
    QVERIFY(WinePrefixes::readSteam(library).libraries
            == QStringList{QFileInfo(library).canonicalFilePath()});
}

void tst_WinePrefixes::winePrefixVariable_data()
{
    QTest::addColumn<QString>("variable"); // relative to the temporary folder, or "~/.wine"
    QTest::addColumn<QStringList>("names");
    QTest::newRow("unset") << QString() << QStringList{"C: (Wine ~/.wine)"};
    QTest::newRow("the same prefix as ~/.wine") << "~/.wine" << QStringList{"C: (Wine ~/.wine)"};
    QTest::newRow("a prefix of its own")
        << "games/talvero" << QStringList{"C: (Wine <temp>/games/talvero)", "C: (Wine ~/.wine)"};
    QTest::newRow("a folder that is no prefix")
        << "games/empty" << QStringList{"C: (Wine ~/.wine)"};
    QTest::newRow("relative, naming no known place")
        << "relative" << QStringList{"C: (Wine ~/.wine)"};
}

void tst_WinePrefixes::winePrefixVariable()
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
    QStringList found;
    for (const WinePrefixes::Prefix &prefix : WinePrefixes::plainWinePrefixes(home, value))
        found.append(prefix.name);
    names.replaceInStrings("<temp>", QDir::cleanPath(temp.path()));
    QCOMPARE(found, names);
}

void tst_WinePrefixes::nothingInAnEmptyHome()
{
    QTemporaryDir home;
    QVERIFY(everyPrefix(home.path()).isEmpty());
    QVERIFY(everyPrefix(home.filePath("missing")).isEmpty());
}

TALVERO_TEST_MAIN(tst_WinePrefixes)
#include "tst_wineprefixes.moc"
