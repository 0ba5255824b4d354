#include "launcherfiles.h"
#include "testmain.h"
#include "winehome.h"

#include <QTest>

using namespace WineHome;
using Names = QHash<quint32, QString>;
using Titles = QHash<QString, QString>;

// The launchers' files read from bytes: Steam's key-values, Lutris's YAML and Heroic's JSON, as
// the launchers write them, as people edit them, and damaged, cut short or odd.
class tst_LauncherFiles : public QObject
{
    Q_OBJECT

private slots:
    void libraryPaths_data();
    void libraryPaths();
    void appManifestName_data();
    void appManifestName();
    void crc32_data();
    void crc32();
    void derivedShortcutAppId();
    void shortcutNames_data();
    void shortcutNames();
    void shortcutsCutShortKeepWholeShortcuts_data();
    void shortcutsCutShortKeepWholeShortcuts();

    void lutrisPrefix_data();
    void lutrisPrefix();
    void lutrisPrefixCutShortIsWholeOrNone();
    void lutrisSlug_data();
    void lutrisSlug();

    void heroicPrefix_data();
    void heroicPrefix();
    void heroicTitles_data();
    void heroicTitles();
};

namespace {

QByteArray oneShortcut(const QByteArray &idKey, quint32 id, const QByteArray &nameKey,
                       const QByteArray &name)
{
    return binaryMap("shortcuts",
                     binaryMap("0", binaryInt32(idKey, id) + binaryString(nameKey, name)))
           + '\x08';
}

// A shortcut as older Steam clients write it: no app id, the program quoted.
QByteArray olderShortcut(const QByteArray &index, const QByteArray &name, const QByteArray &exe)
{
    return binaryMap(index, binaryString("AppName", name) + binaryString("Exe", exe)
                                + binaryString("StartDir", "\"/games/talvero/\"")
                                + binaryMap("tags", QByteArray()));
}

// The shortcut of the tests' home, TALVERO.EXE named タルヴェロ.
const QByteArray TalveroExe = "\"/games/talvero/TALVERO.EXE\"";
// Computed apart from the program, with Python's zlib:
//   zlib.crc32(b'"/games/talvero/TALVERO.EXE"' + 'タルヴェロ'.encode()) | 0x80000000
constexpr quint32 TalveroDerivedId = 0xff08509cu;
// A shortcut to a Windows path, named Talvero. Computed apart likewise:
//   zlib.crc32(b'"C:\\Games\\Talvero\\TALVERO.EXE"' + b'Talvero') | 0x80000000
const QByteArray WindowsExe = "\"C:\\Games\\Talvero\\TALVERO.EXE\"";
constexpr quint32 WindowsDerivedId = 0xc7550bb8u;

// A Lutris configuration as Lutris writes it (PyYAML's safe_dump) for a prefix with Japanese
// names: escaped, and cut into lines with escaped line breaks.
const QByteArray LutrisJapanese = R"(game:
  exe: "/home/p/Games/\u30BF\u30EB\u30F4\u30A7\u30ED \u30D5\u30EA\u30FC\u30C8\u30B3\
    \u30DE\u30F3\u30C9/\u30BB\u30FC\u30D6\u30C7\u30FC\u30BF\u3092\u542B\u3080\u3068\
    \u3066\u3082\u9577\u3044\u540D\u524D\u306E\u30D5\u30A9\u30EB\u30C0\u30FC/drive_c/Program\
    \ Files/Talvero/TALVERO.EXE"
  prefix: "/home/p/Games/\u30BF\u30EB\u30F4\u30A7\u30ED \u30D5\u30EA\u30FC\u30C8\u30B3\
    \u30DE\u30F3\u30C9/\u30BB\u30FC\u30D6\u30C7\u30FC\u30BF\u3092\u542B\u3080\u3068\
    \u3066\u3082\u9577\u3044\u540D\u524D\u306E\u30D5\u30A9\u30EB\u30C0\u30FC"
system:
  disable_runtime: false
wine:
  version: lutris-7.2-2-x86_64
)";
const QString LutrisJapanesePrefix = QStringLiteral(
    "/home/p/Games/タルヴェロ フリートコマンド/セーブデータを含むとても長い名前のフォルダー");

} // namespace

