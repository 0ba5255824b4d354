#include "faultfs.h"
#include "mediumcalls.h"
#include "modaldriver.h"
#include "patience.h"
#include "samplesaves.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv02.h"
#include "tlv_m.h"
#include "watchdog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Fixtures;
using Stall = FaultFs::Stall;

// Drives, folders and files on a filesystem that stops answering, through the real windows: the
// windows appear, keep their lists, take input and say what they wait for, and each action ends
// with its outcome once the filesystem answers again.
class tst_StalledMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstWindowAppearsBesideDeadShares_data();
    void firstWindowAppearsBesideDeadShares();
    void choosingADeadDriveKeepsTheLists();
    void retriesOfADeadDriveWaitForOneCall();
    void openingADeadFolderKeepsTheLists_data();
    void openingADeadFolderKeepsTheLists();
    void lateListingIsDropped();
    void lateFailureNeverTrapsAWait_data();
    void lateFailureNeverTrapsAWait();
    void slowShareIsListed_data();
    void slowShareIsListed();
    void checkAndLoadWait_data();
    void checkAndLoadWait();
    void saveWaits_data();
    void saveWaits();
    void windowIsDrawnBeforeALargeFolderIsListed();

private:
    QString m_startDirectory;
    TLV_M m_module;
    int m_endings = 0;
};

Q_DECLARE_METATYPE(FaultFs::Stall)

namespace {

// A network share that may stop answering: a directory shown through the faulty filesystem.
struct Share
{
    QTemporaryDir backing;
    FaultFs fs;

    bool mount()
    {
        QString error;
        if (!backing.isValid() || !fs.mount(backing.path(), &error)) {
            qWarning("cannot mount: %s", qPrintable(error));
            return false;
        }
        return true;
    }
    QString path(const QString &name = {}) const
    {
        return name.isEmpty() ? fs.mountPoint() : fs.mountPoint() + u'/' + name;
    }
};

// What a watchdog does when the window waited on the filesystems: lets them answer.
std::function<void()> releasing(std::vector<FaultFs *> filesystems)
{
    return [filesystems] {
        for (FaultFs *fs : filesystems)
            fs->release();
    };
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

int driveIndex(QWidget *window, const QString &root)
{
    return control<QComboBox>(window, "Drive1")->findData(root);
}

QListWidgetItem *directoryLine(QWidget *window, const QString &name)
{
    const auto lines = control<QListWidget>(window, "Dir1")->findItems(name, Qt::MatchEndsWith);
    return lines.isEmpty() ? nullptr : lines.first();
}

// While an action waits on the filesystem, no window takes a click or closes: each button is
// clicked and the window asked to close, and the notice stays the active window.
void refusesInput(QWidget *notice, QWidget *waiting, const QStringList &buttons)
{
    for (const QString &button : buttons) {
        clickButton(waiting, button);
        QCOMPARE(QApplication::activeModalWidget(), notice);
    }
    QVERIFY(!waiting->close());
    QVERIFY(waiting->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), notice);
}

} // namespace

void tst_StalledMedia::initTestCase()
{
    QString whyNot;
    if (!FaultFs::available(&whyNot))
        QSKIP(qPrintable(whyNot));
}

void tst_StalledMedia::init()
{
    failOnEveryWarning();
    m_startDirectory = QDir::currentPath();
    m_module = TLV_M{};
    m_endings = 0;
    m_module.endProgram = [this] { ++m_endings; };
}

void tst_StalledMedia::cleanup()
{
    QDir::setCurrent(m_startDirectory);
}

void tst_StalledMedia::firstWindowAppearsBesideDeadShares_data()
{
    QTest::addColumn<Stall>("stall");
    QTest::newRow("free space never answers") << Stall::FreeSpace;
    QTest::newRow("nothing about the root answers") << Stall::Root;
    QTest::newRow("the root's listing never answers") << Stall::Listing;
}

