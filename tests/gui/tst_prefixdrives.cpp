#include "faultfs.h"
#include "filebrowsing.h"
#include "mediumcalls.h"
#include "modaldriver.h"
#include "patience.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "saveplaces.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"
#include "watchdog.h"
#include "winehome.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace Fixtures;
using WineHome::PrefixDrive;

// The drives of the Wine prefixes in the player's home, through the real file selection window:
// each found and named, each save in them reached through the lists, opened and saved, and a Steam
// library that does not answer holding up nothing else.
class tst_PrefixDrives : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void prefixDrivesFollowTheMountPoints();
    void eachSaveIsReachedOpenedAndSaved_data();
    void eachSaveIsReachedOpenedAndSaved();
    void prefixDriveRemembersItsFolder();
    void typingAGamesNameChoosesItsDrive_data();
    void typingAGamesNameChoosesItsDrive();
    void startedInsideAPrefixShowsItsDrive();
    void deadSteamLibraryHoldsUpNothing();
    void deadStartFolderHoldsUpNoPrefix();

private:
    // A home made for the test, with HOME set to it and the program started in it, as a desktop
    // menu starts it.
    bool makeHome(const QStringList &moreLibraries = {});

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_secondDisk;
    QList<PrefixDrive> m_drives;
    std::optional<WineHome::StartPlace> m_startPlace;
    TLV_M m_module;
    int m_endings = 0;
};

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString driveRootOf(const PrefixDrive &drive)
{
    return QFileInfo(drive.prefix + QStringLiteral("/drive_c")).canonicalFilePath();
}

QComboBox *drives(TLV01 &window)
{
    return control<QComboBox>(&window, "Drive1");
}

QStringList namesOf(const QList<PrefixDrive> &prefixDrives)
{
    QStringList names;
    for (const PrefixDrive &drive : prefixDrives)
        names.append(drive.name);
    return names;
}

} // namespace

void tst_PrefixDrives::init()
{
    failOnEveryWarning();
    m_startPlace.emplace();
    m_module = TLV_M{};
    m_endings = 0;
    m_module.endProgram = [this] { ++m_endings; };
}

void tst_PrefixDrives::cleanup()
{
    m_startPlace.reset();
    m_drives.clear();
    m_home.reset();
    m_secondDisk.reset();
}

bool tst_PrefixDrives::makeHome(const QStringList &moreLibraries)
{
    m_home = std::make_unique<QTemporaryDir>();
    m_secondDisk = std::make_unique<QTemporaryDir>();
    m_drives
        = WineHome::make(m_home->path(), m_secondDisk->filePath("SteamLibrary"), moreLibraries);
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qunsetenv("WINEPREFIX");
    return !m_drives.isEmpty() && QDir::setCurrent(m_home->path());
}

// Each prefix's drive comes after the mount points, once (~/.steam/steam leads to the same Steam
// as ~/.local/share/Steam), named after its game, bottle or place, and stands for its drive_c.
// Every start lists them in the same order, whichever place answered first.
void tst_PrefixDrives::prefixDrivesFollowTheMountPoints()
{
    QVERIFY(makeHome());
    QStringList firstList;
    for (int start = 0; start < 3; ++start) {
        const int callsBefore = MediumCall::callsUnderWay();
        TLV01 window(m_module);
        QVERIFY(showWithLists(window));
        QVERIFY(waitForDrives(window, namesOf(m_drives)));
        QVERIFY(waitForCallsToEnd(callsBefore));

        QComboBox *list = drives(window);
        const qsizetype mountPoints = list->count() - m_drives.size();
        QVERIFY(mountPoints >= 1);
        QStringList names;
        for (qsizetype i = mountPoints; i < list->count(); ++i)
            names.append(list->itemText(int(i)));
        for (const PrefixDrive &drive : std::as_const(m_drives)) {
            QCOMPARE(names.count(drive.name), 1);
            QCOMPARE(list->itemData(list->findText(drive.name)).toString(), driveRootOf(drive));
        }
        if (start == 0)
            firstList = names;
        QCOMPARE(names, firstList);
    }
}