// --- Steam ---------------------------------------------------------------------------------------

void tst_LauncherFiles::libraryPaths_data()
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

void tst_LauncherFiles::libraryPaths()
{
    QFETCH(QByteArray, vdf);
    QFETCH(QStringList, paths);
    QCOMPARE(LauncherFiles::libraryPathsOf(vdf), paths);
}

void tst_LauncherFiles::appManifestName_data()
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

void tst_LauncherFiles::appManifestName()
{
    QFETCH(QByteArray, acf);
    QFETCH(QString, name);
    QCOMPARE(LauncherFiles::appManifestName(acf), name);
}

// The check values of the CRC-32 of zlib and PNG.
void tst_LauncherFiles::crc32_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("crc");
    QTest::newRow("the check value") << QByteArray("123456789") << 0xcbf43926u;
    QTest::newRow("nothing") << QByteArray() << 0u;
    QTest::newRow("one letter") << QByteArray("a") << 0xe8b7be43u;
    QTest::newRow("the quick brown fox")
        << QByteArray("The quick brown fox jumps over the lazy dog") << 0x414fa339u;
    QTest::newRow("every byte value") << [] {
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
        return bytes;
    }() << 0x29058c73u; // zlib.crc32(bytes(range(256)))
}

void tst_LauncherFiles::crc32()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, crc);
    QCOMPARE(LauncherFiles::crc32(bytes), crc);
}

// The id is the CRC-32 of the program and the name, one after the other, with the high bit set.
void tst_LauncherFiles::derivedShortcutAppId()
{
    QCOMPARE(LauncherFiles::derivedShortcutAppId(TalveroExe, "タルヴェロ"), TalveroDerivedId);
    // 0xcbf43926 has its high bit set already; where it splits makes no difference.
    QCOMPARE(LauncherFiles::derivedShortcutAppId("1234", "56789"), 0xcbf43926u);
    QCOMPARE(LauncherFiles::derivedShortcutAppId("", "123456789"), 0xcbf43926u);
    // crc32("") is 0: the high bit alone.
    QCOMPARE(LauncherFiles::derivedShortcutAppId("", ""), 0x80000000u);
    QCOMPARE(LauncherFiles::derivedShortcutAppId(WindowsExe, "Talvero"), WindowsDerivedId);
    // The quotes count.
    QVERIFY(LauncherFiles::derivedShortcutAppId("/games/talvero/TALVERO.EXE", "タルヴェロ")
            != TalveroDerivedId);
}

void tst_LauncherFiles::shortcutNames_data()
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
    QTest::newRow("a shortcut with neither an app id nor a program")
        << oneShortcut("index", 7, "AppName", "seven") << Names{};
    QTest::newRow("as an older Steam writes them, without app ids: the derived ids")
        << binaryMap("shortcuts", olderShortcut("0", "タルヴェロ", TalveroExe)
                                      + olderShortcut("1", "Talvero", WindowsExe))
               + '\x08'
        << Names{{TalveroDerivedId, QStringLiteral("タルヴェロ")}, {WindowsDerivedId, "Talvero"}};
    QTest::newRow("no app id, keys in other cases")
        << binaryMap("shortcuts", binaryMap("0", binaryString("EXE", TalveroExe)
                                                     + binaryString("appname", "タルヴェロ")))
               + '\x08'
        << Names{{TalveroDerivedId, QStringLiteral("タルヴェロ")}};
    QTest::newRow("an app id written is used, not the derived one")
        << binaryMap("shortcuts",
                     binaryMap("0", binaryString("AppName", "seven") + binaryString("Exe", "x")
                                        + binaryInt32("appid", 7)))
               + '\x08'
        << Names{{7, "seven"}};
    QTest::newRow("no app id and an empty name")
        << binaryMap("shortcuts", olderShortcut("0", "", TalveroExe)) + '\x08' << Names{};
    QTest::newRow("an id derived again: the first shortcut keeps it")
        << binaryMap("shortcuts", olderShortcut("0", "タルヴェロ", TalveroExe)
                                      + binaryMap("1", binaryInt32("appid", TalveroDerivedId)
                                                           + binaryString("AppName", "other")))
               + '\x08'
        << Names{{TalveroDerivedId, QStringLiteral("タルヴェロ")}};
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