// The window and its lists appear while ten shares hold every request of the kind; each share is
// listed by its place alone.
void tst_StalledMedia::firstWindowAppearsBesideDeadShares()
{
    QFETCH(Stall, stall);
    std::vector<std::unique_ptr<Share>> shares;
    std::vector<FaultFs *> filesystems;
    for (int i = 0; i < 10; ++i) {
        shares.push_back(std::make_unique<Share>());
        QVERIFY(shares.back()->mount());
        shares.back()->fs.stall(stall);
        filesystems.push_back(&shares.back()->fs);
    }
    QTemporaryDir start;
    QVERIFY(writeFile(start.filePath("game.sav"), SampleSaves::makeSave(0)));
    QDir::setCurrent(start.path());

    const Watchdog watchdog(releasing(filesystems));
    {
        TLV01 window(m_module);
        QVERIFY(showWithLists(window));
        QCOMPARE(control<QListWidget>(&window, "File1")->count(), 1);
        auto *drives = control<QComboBox>(&window, "Drive1");
        for (const auto &share : shares) {
            const int index = driveIndex(&window, share->path());
            QVERIFY2(index >= 0, qPrintable(share->path()));
            QCOMPARE(drives->itemText(index), native(share->path()));
        }
    }
    QVERIFY2(!watchdog.fired(), "the window waited on the shares");
}

// Until the drive answers the window shows its previous lists and takes input; after a second it
// says that the drive does not answer, and choosing it again asks again.
void tst_StalledMedia::choosingADeadDriveKeepsTheLists()
{
    Share share;
    QVERIFY(share.mount());
    QVERIFY(writeFile(share.backing.filePath("remote.sav"), "x"));
    share.fs.stall(Stall::Root);
    QTemporaryDir start;
    QVERIFY(writeFile(start.filePath("a.sav"), "x"));
    QVERIFY(writeFile(start.filePath("b.sav"), "x"));
    QDir::setCurrent(start.path());
    const Watchdog watchdog(releasing({&share.fs}));

    TLV01 window(m_module);
    QVERIFY(showWithLists(window));
    const QString shownDirectory = window.currentDirectory();
    auto *drives = control<QComboBox>(&window, "Drive1");
    const QString shownDrive = drives->currentText();
    auto *files = control<QListWidget>(&window, "File1");

    QVERIFY(chooseComboItem(&window, "Drive1", native(share.path())));
    QVERIFY(window.isListing());
    QCOMPARE(window.currentDirectory(), shownDirectory);
    QCOMPARE(files->count(), 2);
    // The window takes a click at once.
    QVERIFY(clickListItem(&window, "File1", "b.sav"));
    QCOMPARE(control<QLabel>(&window, "Label2")->text(),
             native(QDir(start.path()).filePath("b.sav")));

    ModalDriver driver;
    QString message;
    driver.expectMessageBox(&message);
    QVERIFY(waitForLists(window));
    QVERIFY2(driver.allDoneInTime(), qPrintable(driver.failures()));
    QVERIFY2(message.contains(QStringLiteral("応答しません")), qPrintable(message));
    QVERIFY2(message.contains(native(share.path())), qPrintable(message));
    QCOMPARE(drives->currentText(), shownDrive);
    QCOMPARE(window.currentDirectory(), shownDirectory);

    // Chosen again, once the share answers, it is listed.
    QVERIFY(chooseComboItem(&window, "Drive1", native(share.path())));
    QVERIFY(window.isListing());
    share.fs.release();
    QVERIFY(waitForLists(window));
    QCOMPARE(window.currentDirectory(), share.path());
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), QStringLiteral("remote.sav"));
    QVERIFY2(!watchdog.fired(), "the window waited on the share");
}

void tst_StalledMedia::openingADeadFolderKeepsTheLists_data()
{
    QTest::addColumn<int>("answeredFirst");
    QTest::newRow("the listing never answers") << 0;
    QTest::newRow("the listing stalls after its first names") << 1;
}

