#include "failonwarning.h"
#include "filebrowsing.h"
#include "savefixtures.h"
#include "testmain.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace FileBrowsing;

namespace {

// Where the program is started.
enum class Current { Ordinary, PastPathLimit, InvalidName, Removed };

} // namespace

Q_DECLARE_METATYPE(Current)

class tst_FileBrowsing : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void selectedPath_data();
    void selectedPath();
    void listsOnlyVisibleRegularSaves();
    void directoryChainThenSubdirectories();
    void chainFromADrivesFolder_data();
    void chainFromADrivesFolder();
    void unreadableDirectoryIsReported();
    void startsWhereThePathNamesTheDirectory_data();
    void startsWhereThePathNamesTheDirectory();
#ifndef Q_OS_WIN // every name on Windows is text already
    void namesTextCannotHoldAreNotOffered();
#endif
    void volumesStartWithTheRoot();
    void mountTable_data();
    void mountTable();
    void volumeHoldingAPath_data();
    void volumeHoldingAPath();
    void virtualStoreMirror_data();
    void virtualStoreMirror();
    void savesAsTheGameSees_data();
    void savesAsTheGameSees();
};

void tst_FileBrowsing::init()
{
    failOnEveryWarning();
}

void tst_FileBrowsing::selectedPath_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QString>("expected");

    // Where names ignore case (Windows) the name is shown in capitals; the separators are the
    // system's own, so the Windows rows expect backslashes only there.
    const bool windows = QDir::separator() == u'\\';
    const auto native
        = [](const char *path) { return QDir::toNativeSeparators(QString::fromUtf8(path)); };
    QTest::newRow("drive root") << "C:/"
                                << "game1.sav" << true << native("C:/GAME1.SAV");
    QTest::newRow("subdirectory") << "C:/Games/Save"
                                  << "game1.sav" << true << native("C:/Games/Save/GAME1.SAV");
    if (windows)
        QTest::newRow("backslashes given") << "C:\\Games"
                                           << "a.sav" << true << "C:\\Games\\A.SAV";
    QTest::newRow("POSIX root") << "/"
                                << "game1.sav" << false << native("/game1.sav");
    QTest::newRow("POSIX directory keeps the name's case")
        << "/xxx"
        << "Game1.sav" << false << native("/xxx/Game1.sav");
    QTest::newRow("trailing separator is not doubled")
        << "/home/user/"
        << "a.sav" << false << native("/home/user/a.sav");
    QTest::newRow("only a to z change case")
        << "C:/セーブ"
        << "äbcｄ１.sav" << true << native("C:/セーブ/äBCｄ１.SAV");
    QTest::newRow("directory keeps its case") << "C:/Games"
                                              << "x.Sav" << true << native("C:/Games/X.SAV");
}

void tst_FileBrowsing::selectedPath()
{
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QFETCH(bool, ignoreCase);
    QFETCH(QString, expected);
    QCOMPARE(selectedFilePath(directory, name, ignoreCase), expected);
}

void tst_FileBrowsing::listsOnlyVisibleRegularSaves()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList files
        = {QStringLiteral("b.sav"),      QStringLiteral("A.SAV"),     QStringLiteral("c.Sav"),
           QStringLiteral("ゲーム.sav"), QStringLiteral("notes.txt"), QStringLiteral("x.sav.bak"),
           QStringLiteral("sav")};
    for (const QString &name : files)
        QVERIFY(Fixtures::writeFile(dir.filePath(name), "TURN_TOTAL"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.sav")));
    // Windows hides files by their attributes: tst_windowsfiles checks those.
#ifndef Q_OS_WIN
    QVERIFY(Fixtures::writeFile(dir.filePath(QStringLiteral(".hidden.sav")), "TURN_TOTAL"));
    QVERIFY(Fixtures::makeFifo(dir.filePath(QStringLiteral("pipe.sav"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("missing")),
                        dir.filePath(QStringLiteral("dangling.sav"))));
#endif
    const QStringList expected = {QStringLiteral("A.SAV"), QStringLiteral("b.sav"),
                                  QStringLiteral("c.Sav"), QStringLiteral("ゲーム.sav")};
    QCOMPARE(saveFileNames(dir.path()), expected);
}

void tst_FileBrowsing::directoryChainThenSubdirectories()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString current = dir.filePath(QStringLiteral("セーブ/chapter"));
    QVERIFY(QDir().mkpath(current + QStringLiteral("/beta")));
    QVERIFY(QDir().mkpath(current + QStringLiteral("/Alpha")));
    QVERIFY(QDir().mkpath(current + QStringLiteral("/.hidden")));

    QString reason;
    const auto entries = directoryEntries(current, &reason);
    QVERIFY(reason.isEmpty());
    QVERIFY(entries.size() >= 4);

    // The chain runs from the root down to the directory itself, one level deeper each line.
    QVERIFY(QDir(entries.first().path).isRoot());
    int openCount = 0;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].open) {
            QCOMPARE(entries[i].depth, i);
            ++openCount;
        }
    }
    const auto &last = entries[openCount - 1];
    QCOMPARE(last.path, QDir::cleanPath(QFileInfo(current).absoluteFilePath()));
    QCOMPARE(last.label, QStringLiteral("chapter"));
    QCOMPARE(entries[openCount - 2].label, QStringLiteral("セーブ"));

    // Then the subdirectories, sorted without regard to case, hidden ones left out.
    QCOMPARE(entries.size(), openCount + 2);
    QCOMPARE(entries[openCount].label, QStringLiteral("Alpha"));
    QCOMPARE(entries[openCount + 1].label, QStringLiteral("beta"));
    QVERIFY(!entries[openCount].open);
    QCOMPARE(entries[openCount].depth, openCount);
    QCOMPARE(entries[openCount].path, last.path + QStringLiteral("/Alpha"));
}