void tst_LauncherFiles::shortcutNames()
{
    QFETCH(QByteArray, vdf);
    QFETCH(Names, names);
    QCOMPARE(LauncherFiles::shortcutNamesOf(vdf), names);
}

void tst_LauncherFiles::shortcutsCutShortKeepWholeShortcuts_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<Names>("firstName");
    QTest::addColumn<Names>("secondName");
    QTest::newRow("with app ids") << binaryMap("0", binaryInt32("appid", 11)
                                                        + binaryString("AppName", "eleven"))
                                  << binaryMap("1", binaryInt32("appid", 22)
                                                        + binaryString("AppName", "twenty-two"))
                                  << Names{{11, "eleven"}} << Names{{22, "twenty-two"}};
    QTest::newRow("ids derived from the program and the name")
        << olderShortcut("0", "タルヴェロ", TalveroExe) << olderShortcut("1", "Talvero", WindowsExe)
        << Names{{TalveroDerivedId, QStringLiteral("タルヴェロ")}}
        << Names{{WindowsDerivedId, "Talvero"}};
}

// A file cut at any byte gives the shortcuts that lie whole before the cut, never a name cut short
// or an app id made of other bytes.
void tst_LauncherFiles::shortcutsCutShortKeepWholeShortcuts()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(Names, firstName);
    QFETCH(Names, secondName);
    const QByteArray file = binaryMap("shortcuts", first + second) + '\x08';
    const qsizetype firstEnds = 1 + qsizetype(sizeof("shortcuts")) + first.size();
    for (qsizetype length = 0; length <= file.size(); ++length) {
        Names expected;
        if (length >= firstEnds)
            expected.insert(firstName);
        if (length >= file.size() - 2) // the second shortcut's end
            expected.insert(secondName);
        QVERIFY2(LauncherFiles::shortcutNamesOf(file.left(length)) == expected,
                 qPrintable(QString::number(length)));
    }
}

// --- Lutris --------------------------------------------------------------------------------------