// A folder whose listing does not answer, from the start or after its first names: the lists
// stay, with the highlight on the folder whose saves they show, the window takes input, then says
// that the folder does not answer; once it answers, it is listed without the user doing anything,
// and the message, no longer true, goes.
void tst_StalledMedia::openingADeadFolderKeepsTheLists()
{
    QFETCH(int, answeredFirst);
    Share share;
    QVERIFY(share.mount());
    QVERIFY(writeFile(share.backing.filePath("top.sav"), "x"));
    QVERIFY(QDir(share.backing.path()).mkdir("saves"));
    QVERIFY(writeFile(share.backing.filePath("saves/inner.sav"), "x"));
    QDir::setCurrent(share.path());
    const Watchdog watchdog(releasing({&share.fs}));
    TLV01 window(m_module);
    QVERIFY(showWithLists(window));
    QCOMPARE(window.currentDirectory(), share.path());
    auto *folders = control<QListWidget>(&window, "Dir1");
    const auto highlighted
        = [folders] { return folders->currentItem() ? folders->currentItem()->text() : QString(); };
    const QString shownFolder = highlighted();
    QCOMPARE(shownFolder, QFileInfo(share.path()).fileName());

    share.fs.stall(Stall::Listing, QStringLiteral("saves"), answeredFirst);
    QVERIFY(doubleClickListItem(&window, "Dir1", directoryLine(&window, "saves")->text()));
    QVERIFY(window.isListing());
    QCOMPARE(highlighted(), shownFolder);
    TRY_VERIFY(share.fs.held() > 0);
    QCOMPARE(window.currentDirectory(), share.path());
    QVERIFY(clickListItem(&window, "File1", "top.sav"));
    QCOMPARE(control<QLabel>(&window, "Label2")->text(), native(share.path("top.sav")));

    ModalDriver driver;
    QString message;
    bool wentByItself = false;
    driver.expect("QMessageBox", [&](QWidget *box) {
        message = static_cast<QMessageBox *>(box)->text();
        QCOMPARE(window.currentDirectory(), share.path());
        QCOMPARE(highlighted(), shownFolder);
        share.fs.release();
        // The message closes itself once it is no longer true, and is deleted then.
        const QPointer<QWidget> message(box);
        wentByItself
            = QTest::qWaitFor([message] { return !message || !message->isVisible(); }, PatienceMs);
    });
    TRY_VERIFY(driver.allDone());
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QVERIFY2(message.contains(
                 QStringLiteral("フォルダー %1 が応答しません").arg(native(share.path("saves")))),
             qPrintable(message));
    QVERIFY(wentByItself);
    QCOMPARE(window.currentDirectory(), share.path("saves"));
    QCOMPARE(highlighted(), QStringLiteral("saves"));
    QCOMPARE(control<QListWidget>(&window, "File1")->item(0)->text(), QStringLiteral("inner.sav"));
    QVERIFY2(!watchdog.fired(), "the window waited on the share");
}