void tst_FileBrowsing::chainFromADrivesFolder_data()
{
    using Entries = QList<DirectoryEntry>;
    QTest::addColumn<QString>("root");
    QTest::addColumn<Entries>("expected");
    // The chain of /p/drive_c/users, then its subfolder.
    QTest::newRow("a folder of the chain: it starts there, as the label says")
        << "/p/drive_c/"
        << Entries{{"/p/drive_c", "C:", 0, true},
                   {"/p/drive_c/users", "users", 1, true},
                   {"/p/drive_c/users/steamuser", "steamuser", 2, false}};
    QTest::newRow("the folder itself")
        << "/p/drive_c/users"
        << Entries{{"/p/drive_c/users", "C:", 0, true},
                   {"/p/drive_c/users/steamuser", "steamuser", 1, false}};
    QTest::newRow("a subfolder is no folder of the chain: as it was")
        << "/p/drive_c/users/steamuser"
        << Entries{{"/", "/", 0, true},
                   {"/p", "p", 1, true},
                   {"/p/drive_c", "drive_c", 2, true},
                   {"/p/drive_c/users", "users", 3, true},
                   {"/p/drive_c/users/steamuser", "steamuser", 4, false}};
    QTest::newRow("elsewhere: as it was")
        << "/q/drive_c"
        << Entries{{"/", "/", 0, true},
                   {"/p", "p", 1, true},
                   {"/p/drive_c", "drive_c", 2, true},
                   {"/p/drive_c/users", "users", 3, true},
                   {"/p/drive_c/users/steamuser", "steamuser", 4, false}};
}

void tst_FileBrowsing::chainFromADrivesFolder()
{
    QFETCH(QString, root);
    QFETCH(QList<DirectoryEntry>, expected);
    const QList<DirectoryEntry> entries = {{"/", "/", 0, true},
                                           {"/p", "p", 1, true},
                                           {"/p/drive_c", "drive_c", 2, true},
                                           {"/p/drive_c/users", "users", 3, true},
                                           {"/p/drive_c/users/steamuser", "steamuser", 4, false}};
    QCOMPARE(chainFrom(entries, root, "C:"), expected);
}

void tst_FileBrowsing::unreadableDirectoryIsReported()
{
    QTemporaryDir dir;
    QString reason;
    QVERIFY(directoryEntries(dir.filePath(QStringLiteral("nowhere")), &reason).isEmpty());
    QVERIFY2(reason.contains(QStringLiteral("見つかりません")), qPrintable(reason));

    // Windows closes a folder by its access list, which Wine, where these tests run, ignores.
#ifndef Q_OS_WIN
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(locked));
    QVERIFY(QFile::setPermissions(locked, QFile::WriteOwner));
    QVERIFY(Fixtures::letEveryoneIn(dir.path()));
    reason.clear();
    {
        Fixtures::PermissionsApply asUser;
        QVERIFY(directoryEntries(locked, &reason).isEmpty());
    }
    QVERIFY2(reason.contains(QStringLiteral("読み込めません")), qPrintable(reason));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
}