void tst_PrefixDrives::eachSaveIsReachedOpenedAndSaved_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Wine") << QStringLiteral("~/.wine — C: (Wine)");
    QTest::newRow("Steam, by the manifest, in the second library")
        << QStringLiteral("Talvero Fleet Collection — C: (Steam)");
    QTest::newRow("Steam, by the manifest of another library")
        << QStringLiteral("Talvero Across Libraries — C: (Steam)");
    QTest::newRow("Steam, a non-Steam game") << QStringLiteral("タルヴェロ 非Steam版 — C: (Steam)");
    QTest::newRow("Steam, by the number") << QStringLiteral("2000200 — C: (Steam)");
    QTest::newRow("Steam, a shortcut without an app id")
        << QStringLiteral("Talvero Old Shortcut — C: (Steam)");
    QTest::newRow("Lutris") << QStringLiteral("talvero-fleet-command — C: (Lutris)");
    QTest::newRow("Lutris, newer place") << QStringLiteral("talvero-newer-lutris — C: (Lutris)");
    QTest::newRow("Lutris, Flatpak") << QStringLiteral("talvero-flatpak-lutris — C: (Lutris)");
    QTest::newRow("Heroic, Proton") << QStringLiteral("Talvero Heroic Edition — C: (Heroic)");
    QTest::newRow("Heroic, Flatpak") << QStringLiteral("Talvero Sideloaded — C: (Heroic)");
    QTest::newRow("Heroic, a default prefix")
        << QStringLiteral("Talvero Default Prefix — C: (Heroic)");
    QTest::newRow("Flatpak Steam") << QStringLiteral("Flatpak Talvero — C: (Steam)");
    QTest::newRow("Snap Steam") << QStringLiteral("Snap Talvero — C: (Steam)");
    QTest::newRow("Bottles") << QStringLiteral("タルヴェロ — C: (Bottles)");
    QTest::newRow("winetricks") << QStringLiteral("talvero — C: (winetricks)");
    QTest::newRow("PlayOnLinux") << QStringLiteral("Talvero PoL — C: (PlayOnLinux)");
}

// From the home folder: the drive chosen lists its drive_c, the save's folders are opened one by
// one, the save is chosen, opened, its funds changed and saved; the file then differs in the funds
// alone.
void tst_PrefixDrives::eachSaveIsReachedOpenedAndSaved()
{
    using namespace SaveFormat;
    QFETCH(QString, name);
    QVERIFY(makeHome());
    const auto it = std::find_if(m_drives.cbegin(), m_drives.cend(),
                                 [&name](const PrefixDrive &d) { return d.name == name; });
    QVERIFY(it != m_drives.cend());
    const PrefixDrive drive = *it;
    const QString root = driveRootOf(drive);
    const QString folder = root + u'/' + drive.saveFolder;
    const QString path = folder + u'/' + drive.saveName;
    const QByteArray before = readFile(path);
    QByteArray expected = before;
    const qint32 funds = 765432;
    putInt32(expected, *fundsOffset(drive.chapter), funds);
    QVERIFY(expected != before);

    TLV01 window(m_module);
    QVERIFY(showWithLists(window));
    QCOMPARE(window.currentDirectory(), QDir::cleanPath(m_home->path()));
    QVERIFY(waitForDrives(window, {name}));
    QVERIFY(chooseComboItem(&window, "Drive1", name));
    QVERIFY(waitForLists(window));
    QCOMPARE(window.currentDirectory(), root);
    QCOMPARE(drives(window)->currentText(), name);
    for (const QString &step : drive.saveFolder.split(u'/')) {
        QVERIFY2(doubleClickListItem(&window, "Dir1", step), qPrintable(step));
        QVERIFY(waitForLists(window));
    }
    QCOMPARE(window.currentDirectory(), folder);
    QCOMPARE(drives(window)->currentText(), name);
    QVERIFY(clickListItem(&window, "File1", drive.saveName));
    QCOMPARE(control<QLabel>(&window, "Label2")->text(), native(path));

    const FundsSaved saved = confirmAndSaveFunds(&window, funds);
    QVERIFY2(saved.allDone, qPrintable(saved.failures));
    QCOMPARE(saved.seen, QStringList({"TLV02", "TLV04", "TLV08"}));
    QCOMPARE(readFile(path), expected);
    QCOMPARE(m_endings, 0);
}