// Choosing a dead drive again and again, with other drives chosen between, waits for the one call
// that has not come back, rather than leaving one more call waiting for each choice.
void tst_StalledMedia::retriesOfADeadDriveWaitForOneCall()
{
    Share share;
    QVERIFY(share.mount());
    share.fs.stall(Stall::Root);
    QTemporaryDir start;
    QDir::setCurrent(start.path());
    const Watchdog watchdog(releasing({&share.fs}), std::chrono::minutes(1));
    TLV01 window(m_module);
    QVERIFY(showWithLists(window));
    const QString shownDrive = control<QComboBox>(&window, "Drive1")->currentText();
    // The drive's name is asked once the start folder is listed, and that call waits on the share
    // for good: it is counted before the retries.
    QVERIFY(QTest::qWaitFor([&share] { return share.fs.held() >= 1; }, PatienceMs));
    const int callsBefore = MediumCall::callsUnderWay();

    for (int retry = 0; retry < 50; ++retry) {
        QVERIFY(chooseComboItem(&window, "Drive1", native(share.path())));
        QVERIFY(window.isListing());
        QVERIFY(chooseComboItem(&window, "Drive1", shownDrive));
        QVERIFY(waitForLists(window));
    }
    // At most the one call that waits on the share is left. The count before may still hold a
    // short call of the window's own (a drive's name, a look for Wine prefixes), so it is not
    // compared exactly; a call left behind by each retry would be fifty more.
    QVERIFY(QTest::qWaitFor(
        [callsBefore] { return MediumCall::callsUnderWay() <= callsBefore + 1; }, PatienceMs));

    // Chosen once more, the drive is listed when that call comes back.
    QVERIFY(chooseComboItem(&window, "Drive1", native(share.path())));
    share.fs.release();
    QVERIFY(waitForLists(window));
    QCOMPARE(window.currentDirectory(), share.path());
    QVERIFY2(!watchdog.fired(), "the window waited on the share");
}

// The user opens a folder that does not answer, then chooses another drive: when the folder
// answers at last, its lists are not shown over the newer choice.
void tst_StalledMedia::lateListingIsDropped()
{
    Share share;
    QVERIFY(share.mount());
    QVERIFY(QDir(share.backing.path()).mkdir("saves"));
    QDir::setCurrent(share.path());
    const Watchdog watchdog(releasing({&share.fs}));
    const int callsBefore = MediumCall::callsUnderWay();
    TLV01 window(m_module);
    QVERIFY(showWithLists(window));

    share.fs.stall(Stall::Listing, QStringLiteral("saves"));
    QVERIFY(doubleClickListItem(&window, "Dir1", directoryLine(&window, "saves")->text()));
    TRY_VERIFY(share.fs.held() > 0);
    QVERIFY(chooseComboItem(&window, "Drive1", native(QDir::rootPath())));
    QVERIFY(waitForLists(window));
    QCOMPARE(window.currentDirectory(), QDir::rootPath());

    QVERIFY(MediumCall::callsUnderWay() > callsBefore); // the folder's listing still waits
    share.fs.release();
    QVERIFY(waitForCallsToEnd(callsBefore));
    QCOMPARE(window.currentDirectory(), QDir::rootPath());
    QCOMPARE(control<QComboBox>(&window, "Drive1")->currentData().toString(), QDir::rootPath());
    QVERIFY2(!watchdog.fired(), "the window waited on the share");
}

void tst_StalledMedia::lateFailureNeverTrapsAWait_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("ＯＫ！ waits for the check") << false;
    QTest::newRow("データの保存 waits for the save") << true;
}