void tst_FileBrowsing::startsWhereThePathNamesTheDirectory_data()
{
    QTest::addColumn<Current>("current");
    QTest::addColumn<QString>("reason");
    QTest::newRow("an ordinary directory") << Current::Ordinary << QString();
#ifndef Q_OS_WIN
    QTest::newRow("a path longer than the system allows")
        << Current::PastPathLimit << QStringLiteral("パスが長すぎて表せない");
    QTest::newRow("a name that is not valid UTF-8")
        << Current::InvalidName << QStringLiteral("名前を正しく表せない");
    // Windows lets no one remove a folder that a program is in.
    QTest::newRow("a directory removed since")
        << Current::Removed << QStringLiteral("削除されて、もう存在しない");
#endif
}

// The lists never show one directory under the path of another: where the path of the current
// directory cannot be known exactly, they start at home and say why.
void tst_FileBrowsing::startsWhereThePathNamesTheDirectory()
{
    QFETCH(Current, current);
    QFETCH(QString, reason);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    root.setAutoRemove(false);
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    const QByteArray homeBefore = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    const QString before = QDir::currentPath();

    bool entered = false;
    switch (current) {
    case Current::Ordinary:
        entered = QDir::setCurrent(root.path());
        break;
    case Current::PastPathLimit:
        entered = Fixtures::enterDirectoryPastPathLimit(root.path());
        break;
    case Current::InvalidName:
        entered = Fixtures::enterDirectoryWithInvalidName(root.path());
        break;
    case Current::Removed: {
        const QString gone = root.filePath(QStringLiteral("gone"));
        entered = QDir().mkdir(gone) && QDir::setCurrent(gone) && QDir().rmdir(gone);
        break;
    }
    }
    const QString qtSays = QDir::currentPath();
    QString why;
    const QString start = startDirectory(&why);
    QDir::setCurrent(before);
    qputenv("HOME", homeBefore);
    Fixtures::removeTree(root.path());

    QVERIFY(entered);
    if (current == Current::Ordinary) {
        QCOMPARE(start, qtSays);
        QVERIFY(why.isEmpty());
        return;
    }
    if (current == Current::PastPathLimit || current == Current::Removed)
        QCOMPARE(qtSays, QString()); // the fault: Qt knows no path for it
    else
        QCOMPARE(qtSays, root.path() + QStringLiteral("/\uFFFD")); // names the other directory
    QCOMPARE(start, home);
    QVERIFY2(why.contains(QStringLiteral("ホームフォルダーから表示します")), qPrintable(why));
    QVERIFY2(why.contains(reason), qPrintable(why));
    QVERIFY(!why.contains(u'\n'));
}

#ifndef Q_OS_WIN
void tst_FileBrowsing::namesTextCannotHoldAreNotOffered()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    dir.setAutoRemove(false); // Qt cannot name what it removes here
    const auto removal = qScopeGuard([&] { Fixtures::removeTree(dir.path()); });
    // Qt shows each of the invalid names as U+FFFD, which names the valid entry beside it, or
    // nothing at all.
    QVERIFY(Fixtures::makeRawEntry(dir.path(), "\xff.sav", false));
    QVERIFY(Fixtures::makeRawEntry(dir.path(), "\xfe.sav", false));
    QVERIFY(Fixtures::makeRawEntry(dir.path(), "\xef\xbf\xbd.sav", false)); // U+FFFD, valid
    QVERIFY(Fixtures::makeRawEntry(dir.path(), "\xc3\x28\x41.sav", false));
    QVERIFY(Fixtures::makeRawEntry(dir.path(), "\xff", true));
    QVERIFY(Fixtures::makeRawEntry(dir.path(), "\xfe\xfe", true));
    QVERIFY(Fixtures::writeFile(dir.filePath(QStringLiteral("plain.sav")), "TURN_TOTAL"));

    QCOMPARE(saveFileNames(dir.path()),
             QStringList({QStringLiteral("plain.sav"), QStringLiteral("\uFFFD.sav")}));
    QString reason;
    const auto entries = directoryEntries(dir.path(), &reason);
    QVERIFY(!entries.isEmpty());
    QCOMPARE(entries.last().open, true); // no subdirectory is offered
}
#endif

void tst_FileBrowsing::volumesStartWithTheRoot()
{
    const auto found = volumes();
    QVERIFY(!found.isEmpty());
    // On Windows the list is the drive letters: tst_windowsfiles compares it with the system's.
#ifndef Q_OS_WIN
    QCOMPARE(found.first().rootPath, QDir::rootPath());
#endif
    for (const auto &volume : found)
        QVERIFY2(QFileInfo(volume.rootPath).isDir(), qPrintable(volume.rootPath));
    QCOMPARE(volumeRootOf(QDir::currentPath(), found).isEmpty(), false);
}