// Each row's expected value was checked against PyYAML's safe_load, which Lutris reads its files
// with, wherever PyYAML reads the row at all; the rows marked "not YAML" it refuses, as Lutris
// then does the whole file.
void tst_LauncherFiles::lutrisPrefix_data()
{
    QTest::addColumn<QByteArray>("yml");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("as Lutris writes it") << QByteArray(R"(game:
  exe: /home/p/Games/talvero/drive_c/Program Files/Talvero/TALVERO.EXE
  prefix: /home/p/Games/talvero
system: {}
wine:
  version: lutris-7.2
)") << "/home/p/Games/talvero";
    QTest::newRow("as Lutris writes Japanese names: escaped, over lines")
        << LutrisJapanese << LutrisJapanesePrefix;
    QTest::newRow("Japanese names written as they are")
        << QByteArray("game:\n  prefix: /home/p/ゲーム/タルヴェロ\n")
        << QStringLiteral("/home/p/ゲーム/タルヴェロ");
    QTest::newRow("plain, folded over lines as PyYAML writes long ones")
        << QByteArray("game:\n  prefix: /home/p/Games/A very long folder name with spaces/and "
                      "another one with spaces\n    too/and more\nsystem: {}\n")
        << "/home/p/Games/A very long folder name with spaces/and another one with spaces "
           "too/and more";
    QTest::newRow("plain, folded over four lines")
        << QByteArray("game:\n  prefix: /a\n    b\n      c\n    d # e\n  exe: /y\n") << "/a b c d";
    QTest::newRow("plain, an empty line in the fold")
        << QByteArray("game:\n  prefix: /a\n\n    b\n") << "/a\nb";
    QTest::newRow("single-quoted, '' a quote")
        << QByteArray("game:\n  prefix: '/home/p/it''s here: #1'\n") << "/home/p/it's here: #1";
    QTest::newRow("single-quoted over lines")
        << QByteArray("game:\n  prefix: '''quoted'' with a long long long long long long long "
                      "long long long long\n    long tail  '\n")
        << "'quoted' with a long long long long long long long long long long long long tail  ";
    QTest::newRow("double-quoted escapes") << QByteArray(R"(game:
  prefix: "/a \"b\"\\c\td\x41\u00e9\U0001F600"
)") << QStringLiteral("/a \"b\"\\c\tdAé\U0001F600");
    // PyYAML keeps the two halves of the pair; as a path, they are one character.
    QTest::newRow("double-quoted surrogate pair")
        << QByteArray(R"(game: {prefix: "/\ud83d\ude00"})") << QStringLiteral("/\U0001F600");
    QTest::newRow("a lone surrogate")
        << QByteArray(R"(game: {prefix: "/\udc80"})") << QStringLiteral("/\uFFFD");
    QTest::newRow("double-quoted, an escaped line break keeps the blank before it")
        << QByteArray("game:\n  prefix: \"/a \\\n    b\"\n") << "/a b";
    QTest::newRow("double-quoted, an escaped blank at the line's end")
        << QByteArray("game:\n  prefix: \"/a\\ \n    b\"\n") << "/a  b";
    QTest::newRow("a comment after a plain value")
        << QByteArray("game:\n  prefix: /home/p/x # the prefix\n") << "/home/p/x";
    QTest::newRow("a # inside a plain value")
        << QByteArray("game:\n  prefix: /home/p/x#1\n") << "/home/p/x#1";
    QTest::newRow("a comment after a quoted value")
        << QByteArray("game:\n  prefix: '/a b' # c\n") << "/a b";
    QTest::newRow("a comment ends a folded plain value")
        << QByteArray("game:\n  prefix: /a\n    b # c\n  exe: d\n") << "/a b";
    QTest::newRow("comment lines")
        << QByteArray("# Lutris\ngame:\n  # where\n  prefix: /x\n") << "/x";
    QTest::newRow("indented by four") << QByteArray("game:\n    exe: /y\n    prefix: /x\n") << "/x";
    QTest::newRow("indented by one") << QByteArray("game:\n exe: /y\n prefix: /x\n") << "/x";
    QTest::newRow("a whole document indented")
        << QByteArray(" game:\n   prefix: /x\n other: 1\n") << "/x";
    QTest::newRow("CRLF") << QByteArray("game:\r\n  exe: /y\r\n  prefix: /x # c\r\nwine: {}\r\n")
                          << "/x";
    QTest::newRow("CRLF, quoted over lines")
        << QByteArray("game:\r\n  prefix: '/a\r\n    b'\r\n") << "/a b";
    QTest::newRow("no line break at the end") << QByteArray("game:\n  prefix: /x") << "/x";
    QTest::newRow("prefix under other sections")
        << QByteArray("system:\n  prefix: /no\nwine:\n  prefix: /no\ngame:\n  exe: /y\n") << "";
    QTest::newRow("prefix deeper inside game")
        << QByteArray("game:\n  options:\n    prefix: /deep\n  exe: /y\n") << "";
    QTest::newRow("deeper and directly inside game")
        << QByteArray("game:\n  options:\n    prefix: /deep\n  prefix: /x\n") << "/x";
    QTest::newRow("prefix at the top") << QByteArray("prefix: /no\ngame:\n  exe: /y\n") << "";
    QTest::newRow("flow style") << QByteArray("game: {exe: /y, prefix: /x}\n") << "/x";
    QTest::newRow("flow style, quoted")
        << QByteArray("game: {prefix: '/a, b', exe: \"/c}\"}\n") << "/a, b";
    QTest::newRow("flow style over lines")
        << QByteArray("game: {exe: /y,\n  prefix: /x}\nwine: {}\n") << "/x";
    QTest::newRow("flow style, prefix deeper")
        << QByteArray("game: {options: {prefix: /no}, exe: /y}\n") << "";
    QTest::newRow("flow style, never closed") << QByteArray("game: {prefix: /x\n") << "";
    QTest::newRow("empty value") << QByteArray("game:\n  prefix:\n  exe: /y\n") << "";
    QTest::newRow("empty quoted value") << QByteArray("game:\n  prefix: ''\n") << "";
    QTest::newRow("empty double-quoted value") << QByteArray("game:\n  prefix: \"\"\n") << "";
    QTest::newRow("null") << QByteArray("game:\n  prefix: ~\n") << "";
    QTest::newRow("null, spelt out") << QByteArray("game:\n  prefix: null\n") << "";
    QTest::newRow("the home as ~, kept for the caller")
        << QByteArray("game:\n  prefix: ~/Games/talvero\n") << "~/Games/talvero";
    QTest::newRow("the value on the next line")
        << QByteArray("game:\n  prefix:\n    /home/p/x\n") << "/home/p/x";
    QTest::newRow("a mapping for a value")
        << QByteArray("game:\n  prefix:\n    path: /home/p/x\n") << "";
    QTest::newRow("prefix twice: the last")
        << QByteArray("game:\n  prefix: /first\n  prefix: /second\n") << "/second";
    QTest::newRow("game twice: the last")
        << QByteArray("game:\n  prefix: /first\ngame:\n  exe: /y\n") << "";
    QTest::newRow("a quoted value over lines that look like a key")
        << QByteArray("game:\n  exe: \"/x\n  prefix: /not\"\n") << "";
    QTest::newRow("a block scalar whose lines look like a key")
        << QByteArray("game:\n  notes: |\n    prefix: /no\n\n    more\n  prefix: /yes\n") << "/yes";
    QTest::newRow("a tag") << QByteArray("game:\n  prefix: !!str /x\n") << "/x";
    QTest::newRow("an anchor on game") << QByteArray("game: &g\n  prefix: /x\n") << "/x";
    QTest::newRow("a byte-order mark") << QByteArray("\xef\xbb\xbfgame:\n  prefix: /x\n") << "/x";
    QTest::newRow("a directive and the marks of a document")
        << QByteArray("%YAML 1.1\n---\ngame:\n  prefix: /x\n...\n") << "/x";
    QTest::newRow("sequences before")
        << QByteArray("game:\n  args:\n  - a\n  - b: c\n  list:\n    - d\n  prefix: /x\n") << "/x";
    QTest::newRow("a quoted key") << QByteArray("game:\n  \"prefix\": /x\n") << "/x";
    QTest::newRow("a blank before the colon") << QByteArray("game:\n  prefix : /x\n") << "/x";
    // Damaged files: what was read whole before the damage, or nothing.
    QTest::newRow("not YAML: a quote never closed")
        << QByteArray("game:\n  prefix: \"/home/p/x\n") << "";
    QTest::newRow("not YAML: cut short inside the quotes")
        << QByteArray("game:\n  prefix: '/home/p/Ga") << "";
    QTest::newRow("not YAML: an escape YAML does not know")
        << QByteArray("game:\n  prefix: \"/a\\q\"\n") << "";
    QTest::newRow("not YAML: an escape cut short")
        << QByteArray("game:\n  prefix: \"/a\\u30\"\n") << "";
    QTest::newRow("not YAML: a quote never closed after the prefix")
        << QByteArray("game:\n  prefix: /x\n  exe: '/y\n") << "/x";
    QTest::newRow("no blank after the colon: no key, but game's text")
        << QByteArray("game:\n  prefix:/x\n") << "";
    QTest::newRow("not YAML: tabs for indentation") << QByteArray("game:\n\tprefix: /x\n") << "";
    QTest::newRow("flow style nested far deeper than any Lutris file")
        << QByteArray("game: {prefix: /x, a: ") + QByteArray(100000, '[') << "";
    QTest::newRow("only game") << QByteArray("game:") << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("binary bytes") << QByteArray("\x00\xff\"'{[\\\r\n: \x01#", 14) << "";
}