// A folder said not to answer, then a save of the folder shown confirmed, and the folder fails at
// last while the program waits on the share: the player has moved on, so nothing is said of the
// folder; the notice keeps the input, and what was waited for ends as ever.
void tst_StalledMedia::lateFailureNeverTrapsAWait()
{
    QFETCH(bool, save);
    Share share;
    QVERIFY(share.mount());
    const QByteArray original = SampleSaves::makeSave(2);
    QVERIFY(writeFile(share.backing.filePath("game.sav"), original));
    QVERIFY(QDir(share.backing.path()).mkdir("late"));
    QDir::setCurrent(share.path());
    const Watchdog watchdog(releasing({&share.fs}));
    TLV01 window(m_module);
    QVERIFY(showWithLists(window));

    ModalDriver driver;
    QString silence;
    driver.expectMessageBox(&silence);
    share.fs.stall(Stall::Listing, QStringLiteral("late"));
    QVERIFY(doubleClickListItem(&window, "Dir1", directoryLine(&window, "late")->text()));
    QVERIFY2(driver.allDoneInTime(), qPrintable(driver.failures()));
    QVERIFY2(silence.contains(QStringLiteral("が応答しません")), qPrintable(silence));
    QVERIFY(clickListItem(&window, "File1", "game.sav"));

    const auto failTheFolderMeanwhile = [&](QWidget *notice) {
        QVERIFY(QTest::qWaitForWindowExposed(notice, PatienceMs));
        share.fs.failHeldListings(EIO);
        QTest::qWait(300); // its answer comes back meanwhile
        QCOMPARE(QApplication::activeModalWidget(), notice);
        share.fs.release();
    };
    if (save) {
        driver.expect("TLV02", [&](QWidget *menu) {
            m_module.state.Funds = 4321;
            share.fs.stall(Stall::Fsync);
            driver.expect("WaitNotice", failTheFolderMeanwhile);
            driver.expect("TLV08", [](QWidget *saved) { clickButton(saved, "Command1"); });
            clickButton(menu, "Command6");
            clickButton(menu, "Command5");
        });
    } else {
        share.fs.stall(Stall::Root);
        driver.expect("WaitNotice", failTheFolderMeanwhile);
        driver.expect("TLV02", [](QWidget *menu) { clickButton(menu, "Command5"); });
    }
    clickButton(&window, "Command1");
    QVERIFY2(driver.allDoneInTime(), qPrintable(driver.failures()));
    QCOMPARE(driver.seen(), save ? QStringList({"QMessageBox", "TLV02", "WaitNotice", "TLV08"})
                                 : QStringList({"QMessageBox", "WaitNotice", "TLV02"}));
    QTest::qWait(300); // nor is anything said of the folder afterwards
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *shown : windows)
        QVERIFY2(!shown->isVisible() || shown == &window, shown->metaObject()->className());
    QCOMPARE(window.currentDirectory(), share.path());
    QVERIFY(control<QPushButton>(&window, "Command1")->isEnabled());
    QByteArray saved = original;
    if (save)
        putInt32(saved, *SaveFormat::fundsOffset(2), 4321);
    QCOMPARE(readFile(share.backing.filePath("game.sav")), saved);
    QCOMPARE(m_endings, 0);
    QVERIFY2(!watchdog.fired(), "the window waited on the share");
}

void tst_StalledMedia::checkAndLoadWait_data()
{
    QTest::addColumn<bool>("load");
    QTest::newRow("the signature check") << false;
    QTest::newRow("the load") << true;
}

// The check in the file selection window and the load of the main menu wait for a share that
// does not answer: the notice says so, nothing else starts, and the menu opens once it answers.
void tst_StalledMedia::checkAndLoadWait()
{
    QFETCH(bool, load);
    Share share;
    QVERIFY(share.mount());
    QByteArray bytes = SampleSaves::makeSave(2);
    QVERIFY(writeFile(share.backing.filePath("game.sav"), bytes));
    const QString path = native(share.path("game.sav"));
    QDir::setCurrent(share.path());
    const Watchdog watchdog(releasing({&share.fs}));

    ModalDriver driver;
    QStringList notice;
    QString title;
    driver.expect("WaitNotice", [&](QWidget *waitNotice) {
        notice << control<QLabel>(waitNotice, "Label1")->text()
               << control<QLabel>(waitNotice, "Label2")->text();
        QVERIFY(QTest::qWaitForWindowExposed(waitNotice, PatienceMs));
        if (QWidget *selection = waitNotice->parentWidget())
            refusesInput(waitNotice, selection, {"Command1", "Command2"});
        share.fs.release();
    });
    driver.expect("TLV02", [&](QWidget *menu) {
        title = control<QLabel>(menu, "Label1")->text();
        clickButton(menu, "Command5");
    });
    if (load) {
        m_module.state.SaveFilePath = path;
        share.fs.stall(Stall::Root);
        TLV02 menu(m_module, nullptr);
        menu.exec();
    } else {
        TLV01 window(m_module);
        window.show();
        QVERIFY(waitForLists(window));
        QVERIFY(clickListItem(&window, "File1", "game.sav"));
        share.fs.stall(Stall::Root);
        clickButton(&window, "Command1");
        QVERIFY(window.isVisible());
    }
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(driver.seen(), QStringList({"WaitNotice", "TLV02"}));
    QCOMPARE(notice, QStringList({load ? QStringLiteral("読み込んでいます…")
                                       : QStringLiteral("確認しています…"),
                                  path}));
    QCOMPARE(title, QStringLiteral("第三章　SILVER MERIDIAN"));
    QCOMPARE(m_endings, 0);
    QVERIFY2(!watchdog.fired(), "the window waited on the share");
}