// Like any drive, a prefix's drive opens again at the folder last shown on it, and the drive list
// follows the folders shown: the prefix's drive below its drive_c, the root's drive above it.
void tst_PrefixDrives::prefixDriveRemembersItsFolder()
{
    QVERIFY(makeHome());
    const PrefixDrive wine = m_drives.first();
    const QString root = driveRootOf(wine);
    TLV01 window(m_module);
    QVERIFY(showWithLists(window));
    QVERIFY(waitForDrives(window, {wine.name}));
    QVERIFY(chooseComboItem(&window, "Drive1", wine.name));
    QVERIFY(waitForLists(window));
    QVERIFY(doubleClickListItem(&window, "Dir1", "Program Files (x86)"));
    QVERIFY(waitForLists(window));
    QCOMPARE(window.currentDirectory(), root + "/Program Files (x86)");
    QCOMPARE(drives(window)->currentText(), wine.name);

    QVERIFY(chooseComboItem(&window, "Drive1", native(QDir::rootPath())));
    QVERIFY(waitForLists(window));
    QVERIFY(!window.currentDirectory().startsWith(root));
    QVERIFY(chooseComboItem(&window, "Drive1", wine.name));
    QVERIFY(waitForLists(window));
    QCOMPARE(window.currentDirectory(), root + "/Program Files (x86)");

    // The chain starts at the drive's C:, not at the root of the folders above it.
    QListWidget *folders = control<QListWidget>(&window, "Dir1");
    QCOMPARE(folders->item(0)->text(), QStringLiteral("C:"));
    QVERIFY(doubleClickListItem(&window, "Dir1", "C:"));
    QVERIFY(waitForLists(window));
    QCOMPARE(window.currentDirectory(), root);
    QCOMPARE(drives(window)->currentText(), wine.name);
}

// Typing the first letters of a game's name in the drive list chooses its drive, which lists its
// drive_c.
void tst_PrefixDrives::typingAGamesNameChoosesItsDrive_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("snap") << QStringLiteral("snap");
    QTest::newRow("flat") << QStringLiteral("flat");
}

void tst_PrefixDrives::typingAGamesNameChoosesItsDrive()
{
    QFETCH(QString, typed);
    QVERIFY(makeHome());
    TLV01 window(m_module);
    QVERIFY(showWithLists(window));
    QVERIFY(waitForDrives(window, namesOf(m_drives)));
    QComboBox *list = drives(window);
    list->setFocus();
    QTest::keyClicks(list, typed);
    QVERIFY2(list->currentText().startsWith(typed, Qt::CaseInsensitive),
             qPrintable(typed + " chose " + list->currentText()));
    QVERIFY(waitForLists(window));
    QCOMPARE(window.currentDirectory(), list->currentData().toString());
}

// Started in a save folder inside a prefix, as a menu entry or a launcher starts it: once the
// prefixes are known, that prefix's drive is shown, the folder chain starts at its C:, and the
// drive opens at that folder when chosen again.
void tst_PrefixDrives::startedInsideAPrefixShowsItsDrive()
{
    QVERIFY(makeHome());
    const auto it = std::find_if(m_drives.cbegin(), m_drives.cend(), [](const PrefixDrive &d) {
        return d.name.endsWith(QStringLiteral("(Bottles)"));
    });
    QVERIFY(it != m_drives.cend());
    const PrefixDrive bottle = *it;
    const QString folder = driveRootOf(bottle) + u'/' + bottle.saveFolder;
    QVERIFY(QDir::setCurrent(folder));
    TLV01 window(m_module);
    QVERIFY(showWithLists(window));
    TRY_COMPARE(drives(window)->currentText(), bottle.name);
    QCOMPARE(window.currentDirectory(), folder);
    QListWidget *folders = control<QListWidget>(&window, "Dir1");
    QStringList chain;
    for (int row = 0; row < folders->count(); ++row)
        chain.append(folders->item(row)->text());
    QCOMPARE(chain, QStringList({"C:"}) + bottle.saveFolder.split(u'/'));
    QCOMPARE(folders->currentItem()->text(), chain.last());
    QCOMPARE(control<QListWidget>(&window, "File1")->item(0)->text(), bottle.saveName);

    QVERIFY(chooseComboItem(&window, "Drive1", native(QDir::rootPath())));
    QVERIFY(waitForLists(window));
    QVERIFY(chooseComboItem(&window, "Drive1", bottle.name));
    QVERIFY(waitForLists(window));
    QCOMPARE(window.currentDirectory(), folder);
    QVERIFY(QDir::setCurrent(m_home->path()));
}