void tst_LauncherFiles::lutrisPrefix()
{
    QFETCH(QByteArray, yml);
    QFETCH(QString, prefix);
    QCOMPARE(LauncherFiles::lutrisPrefix(yml), prefix);
}

// Cut at any byte, a file as Lutris writes it gives its double-quoted prefix whole or not at all,
// never a part of it.
void tst_LauncherFiles::lutrisPrefixCutShortIsWholeOrNone()
{
    const qsizetype prefixEnds = LutrisJapanese.indexOf("\nsystem:");
    QVERIFY(prefixEnds > 0);
    for (qsizetype length = 0; length <= LutrisJapanese.size(); ++length) {
        const QString prefix = LauncherFiles::lutrisPrefix(LutrisJapanese.left(length));
        QVERIFY2(prefix == (length >= prefixEnds ? LutrisJapanesePrefix : QString()),
                 qPrintable(QString::number(length)));
    }
}

void tst_LauncherFiles::lutrisSlug_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("slug");
    QTest::newRow("as Lutris names it") << "talvero-fleet-command-1712345678.yml"
                                        << "talvero-fleet-command";
    QTest::newRow("a small number") << "talvero-2.yml"
                                    << "talvero";
    QTest::newRow("no number") << "talvero-fleet-command.yml"
                               << "talvero-fleet-command";
    QTest::newRow("a path") << "/home/p/.local/share/lutris/games/talvero-1712345678.yml"
                            << "talvero";
    QTest::newRow("Japanese") << QStringLiteral("タルヴェロ-1712345678.yml")
                              << QStringLiteral("タルヴェロ");
    QTest::newRow("no extension") << "talvero-1712345678"
                                  << "talvero";
    QTest::newRow("dots in the name") << "talvero.gold-17.yml"
                                      << "talvero.gold";
    QTest::newRow("digits then letters") << "talvero-12a.yml"
                                         << "talvero-12a";
    QTest::newRow("a dash without digits") << "talvero-.yml"
                                           << "talvero-";
    QTest::newRow("nothing before the number") << "-1712345678.yml"
                                               << "-1712345678";
    QTest::newRow("a number alone") << "1712345678.yml"
                                    << "1712345678";
    QTest::newRow("empty") << QString() << QString();
}