void tst_StalledMedia::saveWaits_data()
{
    QTest::addColumn<Stall>("stall");
    QTest::addColumn<bool>("fsyncFails");
    QTest::newRow("writes wait") << Stall::Write << false;
    QTest::newRow("the sync waits") << Stall::Fsync << false;
    QTest::newRow("the sync waits, then fails") << Stall::Fsync << true;
}

// A save on a share that stops answering: the notice names the file, no second save, no editor
// and no closing of the menu can start, and once the share answers the save ends as ever: with
// "セーブ完了", or with the message of a save that failed, never with both.
void tst_StalledMedia::saveWaits()
{
    QFETCH(Stall, stall);
    QFETCH(bool, fsyncFails);
    Share share;
    QVERIFY(share.mount());
    const QByteArray original = SampleSaves::makeSave(0);
    QVERIFY(writeFile(share.backing.filePath("game.sav"), original));
    const QString path = native(share.path("game.sav"));
    m_module.state.SaveFilePath = path;
    const Watchdog watchdog(releasing({&share.fs}));

    ModalDriver driver;
    QStringList notice;
    QString message;
    driver.expect("TLV02", [&](QWidget *menu) {
        m_module.state.Funds = 4321;
        share.fs.stall(stall);
        if (fsyncFails)
            share.fs.failFsync(EIO);
        driver.expect("WaitNotice", [&](QWidget *waitNotice) {
            notice << control<QLabel>(waitNotice, "Label1")->text()
                   << control<QLabel>(waitNotice, "Label2")->text();
            QVERIFY(QTest::qWaitForWindowExposed(waitNotice, PatienceMs));
            refusesInput(waitNotice, menu, {"Command6", "Command1", "Command5"});
            share.fs.release();
        });
        if (fsyncFails)
            driver.expectMessageBox(&message);
        else
            driver.expect("TLV08", [](QWidget *saved) { clickButton(saved, "Command1"); });
        clickButton(menu, "Command6");
        QVERIFY(menu->isVisible());
        clickButton(menu, "Command5");
    });
    {
        TLV02 menu(m_module, nullptr);
        menu.exec();
    }
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(driver.seen(),
             QStringList({"TLV02", "WaitNotice", fsyncFails ? "QMessageBox" : "TLV08"}));
    QCOMPARE(notice, QStringList({QStringLiteral("保存しています…"), path}));
    QByteArray saved = original;
    putInt32(saved, *SaveFormat::fundsOffset(0), 4321);
    if (fsyncFails) {
        QVERIFY2(message.contains(QStringLiteral("保存前のまま")), qPrintable(message));
        QCOMPARE(readFile(share.backing.filePath("game.sav")), original);
    } else {
        QCOMPARE(readFile(share.backing.filePath("game.sav")), saved);
    }
    QVERIFY2(!watchdog.fired(), "the window waited on the share");
}