void tst_FileBrowsing::mountTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("mountPoints");
    const auto line = [](const char *mountPoint, const char *type, const char *optional = "") {
        return QByteArray("36 25 0:42 / ") + mountPoint + " rw,relatime " + optional + " - " + type
               + " source rw\n";
    };
    QTest::newRow("the root alone") << line("/", "ext4") << QStringList();
    QTest::newRow("disks, shares and a FUSE mount, in order")
        << line("/", "ext4") + line("/home", "ext4", "shared:1") + line("/mnt/nas", "cifs")
               + line("/media/usb", "vfat") + line("/tmp/x", "fuse.faultfs")
        << QStringList({"/home", "/mnt/nas", "/media/usb", "/tmp/x"});
    QTest::newRow("the system's own filesystems")
        << line("/proc", "proc") + line("/sys", "sysfs") + line("/dev", "devtmpfs")
               + line("/dev/shm", "tmpfs") + line("/sys/fs/cgroup", "cgroup2")
               + line("/var/run/x", "tmpfs") + line("/srv/auto", "autofs")
               + line("/run/user/1000/gvfs", "fuse.gvfsd-fuse") + line("/data", "xfs")
        << QStringList({"/data"});
    QTest::newRow("blanks and backslashes, escaped")
        << line("/media/my\\040disk", "ext4") + line("/mnt/a\\134b", "ext4")
        << QStringList({"/media/my disk", "/mnt/a\\b"});
    QTest::newRow("a place mounted twice, once")
        << line("/mnt/nas", "cifs") + line("/mnt/nas", "nfs4") << QStringList({"/mnt/nas"});
    QTest::newRow("lines cut short")
        << QByteArray("36 25 0:42 / /mnt\n\n - ext4\n") << QStringList();
}

// The drives come from the mount table alone, which asks no filesystem anything.
void tst_FileBrowsing::mountTable()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, mountPoints);
    QCOMPARE(mountPointsOf(table), mountPoints);
}

void tst_FileBrowsing::volumeHoldingAPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
#ifndef Q_OS_WIN
    QTest::newRow("on the root volume") << "/home/player/saves"
                                        << "/";
    QTest::newRow("on a mounted volume") << "/media/usb/saves"
                                         << "/media/usb/";
    QTest::newRow("the mount point itself") << "/media/usb"
                                            << "/media/usb/";
    QTest::newRow("a sibling whose name starts alike") << "/media/usb2/saves"
                                                       << "/";
    QTest::newRow("the deeper of two nested volumes") << "/media/usb/inner/x"
                                                      << "/media/usb/inner";
    QTest::newRow("with dots in the path") << "/media/usb/../usb/saves"
                                           << "/media/usb/";
#else
    QTest::newRow("drive C") << "C:/Games/Save"
                             << "C:/";
    QTest::newRow("drive D in another case") << "d:/Games"
                                             << "D:/";
#endif
}

void tst_FileBrowsing::volumeHoldingAPath()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
#ifndef Q_OS_WIN
    const QList<Volume> volumes = {{"/", {}}, {"/media/usb/", {}}, {"/media/usb/inner", {}}};
#else
    const QList<Volume> volumes = {{"C:/", {}}, {"D:/", {}}};
#endif
    QCOMPARE(volumeRootOf(path, volumes), root);
}