void tst_LauncherFiles::lutrisSlug()
{
    QFETCH(QString, fileName);
    QFETCH(QString, slug);
    QCOMPARE(LauncherFiles::lutrisSlug(fileName), slug);
}

// --- Heroic Games Launcher -----------------------------------------------------------------------

void tst_LauncherFiles::heroicPrefix_data()
{
    using LauncherFiles::HeroicPrefix;
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<HeroicPrefix>("prefix");
    const QByteArray wine = R"({
  "Talvero": {
    "autoInstallDxvk": true,
    "winePrefix": "/home/p/Games/Heroic/Prefixes/default/Talvero",
    "wineVersion": {
      "bin": "/home/p/.config/heroic/tools/wine/Wine-GE-Proton8-26/bin/wine",
      "name": "Wine - Wine-GE-Proton8-26",
      "type": "wine"
    }
  },
  "version": "v0",
  "explicit": true
})";
    QTest::newRow("with Wine") << wine << "Talvero"
                               << HeroicPrefix{"/home/p/Games/Heroic/Prefixes/default/Talvero",
                                               false};
    QTest::newRow("with Proton")
        << QByteArray(
               R"({"1207658930": {"winePrefix": "/home/p/Games/Heroic/Prefixes/default/タルヴェロ",
            "wineVersion": {"bin": "/home/p/.steam/steam/steamapps/common/Proton 8.0/proton",
            "name": "Proton - Proton 8.0", "type": "proton"}}, "version": "v0", "explicit": true})")
        << "1207658930"
        << HeroicPrefix{QStringLiteral("/home/p/Games/Heroic/Prefixes/default/タルヴェロ"), true};
    QTest::newRow("escaped names")
        << QByteArray(R"({"a": {"winePrefix": "/home/p/\u30bf\u30eb\\x\"y"}})") << "a"
        << HeroicPrefix{QStringLiteral("/home/p/タル\\x\"y"), false};
    QTest::newRow("another app name, the only settings")
        << wine << "Other" << HeroicPrefix{"/home/p/Games/Heroic/Prefixes/default/Talvero", false};
    QTest::newRow("another app name, settings of two")
        << QByteArray(R"({"a": {"winePrefix": "/a"}, "b": {"winePrefix": "/b"}})") << "c"
        << HeroicPrefix{};
    QTest::newRow("the app's settings without a prefix")
        << QByteArray(R"({"a": {"wineVersion": {"type": "proton"}}, "b": {"winePrefix": "/b"}})")
        << "a" << HeroicPrefix{QString(), true};
    QTest::newRow("a prefix that is no text")
        << QByteArray(R"({"a": {"winePrefix": 7}})") << "a" << HeroicPrefix{};
    QTest::newRow("the app's settings no object")
        << QByteArray(R"({"a": "x", "b": {"winePrefix": "/b"}})") << "a" << HeroicPrefix{};
    QTest::newRow("a type that is not Proton's")
        << QByteArray(R"({"a": {"winePrefix": "/a", "wineVersion": {"type": "Proton"}}})") << "a"
        << HeroicPrefix{"/a", false};
    QTest::newRow("cut short") << wine.left(wine.size() / 2) << "Talvero" << HeroicPrefix{};
    QTest::newRow("an array") << QByteArray(R"([{"winePrefix": "/a"}])") << "a" << HeroicPrefix{};
    QTest::newRow("bytes after the object") << wine + "x"
                                            << "Talvero" << HeroicPrefix{};
    QTest::newRow("empty") << QByteArray() << "a" << HeroicPrefix{};
    QTest::newRow("binary bytes") << QByteArray("{\x00\xff\"", 4) << "a" << HeroicPrefix{};
}

