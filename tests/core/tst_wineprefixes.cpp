#include "savefixtures.h"
#include "testmain.h"
#include "winehome.h"
#include "wineprefixes.h"

#include <QTest>

using namespace WineHome;
using Names = QHash<quint32, QString>;

// Steam's files read from bytes, damaged ones included.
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
};

namespace {

QByteArray oneShortcut(const QByteArray &idKey, quint32 id, const QByteArray &nameKey,
                       const QByteArray &name)
{
    return binaryMap("shortcuts",
                     binaryMap("0", binaryInt32(idKey, id) + binaryString(nameKey, name)))
           + '\x08';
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

TALVERO_TEST_MAIN(tst_WinePrefixes)
#include "tst_wineprefixes.moc"