// A third Steam library lies on a disk that does not answer: the first window and its lists
// appear at once, and every other prefix is found while the library holds its requests. Once it
// answers, its prefix joins the list.
void tst_PrefixDrives::deadSteamLibraryHoldsUpNothing()
{
    QString whyNot;
    if (!FaultFs::available(&whyNot))
        QSKIP(qPrintable(whyNot));
    QTemporaryDir backing;
    QVERIFY(WineHome::makePrefix(backing.filePath("steamapps/compatdata/2000600/pfx")));
    QVERIFY(writeFile(backing.filePath("steamapps/appmanifest_2000600.acf"),
                      "\"AppState\" { \"name\" \"Talvero on a Dead Disk\" }"));
    FaultFs disk;
    QString error;
    QVERIFY2(disk.mount(backing.path(), &error), qPrintable(error));
    QVERIFY(makeHome({disk.mountPoint()}));
    disk.stall(FaultFs::Stall::Root);
    const Watchdog watchdog([&disk] { disk.release(); });

    const QString dead = QStringLiteral("Talvero on a Dead Disk — C: (Steam)");
    {
        TLV01 window(m_module);
        QVERIFY(showWithLists(window));
        QCOMPARE(window.currentDirectory(), QDir::cleanPath(m_home->path()));
        QVERIFY(waitForDrives(window, namesOf(m_drives)));
        TRY_VERIFY(disk.held() > 0);
        QCOMPARE(drives(window)->findText(dead), -1);
        QVERIFY2(!watchdog.fired(), "the window waited on the dead library");

        // The library answers while the player looks at the open list: nothing moves under the
        // pointer until it closes, then its prefix joins.
        QComboBox *list = drives(window);
        list->showPopup();
        QVERIFY(QTest::qWaitForWindowExposed(list->view()->window(), PatienceMs));
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown.append(list->itemText(i));
        auto *finder = window.findChild<SavePlaces::PrefixFinder *>();
        QVERIFY(finder);
        disk.release();
        TRY_VERIFY(!finder->searching());
        QStringList stillShown;
        for (int i = 0; i < list->count(); ++i)
            stillShown.append(list->itemText(i));
        QCOMPARE(stillShown, shown);
        list->hidePopup();
        QVERIFY(waitForDrives(window, {dead}));
    }
    QVERIFY2(!watchdog.fired(), "the window waited on the dead library");
}

// The program is started in a folder on a disk that does not answer: the window says so once the
// folder has been silent for a while, and the prefixes' drives are found all the same, for the
// player to choose one of them instead.
void tst_PrefixDrives::deadStartFolderHoldsUpNoPrefix()
{
    QString whyNot;
    if (!FaultFs::available(&whyNot))
        QSKIP(qPrintable(whyNot));
    QTemporaryDir backing;
    FaultFs disk;
    QString error;
    QVERIFY2(disk.mount(backing.path(), &error), qPrintable(error));
    QVERIFY(makeHome());
    QVERIFY(QDir::setCurrent(disk.mountPoint()));
    disk.stall(FaultFs::Stall::Root);
    const Watchdog watchdog([&disk] { disk.release(); });
    {
        TLV01 window(m_module);
        ModalDriver driver;
        QString message;
        driver.expectMessageBox(&message);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, PatienceMs));
        TRY_VERIFY2(driver.allDone(), driver.failures());
        QVERIFY(waitForDrives(window, namesOf(m_drives)));
        QVERIFY2(message.contains(QStringLiteral("起動したときのフォルダーが応答しません")),
                 qPrintable(message));
        QVERIFY2(!watchdog.fired(), "the window waited on the start folder");
        // The folder's answer, when it comes, is shown all the same.
        disk.release();
        TRY_COMPARE(window.currentDirectory(), QDir::cleanPath(disk.mountPoint()));
    }
    QVERIFY(QDir::setCurrent(m_home->path()));
}

TALVERO_TEST_MAIN(tst_PrefixDrives)
#include "tst_prefixdrives.moc"