void tst_LauncherFiles::heroicPrefix()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, appName);
    QFETCH(LauncherFiles::HeroicPrefix, prefix);
    const LauncherFiles::HeroicPrefix read = LauncherFiles::heroicPrefix(json, appName);
    QCOMPARE(read.winePrefix, prefix.winePrefix);
    QCOMPARE(read.proton, prefix.proton);
}

void tst_LauncherFiles::heroicTitles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Titles>("titles");
    QTest::newRow("GOG's library")
        << QByteArray(R"({"games": [
  {"app_name": "1207658930", "title": "タルヴェロ フリートコマンド", "runner": "gog",
   "install": {}, "extra": {"about": {"description": ""}}},
  {"app_name": "1423049311", "title": "Another Game", "runner": "gog"}
]})")
        << Titles{{"1207658930", QStringLiteral("タルヴェロ フリートコマンド")},
                  {"1423049311", "Another Game"}};
    QTest::newRow("Epic's library, with DLC inside")
        << QByteArray(R"({"library": [{"app_name": "Talvero", "title": "Talvero",
            "dlcList": [{"app_name": "TalveroDLC", "title": "Talvero: Campaign"}]},
            {"app_name": "TalveroDLC", "title": "later"}]})")
        << Titles{{"Talvero", "Talvero"}, {"TalveroDLC", "Talvero: Campaign"}};
    QTest::newRow("sideloaded apps")
        << QByteArray(R"({"games": [{"runner": "sideload", "app_name": "x1Y2",
            "title": "\u30bf\u30eb\u30f4\u30a7\u30ed", "install": {"platform": "Windows"}}]})")
        << Titles{{"x1Y2", QStringLiteral("タルヴェロ")}};
    QTest::newRow("an array at the top")
        << QByteArray(R"([{"app_name": "a", "title": "A"}])") << Titles{{"a", "A"}};
    QTest::newRow("titles empty or no text, app names no text")
        << QByteArray(R"({"games": [{"app_name": "a", "title": ""}, {"app_name": "b", "title": 2},
            {"app_name": 3, "title": "C"}, {"app_name": "d"}, {"title": "E"},
            {"app_name": "a", "title": "A"}]})")
        << Titles{{"a", "A"}};
    QByteArray deep = R"({"app_name": "deep", "title": "Deep"})";
    QByteArray shallow = deep;
    for (int i = 0; i < 100; ++i)
        deep = "[" + deep + "]";
    for (int i = 0; i < 10; ++i)
        shallow = "[" + shallow + "]";
    QTest::newRow("ten arrays deep") << shallow << Titles{{"deep", "Deep"}};
    QTest::newRow("far deeper than Heroic's files") << deep << Titles{};
    QTest::newRow("cut short") << QByteArray(
        R"({"games": [{"app_name": "a", "title": "A"}, {"app_name": "b", "ti)")
                               << Titles{};
    QTest::newRow("not JSON") << QByteArray("games: [a]") << Titles{};
    QTest::newRow("empty") << QByteArray() << Titles{};
    QTest::newRow("binary bytes") << QByteArray("[\x00\xff\"", 4) << Titles{};
}

void tst_LauncherFiles::heroicTitles()
{
    QFETCH(QByteArray, json);
    QFETCH(Titles, titles);
    QCOMPARE(LauncherFiles::heroicTitles(json), titles);
}

TALVERO_TEST_MAIN(tst_LauncherFiles)
#include "tst_launcherfiles.moc"
