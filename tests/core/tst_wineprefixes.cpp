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
using Names = QHash<quint32, QString>;

// Finding the Wine prefixes of a home folder and naming them: Steam's files read from bytes,
// damaged ones included, and the places looked at in a home made for the test.
class tst_WinePrefixes : public QObject
{
    Q_OBJECT

private slots:
    void libraryPaths_data();
    void libraryPaths();
    void appManifestName_data();
    void appManifestName();
    void shortcutNames_data();
    void shortcutNames();
    void shortcutsCutShortKeepWholeShortcuts();
    void homeRelative_data();
    void homeRelative();

    void findsEveryPrefixOfTheHome();
    void steamLinkIsTheSameSteam();
    void winePrefixVariable_data();
    void winePrefixVariable();
    void nothingInAnEmptyHome();
};

namespace {

QByteArray oneShortcut(const QByteArray &idKey, quint32 id, const QByteArray &nameKey,
                       const QByteArray &name)
{
    return binaryMap("shortcuts",
                     binaryMap("0", binaryInt32(idKey, id) + binaryString(nameKey, name)))
           + '\x08';
}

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

void tst_WinePrefixes::libraryPaths_data()
{
    QTest::addColumn<QByteArray>("vdf");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("as Steam writes it now") << QByteArray(
        "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/p/.local/share/"
        "Steam\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\""
        "29\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/ゲーム/SteamLibrary\"\n"
        "\t}\n}\n") << QStringList{"/home/p/.local/share/Steam", "/mnt/ゲーム/SteamLibrary"};
    QTest::newRow("the older form, numbered paths") << QByteArray(
        "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
        "\t\"ContentStatsID\"\t\t\"-123\"\n\t\"1\"\t\t\"/mnt/games/SteamLibrary\"\n}\n")
                                                    << QStringList{"/mnt/games/SteamLibrary"};
    QTest::newRow("escapes, comments, bare words and conditions")
        << QByteArray("// written by hand\nlibraryfolders { 0 { Path \"/mnt/a \\\"b\\\"\\\\c\" "
                      "[$LINUX] } }")
        << QStringList{"/mnt/a \"b\"\\c"};
    QTest::newRow("a library listed twice is one")
        << QByteArray("\"libraryfolders\" { \"0\" { \"path\" \"/x\" } \"1\" { \"path\" \"/x\" } }")
        << QStringList{"/x"};
    QTest::newRow("cut short inside a path: the paths before it")
        << QByteArray("\"libraryfolders\" { \"0\" { \"path\" \"/x\" } \"1\" { \"path\" \"/mnt/g")
        << QStringList{"/x"};
    QTest::newRow("braces that close nothing")
        << QByteArray("} } \"path\" \"/y\" }") << QStringList{"/y"};
    QTest::newRow("nested far deeper than any of Steam's files: the paths before")
        << QByteArray("\"0\" { \"path\" \"/x\" }") + QByteArray(100000, '{') + "\"path\" \"/y\""
        << QStringList{"/x"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("a path with no value") << QByteArray("\"path\"") << QStringList{};
    QTest::newRow("binary bytes") << QByteArray("\x00\x01\x02{\xff\"", 6) << QStringList{};
}

void tst_WinePrefixes::libraryPaths()
{
    QFETCH(QByteArray, vdf);
    QFETCH(QStringList, paths);
    QCOMPARE(WinePrefixes::libraryPathsOf(vdf), paths);
}

void tst_WinePrefixes::appManifestName_data()
{
    QTest::addColumn<QByteArray>("acf");
    QTest::addColumn<QString>("name");
    QTest::newRow("a manifest") << QByteArray(
        "\"AppState\"\n{\n\t\"appid\"\t\t\"2000100\"\n\t\"name\"\t\t\"タルヴェロ "
        "Gold\"\n\t\"UserConfig\"\n\t{\n\t\t\"name\"\t\t\"other\"\n\t}\n}\n")
                                << QStringLiteral("タルヴェロ Gold");
    QTest::newRow("a name only deeper down")
        << QByteArray("\"AppState\" { \"UserConfig\" { \"name\" \"other\" } }") << QString();
    QTest::newRow("cut short inside the name")
        << QByteArray("\"AppState\" { \"appid\" \"1\" \"name\" \"Talv") << QString();
    QTest::newRow("no AppState") << QByteArray("\"name\" \"x\"") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void tst_WinePrefixes::appManifestName()
{
    QFETCH(QByteArray, acf);
    QFETCH(QString, name);
    QCOMPARE(WinePrefixes::appManifestName(acf), name);
}

void tst_WinePrefixes::shortcutNames_data()
{
    QTest::addColumn<QByteArray>("vdf");
    QTest::addColumn<Names>("names");
    QTest::newRow("as Steam writes them")
        << shortcutsFile({{12, "Another Game"}, {NonSteamAppId, "タルヴェロ"}})
        << Names{{12, "Another Game"}, {NonSteamAppId, QStringLiteral("タルヴェロ")}};
    QTest::newRow("keys in other cases")
        << oneShortcut("AppId", 7, "appname", "seven") << Names{{7, "seven"}};
    QTest::newRow("a shortcut without a name")
        << oneShortcut("appid", 7, "Exe", "game.exe") << Names{};
    QTest::newRow("a shortcut without an app id")
        << oneShortcut("index", 7, "AppName", "seven") << Names{};
    const QByteArray otherFields = QByteArray(1, '\x07') + "Big" + '\0' + QByteArray(8, '\x08')
                                   + '\x03' + "Float" + '\0' + QByteArray(4, '\x08') + '\x0a'
                                   + "Signed" + '\0' + QByteArray(8, '\x08');
    QTest::newRow("64-bit and float fields, whose bytes look like ends")
        << binaryMap("shortcuts", binaryMap("0", otherFields + binaryInt32("appid", 9)
                                                     + binaryString("AppName", "nine")))
        << Names{{9, "nine"}};
    QTest::newRow("an unknown type: the shortcuts before it") << binaryMap(
        "shortcuts", binaryMap("0", binaryInt32("appid", 1) + binaryString("AppName", "one"))
                         + QByteArray("\x05wide\0", 6)
                         + binaryMap("1", binaryInt32("appid", 2) + binaryString("AppName", "two")))
                                                              << Names{{1, "one"}};
    QByteArray deep = binaryInt32("appid", 3) + binaryString("AppName", "deep");
    for (int i = 0; i < 1000; ++i)
        deep = binaryMap("d", deep);
    QTest::newRow("nested far deeper than any shortcuts file") << deep << Names{};
    QTest::newRow("a key with no end") << QByteArray("\x00shortcuts", 10) << Names{};
    QTest::newRow("an app id cut short") << QByteArray("\x02"
                                                       "appid\0\x01\x02",
                                                       9)
                                         << Names{};
    QTest::newRow("empty") << QByteArray() << Names{};
}

void tst_WinePrefixes::shortcutNames()
{
    QFETCH(QByteArray, vdf);
    QFETCH(Names, names);
    QCOMPARE(WinePrefixes::shortcutNamesOf(vdf), names);
}

// A file cut at any byte gives the shortcuts that lie whole before the cut, never a name cut short
// or an app id made of other bytes.
void tst_WinePrefixes::shortcutsCutShortKeepWholeShortcuts()
{
    const QByteArray first
        = binaryMap("0", binaryInt32("appid", 11) + binaryString("AppName", "eleven"));
    const QByteArray file
        = binaryMap("shortcuts", first
                                     + binaryMap("1", binaryInt32("appid", 22)
                                                          + binaryString("AppName", "twenty-two")))
          + '\x08';
    const qsizetype firstEnds = 1 + qsizetype(sizeof("shortcuts")) + first.size();
    for (qsizetype length = 0; length <= file.size(); ++length) {
        const Names names = WinePrefixes::shortcutNamesOf(file.left(length));
        Names expected;
        if (length >= firstEnds)
            expected.insert(11, "eleven");
        if (length >= file.size() - 2) // the second shortcut's end
            expected.insert(22, "twenty-two");
        QVERIFY2(names == expected, qPrintable(QString::number(length)));
    }
}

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