void tst_FileBrowsing::virtualStoreMirror_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QStringList>("redirected");
    QTest::addColumn<QString>("localAppData");
    QTest::addColumn<QString>("mirror");

    // As the known folders come on Windows; Wine spells the user's folder in small letters.
    const QStringList windows
        = {"C:\\Program Files", "C:\\Program Files (x86)", "C:\\ProgramData", "C:\\Windows"};
    const QString local = QStringLiteral("C:\\users\\player\\AppData\\Local");
    const QString store = QStringLiteral("C:/users/player/AppData/Local/VirtualStore");
    QTest::newRow("a game's folder below Program Files (x86)")
        << "C:/Program Files (x86)/Game/SAVE" << windows << local
        << store + "/Program Files (x86)/Game/SAVE";
    QTest::newRow("below Program Files")
        << "C:/Program Files/Game" << windows << local << store + "/Program Files/Game";
    QTest::newRow("below ProgramData")
        << "C:/ProgramData/Game/Save" << windows << local << store + "/ProgramData/Game/Save";
    QTest::newRow("below Windows")
        << "C:/Windows/Game" << windows << local << store + "/Windows/Game";
    QTest::newRow("the redirected folder itself")
        << "C:/Program Files (x86)" << windows << local << store + "/Program Files (x86)";
    QTest::newRow("letter case ignored, the directory's kept")
        << "c:/PROGRAM FILES (X86)/Game" << windows << local << store + "/PROGRAM FILES (X86)/Game";
    QTest::newRow("backslashes and a separator at the end")
        << "C:\\Program Files (x86)\\Game\\" << QStringList{"C:/Program Files (x86)/"} << local
        << store + "/Program Files (x86)/Game";
    QTest::newRow("known folders on another drive")
        << "D:/Apps/Game" << QStringList{"D:\\Apps"} << local << store + "/Apps/Game";

    // Not below any of them: no mirror.
    QTest::newRow("a folder whose name only begins like one")
        << "C:/Program Files (x86) old/Game" << QStringList{"C:\\Program Files (x86)"} << local
        << QString();
    QTest::newRow("a sibling with a longer name")
        << "C:/WindowsApps/Game" << windows << local << QString();
    QTest::newRow("the user's own folder")
        << "C:/users/player/Documents/Game" << windows << local << QString();
    QTest::newRow("the same path on another drive")
        << "D:/Program Files (x86)/Game" << windows << local << QString();
    QTest::newRow("a network share")
        << "//server/share/Program Files/Game" << QStringList{"//server/share/Program Files"}
        << local << QString();
    QTest::newRow("a POSIX path") << "/home/player/Game" << windows << local << QString();
    QTest::newRow("a known folder the system did not give")
        << "C:/Games/Save" << QStringList{QString(), "C:\\Windows"} << local << QString();
    QTest::newRow("no local application data")
        << "C:/Program Files (x86)/Game" << windows << QString() << QString();
    QTest::newRow("no known folders, as on other systems")
        << "C:/Program Files (x86)/Game" << QStringList() << QString() << QString();
}

// Where Windows keeps what an old game writes below a protected folder: the folder's mirror in
// the VirtualStore, found from the path alone, given the known folders.
void tst_FileBrowsing::virtualStoreMirror()
{
    QFETCH(QString, directory);
    QFETCH(QStringList, redirected);
    QFETCH(QString, localAppData);
    QFETCH(QString, mirror);
    QCOMPARE(FileBrowsing::virtualStoreMirror(directory, redirected, localAppData), mirror);
}

void tst_FileBrowsing::savesAsTheGameSees_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("mirrorNames");
    QTest::addColumn<QStringList>("expected"); // "name", or "name*" for the mirror's

    QTest::newRow("no mirror: the folder's saves in their order")
        << QStringList{"b.sav", "A.SAV"} << QStringList() << QStringList{"b.sav", "A.SAV"};
    QTest::newRow("a copy stands in for the save of the same name")
        << QStringList{"game1.sav", "game2.sav"} << QStringList{"game1.sav"}
        << QStringList{"game1.sav*", "game2.sav"};
    QTest::newRow("whatever the letter case of either name")
        << QStringList{"Game1.sav", "game2.sav"} << QStringList{"GAME1.SAV"}
        << QStringList{"GAME1.SAV*", "game2.sav"};
    QTest::newRow("saves only in the mirror, sorted among the others")
        << QStringList{"a.sav", "C.sav"} << QStringList{"B.sav", "d.sav"}
        << QStringList{"a.sav", "B.sav*", "C.sav", "d.sav*"};
    QTest::newRow("a folder with no saves of its own")
        << QStringList() << QStringList{"b.sav", "a.sav"} << QStringList{"a.sav*", "b.sav*"};
    QTest::newRow("every save copied")
        << QStringList{"a.sav", "b.sav"} << QStringList{"b.sav", "A.sav"}
        << QStringList{"A.sav*", "b.sav*"};
}

// The file list shows the saves as the game sees the folder, each with the folder of the file
// that choosing it opens.
void tst_FileBrowsing::savesAsTheGameSees()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, mirrorNames);
    QFETCH(QStringList, expected);
    const QString folder = QStringLiteral("C:/Program Files (x86)/Game/SAVE");
    const QString mirror = QStringLiteral(
        "C:/users/player/AppData/Local/VirtualStore/Program Files (x86)/Game/SAVE");
    const auto saves = FileBrowsing::savesAsTheGameSees(
        folder, names, mirrorNames.isEmpty() ? QString() : mirror, mirrorNames);
    QStringList shown;
    for (const ListedSave &save : saves) {
        QCOMPARE(save.directory, save.inVirtualStore ? mirror : folder);
        shown << save.name + (save.inVirtualStore ? QStringLiteral("*") : QString());
    }
    QCOMPARE(shown, expected);
}

TALVERO_GUILESS_TEST_MAIN(tst_FileBrowsing)
#include "tst_filebrowsing.moc"