// A folder of 100 000 saves: the window is drawn while the folder is still being listed, and the
// lists fill once it is.
void tst_StalledMedia::windowIsDrawnBeforeALargeFolderIsListed()
{
    QTemporaryDir large;
    QVERIFY(large.isValid());
    constexpr int Count = 100000;
    const QByteArray folder = QFile::encodeName(large.path());
    for (int i = 0; i < Count; ++i) {
        const QByteArray name = folder + QByteArray("/") + QByteArray::number(i) + ".sav";
        const int descriptor = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        QVERIFY(descriptor != -1);
        ::close(descriptor);
    }
    QDir::setCurrent(large.path());

    // Whether the lists were still waiting for the listing when the window was first drawn.
    struct FirstPaint : QObject
    {
        TLV01 *window = nullptr;
        std::optional<bool> whileListing;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == window && event->type() == QEvent::Paint && !whileListing)
                whileListing = window->isListing();
            return false;
        }
    } firstPaint;
    TLV01 window(m_module);
    firstPaint.window = &window;
    window.installEventFilter(&firstPaint);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, PatienceMs));
    TRY_VERIFY(firstPaint.whileListing.has_value());
    QVERIFY(waitForLists(window, 120000));
    QCOMPARE(*firstPaint.whileListing, true);
    QCOMPARE(control<QListWidget>(&window, "File1")->count(), Count);
}

void tst_StalledMedia::slowShareIsListed_data()
{
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<bool>("startedThere");
    QTest::newRow("0.5 s a call, chosen as a drive") << 500 << false;
    QTest::newRow("0.5 s a call, the start folder") << 500 << true;
    QTest::newRow("2 s a call, chosen as a drive") << 2000 << false;
    QTest::newRow("2 s a call, the start folder") << 2000 << true;
}

// A share that answers every call late, but answers, is listed however long the whole listing
// takes. At half a second a call nothing says that it does not answer. At two seconds a call one
// look at a folder on it (two calls) can take longer than the window waits for any answer: the
// window may say that it does not answer, and the message then goes by itself when the lists come.
void tst_StalledMedia::slowShareIsListed()
{
    QFETCH(int, latencyMs);
    QFETCH(bool, startedThere);
    Share share;
    QVERIFY(share.mount());
    QVERIFY(writeFile(share.backing.filePath("remote.sav"), "x"));
    QVERIFY(QDir(share.backing.path()).mkdir("saves"));
    QTemporaryDir start;
    QDir::setCurrent(startedThere ? share.path() : start.path());
    share.fs.answerLate(latencyMs);

    // Each message box that opens is read; it is closed here only if it stays past all patience.
    QStringList messages;
    QElapsedTimer boxOpen;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(frontWindow());
        if (!box) {
            boxOpen.invalidate();
            return;
        }
        if (!boxOpen.isValid()) {
            boxOpen.start();
            messages << box->text();
        } else if (boxOpen.elapsed() > PatienceMs) {
            messages << QStringLiteral("(stayed open)");
            box->reject();
        }
    });
    watch.start(20);

    QElapsedTimer clock;
    clock.start();
    TLV01 window(m_module);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, PatienceMs));
    int opensBefore = 0;
    if (!startedThere) {
        QVERIFY(QTest::qWaitFor([&] { return !window.isListing(); }, PatienceMs));
        opensBefore = share.fs.directoryOpens();
        QVERIFY(chooseComboItem(&window, "Drive1", native(share.path())));
        clock.restart();
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return !window.isListing() && window.currentDirectory() == share.path(); },
        PatienceMs));
    qInfo("listed after %lld ms", clock.elapsed());
    QCOMPARE(share.fs.directoryOpens() - opensBefore, 1); // one pass over the folder
    QVERIFY(!frontWindow());                              // the message, if any, went by itself
    if (latencyMs < 1000)
        QCOMPARE(messages, QStringList());
    for (const QString &message : std::as_const(messages))
        QVERIFY2(message.contains(QStringLiteral("が応答しません")), qPrintable(message));
    QCOMPARE(control<QListWidget>(&window, "File1")->count(), 1);
    QVERIFY(directoryLine(&window, "saves"));
    QCOMPARE(control<QComboBox>(&window, "Drive1")->currentData().toString(), share.path());
    QDir::setCurrent(m_startDirectory); // before the share goes, at its pace
}

TALVERO_TEST_MAIN(tst_StalledMedia)
#include "tst_stalledmedia.moc"
