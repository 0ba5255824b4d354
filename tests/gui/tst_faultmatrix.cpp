#include "failingsavehandle.h"
#include "faultfs.h"
#include "modaldriver.h"
#include "platformfile.h"
#include "samplesaves.h"
#include "savefile.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <optional>

using namespace Fixtures;

// Every way a save can go wrong, through the real windows and real files: the user is told what
// happened in Japanese, no success notice appears, the edit state is kept for another try, and
// the file holds exactly its old bytes (or exactly the intended edit, where that reached it).
// Faults that real files cannot make on command strike a save of the main menu's own state and
// record through a file that fails as told, and the retry then goes through the window; they run
// once more, entirely through the windows, on a filesystem that fails on command.
class tst_FaultMatrix : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void saveAndItsFaults_data();
    void saveAndItsFaults();
    void saveOnAFailingFilesystem_data();
    void saveOnAFailingFilesystem();
    void selectedNameThatIsNoLongerAFile_data();
    void selectedNameThatIsNoLongerAFile();
    void mediumFailingDuringTheCheck_data();
    void mediumFailingDuringTheCheck();
};

namespace {

// What the file holds after the failure: its old bytes (and the message says so), its old bytes
// without a sync to confirm them (and the message does not say so), the edit, only the edited
// commanders, nothing, or what another program put there.
enum class Expect { Unchanged, Unconfirmed, Edited, Commanders, Gone, Other };

// What happens between loading the save and saving it: a change to the file or its directory
// made on the disk, or a fault that strikes the save through a file that fails as told.
enum class Change {
    None,
    ReadOnly,
    ClosedDirectory,
    Removed,
    Renamed,
    Replaced,
    Truncated,
    Lengthened,
    ChapterChanged,
    FundsChanged,
    Locked,
    HeldOpen,
    DiskFullFromTheFirstWrite,
    MediumGoneAtTheThirdWrite,
    DiskFullAfterTheCommanders,
    SyncFails,
    ReadBackFails,
    CloseFails,
};

// A fault of the filesystem that fails on command.
enum class Fault {
    FirstWriteDiskFull,
    EveryWriteDiskFull,
    ThirdWriteMediumGone,
    FundsWriteAppliedThenFailed,
    EveryWriteAppliedThenFailed,
    FsyncFailsOnce,
    FsyncKeepsFailing,
    EveryCloseFails,
    WritesDropped,
    RenamedOverDuringSync,
    NewSaveDuringSync,
    EmptiedDuringSync,
    CutShortDuringSync,
};

// What a name chosen in the file list has become by the time the user confirms it.
enum class Becomes { Directory, Fifo, DanglingLink, DeviceLink };

} // namespace

Q_DECLARE_METATYPE(Expect)
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Becomes)

namespace {

constexpr qint32 NewFunds = 777;

// Makes in the main menu's state the edit whose bytes edited() writes; returns the state to keep.
EditState editInTheMenu(EditState &state)
{
    state.Funds = NewFunds;
    state.CommanderSlots[0] = -1;
    return state;
}

// The save after the edit.
QByteArray edited(QByteArray bytes)
{
    putInt32(bytes, *SaveFormat::fundsOffset(0), NewFunds);
    putInt32(bytes, SaveFormat::Commanders.at(0), -1);
    return bytes;
}

// The file after a save that wrote the commanders and nothing else.
QByteArray commandersEdited(QByteArray bytes)
{
    putInt32(bytes, SaveFormat::Commanders.at(0), -1);
    return bytes;
}

// The file through which the change strikes; none for a change made on the disk.
std::unique_ptr<FailingSaveHandle> faultyFile(Change change)
{
    using Operation = FailingSaveHandle::Operation;
    switch (change) {
    case Change::DiskFullFromTheFirstWrite:
        return std::make_unique<FailingSaveHandle>(Operation::Write, 1, diskFullError(), true);
    case Change::MediumGoneAtTheThirdWrite:
        return std::make_unique<FailingSaveHandle>(Operation::Write, 3, mediumError());
    case Change::DiskFullAfterTheCommanders:
        return std::make_unique<FailingSaveHandle>(Operation::Write, 2, diskFullError(), true);
    case Change::SyncFails:
        return std::make_unique<FailingSaveHandle>(Operation::Sync, 1, mediumError());
    case Change::ReadBackFails:
        return std::make_unique<FailingSaveHandle>(Operation::ReadFromDisk, 1, mediumError());
    case Change::CloseFails:
        return std::make_unique<FailingSaveHandle>(Operation::Close, 1, mediumError());
    case Change::None:
    case Change::ReadOnly:
    case Change::ClosedDirectory:
    case Change::Removed:
    case Change::Renamed:
    case Change::Replaced:
    case Change::Truncated:
    case Change::Lengthened:
    case Change::ChapterChanged:
    case Change::FundsChanged:
    case Change::Locked:
    case Change::HeldOpen:
        break;
    }
    return nullptr;
}

// The user or another program at work on the save while the main menu shows it. What it holds
// (an unprivileged user, a lock) lasts until it is destroyed.
struct Interference
{
    std::optional<PermissionsApply> asUser;
    std::optional<LockingProcess> locker;
    std::optional<HeldWithoutSharingWrites> heldOpen;
};

// Makes a change on the disk to the save at `path`; `other` receives what another program leaves
// in the file. Changes that strike through a failing file do nothing here.
void changeOnDisk(Change change, const QString &path, const QByteArray &original, QByteArray &other,
                  Interference &interference)
{
    const QString folder = QFileInfo(path).absolutePath();
    switch (change) {
    case Change::ReadOnly:
        QVERIFY(makeReadOnly(path));
        interference.asUser.emplace();
        break;
    case Change::ClosedDirectory:
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner));
        interference.asUser.emplace();
        break;
    case Change::Removed:
        QVERIFY(QFile::remove(path));
        break;
    case Change::Renamed:
        QVERIFY(QFile::rename(path, path + QStringLiteral(".old")));
        break;
    case Change::Replaced:
        QVERIFY(writeFile(folder + QStringLiteral("/new.tmp"), other));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(folder + QStringLiteral("/new.tmp"), path));
        break;
    case Change::Truncated:
        other = original.left(SaveFormat::EndOfLastField);
        QVERIFY(writeFile(path, other));
        break;
    case Change::Lengthened:
        other = original + QByteArray(16, '\0');
        QVERIFY(writeFile(path, other));
        break;
    case Change::ChapterChanged:
        other = original;
        putInt16(other, SaveFormat::ChapterOffset, 1);
        QVERIFY(writeFile(path, other));
        break;
    case Change::FundsChanged:
        other = original;
        putInt32(other, *SaveFormat::fundsOffset(0), 999);
        QVERIFY(writeFile(path, other));
        break;
    case Change::Locked:
#ifdef Q_OS_LINUX
        interference.locker.emplace(path, LockingProcess::Hold::OpenFileLock);
        QVERIFY(interference.locker->holdsLock());
#endif
        break;
    case Change::HeldOpen:
        QVERIFY(interference.heldOpen.emplace(path).isHeld());
        break;
    case Change::None:
    case Change::DiskFullFromTheFirstWrite:
    case Change::MediumGoneAtTheThirdWrite:
    case Change::DiskFullAfterTheCommanders:
    case Change::SyncFails:
    case Change::ReadBackFails:
    case Change::CloseFails:
        break;
    }
}

// Sets the fault on the filesystem; `other` receives what another program leaves in the file.
void setFault(Fault fault, FaultFs &filesystem, const QByteArray &original, QByteArray &other)
{
    const QString newer = filesystem.backingDir() + QStringLiteral("/new.tmp");
    switch (fault) {
    case Fault::FirstWriteDiskFull:
        filesystem.failWrite(1, ENOSPC);
        break;
    case Fault::EveryWriteDiskFull:
        filesystem.failWrite(0, ENOSPC);
        break;
    case Fault::ThirdWriteMediumGone:
        filesystem.failWrite(3, EIO);
        break;
    case Fault::FundsWriteAppliedThenFailed: // the fourth block, after the three tables
        filesystem.failWrite(4, EIO, FaultFs::Applied::Yes);
        break;
    case Fault::EveryWriteAppliedThenFailed:
        filesystem.failWrite(0, EIO, FaultFs::Applied::Yes);
        break;
    case Fault::FsyncFailsOnce:
        filesystem.failFsync(EIO);
        break;
    case Fault::FsyncKeepsFailing:
        filesystem.failFsync(EIO, true);
        break;
    case Fault::EveryCloseFails:
        filesystem.failClose(EIO, true);
        break;
    case Fault::WritesDropped:
        filesystem.dropWrites(true);
        break;
    case Fault::RenamedOverDuringSync:
        QVERIFY(writeFile(newer, other));
        filesystem.onFsync(FaultFs::renameOver(newer));
        break;
    case Fault::NewSaveDuringSync:
        filesystem.onFsync(FaultFs::writeInto(other));
        break;
    case Fault::EmptiedDuringSync:
        other = QByteArray("");
        filesystem.onFsync(FaultFs::truncateTo(0));
        break;
    case Fault::CutShortDuringSync:
        other = edited(original).left(20000); // the edits reached it before the cut
        filesystem.onFsync(FaultFs::truncateTo(20000));
        break;
    }
}

// Starts the program in the directory of a save, as the user does.
struct Session
{
    TLV_M module;
    int endings = 0;
    QString start = QDir::currentPath();

    Session()
    {
        module.endProgram = [this] { ++endings; };
    }
    ~Session() { QDir::setCurrent(start); }

    // Opens the file selection window in the directory of `path` and selects the file; the
    // window fails the test if it does not show or the file is not listed.
    std::unique_ptr<TLV01> select(const QString &path)
    {
        QDir::setCurrent(QFileInfo(path).absolutePath());
        auto window = showWindow<TLV01>(module);
        if (!waitForLists(*window))
            QTest::qFail("the lists did not fill", __FILE__, __LINE__);
        if (!QTest::currentTestFailed()
            && !clickListItem(window.get(), "File1", QFileInfo(path).fileName()))
            QTest::qFail(qPrintable(path + QStringLiteral(" is not listed")), __FILE__, __LINE__);
        return window;
    }

    // Selects the file and confirms it; true when the driver did all it expected.
    bool confirm(const QString &path, ModalDriver &driver)
    {
        const auto window = select(path);
        if (QTest::currentTestFailed())
            return false;
        clickButton(window.get(), "Command1");
        return driver.allDone();
    }

    // What a save in the menu came to: a first try under a fault, then, where the fault is
    // mended, a second try that must succeed.
    struct SaveTries
    {
        QString shown;           // what the first try said, if it said anything
        QByteArray afterFailure; // the file as the first try left it
    };

    // Opens the save at `path`, edits it in the menu and saves it with `firstTry`, which makes
    // the fault and saves (it may expect a message in `shown`). The edit state must stay as it
    // was; `read` then gives the file. With `mend`, the fault is mended and the save tried again,
    // which shows TLV08. The driver's failures fail the test.
    SaveTries saveInTheMenu(const QString &path, ModalDriver &driver,
                            const std::function<void(QWidget *menu, QString *shown)> &firstTry,
                            const std::function<QByteArray()> &read,
                            const std::function<void()> &mend)
    {
        SaveTries tries;
        driver.expect("TLV02", [&](QWidget *menu) {
            const EditState beforeSave = editInTheMenu(module.state);
            firstTry(menu, &tries.shown);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(module.state == beforeSave, "the edit state changed");
            tries.afterFailure = read();
            if (mend) {
                mend();
                driver.expect("TLV08", [](QWidget *notice) { clickButton(notice, "Command1"); });
                clickButton(menu, "Command6");
            }
            clickButton(menu, "Command5");
        });
        if (!confirm(path, driver))
            QTest::qFail(qPrintable(driver.failures()), __FILE__, __LINE__);
        return tries;
    }
};

} // namespace

void tst_FaultMatrix::init()
{
    failOnEveryWarning();
}

void tst_FaultMatrix::saveAndItsFaults_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("message"); // empty: the save succeeds
    QTest::addColumn<Expect>("expect");

    const auto row = [](const char *name, Change change, const QString &message, Expect expect,
                        const QString &directory = QStringLiteral("saves"),
                        const QString &file = QStringLiteral("game.sav")) {
        QTest::newRow(name) << directory << file << change << message << expect;
    };
    row("nothing goes wrong", Change::None, {}, Expect::Edited);
    row("Japanese names", Change::None, {}, Expect::Edited, "セーブデータ/第一章", "ゲーム１.sav");
    row("blanks in the names", Change::None, {}, Expect::Edited, "my saves/slot 1", "game 1.sav");
    row("a path of more than 260 characters", Change::None, {}, Expect::Edited,
        QString(120, u'd') + u'/' + QString(120, u'e'), QString(30, u'f') + QStringLiteral(".sav"));
    row("file made read-only", Change::ReadOnly, readOnlyReason(), Expect::Unchanged);
#ifdef Q_OS_LINUX
    row("directory closed to the user", Change::ClosedDirectory, "アクセスが許可されていません",
        Expect::Unchanged);
#elif defined(Q_OS_WIN)
    row("file held open by another program", Change::HeldOpen, "ほかのプログラムが使用しています",
        Expect::Unchanged);
    // A folder closed by its access list is not tested: Wine, which runs these tests on Linux,
    // does not apply access lists.
#endif
    row("file removed", Change::Removed, "見つかりません", Expect::Gone);
    row("file renamed", Change::Renamed, "見つかりません", Expect::Gone);
    row("file replaced by another save", Change::Replaced, "変更されています", Expect::Other);
    row("file truncated", Change::Truncated, "変更されています", Expect::Other);
    row("file lengthened", Change::Lengthened, "変更されています", Expect::Other);
    row("chapter changed by the game", Change::ChapterChanged, "変更されています", Expect::Other);
    row("funds spent by the game", Change::FundsChanged, "変更されています", Expect::Other);
#ifdef Q_OS_LINUX
    row("file locked by another program", Change::Locked, "ほかのプログラムが使用しています",
        Expect::Unchanged);
#endif
    row("first write fails, disk full", Change::DiskFullFromTheFirstWrite,
        "書き込んだ値はディスクに残っていないので、ファイルは保存前のまま", Expect::Unchanged);
    row("third write fails, medium gone", Change::MediumGoneAtTheThirdWrite,
        "装置との読み書きに失敗しました", Expect::Unchanged);
    row("disk full after the commanders", Change::DiskFullAfterTheCommanders,
        "どちらになっているか分かりません", Expect::Commanders);
    row("sync fails", Change::SyncFails, "ディスクに確定できませんでした", Expect::Unchanged);
    row("read-back differs", Change::ReadBackFails, "確認できませんでした", Expect::Unchanged);
    row("close fails", Change::CloseFails, "正しく閉じられませんでした", Expect::Edited);
}

void tst_FaultMatrix::saveAndItsFaults()
{
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QFETCH(Change, change);
    QFETCH(QString, message);
    QFETCH(Expect, expect);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(letEveryoneIn(root.path()));
    QVERIFY(QDir(root.path()).mkpath(directory));
    const QString folder = root.filePath(directory);
    const QString path = folder + u'/' + name;
    const QByteArray original = SampleSaves::makeSave(0);
    QVERIFY(writeFile(path, original));
    QByteArray other = SampleSaves::makeSave(0, 7);
    const auto file = faultyFile(change);
    // After a failure the user may simply try again; where the file is still the one that was
    // loaded (or holds exactly this edit), the second try succeeds.
    const bool retry = !message.isEmpty() && expect != Expect::Gone && expect != Expect::Other;

    Session session;
    ModalDriver driver;
    const auto firstTry = [&](QWidget *menu, QString *shown) {
        Interference interference;
        changeOnDisk(change, path, original, other, interference);
        if (QTest::currentTestFailed())
            return;
        if (file) {
            const QString &savePath = session.module.state.SaveFilePath;
            *shown = fileMessage(savePath, storeSave(*file, savePath, session.module.state,
                                                     session.module.loadedFile));
        } else {
            if (message.isEmpty())
                driver.expect("TLV08", [](QWidget *notice) { clickButton(notice, "Command1"); });
            else
                driver.expectMessageBox(shown);
            clickButton(menu, "Command6");
        }
    };
    const auto read = [&] {
        letEveryoneIn(folder);
        return readFile(path);
    };
    const auto mend = [&] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); };
    const auto [shown, afterFailure] = session.saveInTheMenu(
        path, driver, firstTry, read, retry ? std::function<void()>(mend) : nullptr);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(session.endings, 0);

    // The menu, then the message (unless the fault struck outside the window), then the notice
    // of a save that succeeded, at once or on the second try.
    QStringList windows{"TLV02"};
    if (!message.isEmpty() && !file)
        windows << "QMessageBox";
    if (message.isEmpty() || retry)
        windows << "TLV08";
    QCOMPARE(driver.seen(), windows);
    if (!message.isEmpty()) {
        QVERIFY2(shown.contains(message), qPrintable(shown));
        // Where names ignore case, the window names the file in capitals, as it lists it.
        const QString listedName = PlatformFile::fileNamesIgnoreCase() ? name.toUpper() : name;
        const QString listed = QDir::toNativeSeparators(folder + u'/' + listedName);
        QVERIFY2(shown.contains(listed), qPrintable(shown));
    }

    switch (expect) {
    case Expect::Unchanged:
        QCOMPARE(afterFailure, original);
        QCOMPARE(readFile(path), edited(original));
        break;
    case Expect::Edited:
        QCOMPARE(afterFailure, edited(original));
        QCOMPARE(readFile(path), edited(original));
        break;
    case Expect::Commanders:
        QCOMPARE(afterFailure, commandersEdited(original));
        QCOMPARE(readFile(path), edited(original));
        break;
    case Expect::Gone:
        QVERIFY(!QFile::exists(path));
        break;
    case Expect::Other:
        QCOMPARE(readFile(path), other);
        break;
    case Expect::Unconfirmed:
        QFAIL("no row of this table leaves the save unconfirmed");
    }
}

void tst_FaultMatrix::saveOnAFailingFilesystem_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Expect>("expect");

    const auto row = [](const char *name, Fault fault, const QString &message, Expect expect) {
        QTest::newRow(name) << fault << message << expect;
    };
    const QString unchanged = QStringLiteral("保存前のまま");
    const QString anotherProgram
        = QStringLiteral("保存中にほかのプログラムがこのファイルに書き込みました");
    row("first write fails, disk full", Fault::FirstWriteDiskFull, unchanged, Expect::Unchanged);
    row("every write fails, disk full", Fault::EveryWriteDiskFull, unchanged, Expect::Unchanged);
    row("third write fails, medium gone", Fault::ThirdWriteMediumGone, unchanged,
        Expect::Unchanged);
    // The share applied the write and lost its answer: the save puts the old bytes back, or
    // where its own writes keep failing so, says which field may hold either value.
    row("the funds' write applied, then answered with an error", Fault::FundsWriteAppliedThenFailed,
        QStringLiteral("書き込んだ部分を元の値に戻したので、ファイルは保存前のまま"),
        Expect::Unchanged);
    row("every write applied, then answered with an error", Fault::EveryWriteAppliedThenFailed,
        QStringLiteral("司令官の欄は、書き込んだ値と元の値のどちらになっているか分かりません"),
        Expect::Unconfirmed);
    row("fsync fails once", Fault::FsyncFailsOnce, unchanged, Expect::Unchanged);
    row("fsync keeps failing", Fault::FsyncKeepsFailing, "どちらになっているか分かりません",
        Expect::Unconfirmed);
    row("close fails", Fault::EveryCloseFails, "正しく閉じられませんでした", Expect::Edited);
    row("writes accepted and dropped", Fault::WritesDropped, "一致しません", Expect::Unchanged);
    row("another file renamed over the save during the sync", Fault::RenamedOverDuringSync,
        "別のファイルに置き換えられました", Expect::Other);
    row("the game writes a new save during the sync", Fault::NewSaveDuringSync, anotherProgram,
        Expect::Other);
    row("emptied during the sync", Fault::EmptiedDuringSync, anotherProgram, Expect::Other);
    row("cut short during the sync", Fault::CutShortDuringSync, anotherProgram, Expect::Other);
}

// The same faults as the system makes them, on a filesystem that fails on command, through the
// real windows; the bytes are checked on the disk behind it.
void tst_FaultMatrix::saveOnAFailingFilesystem()
{
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    QFETCH(Expect, expect);
    QString whyNot;
    if (!FaultFs::available(&whyNot))
        QSKIP(qPrintable(whyNot));

    QTemporaryDir backing;
    QVERIFY(backing.isValid());
    const QString backingPath = backing.filePath(QStringLiteral("game.sav"));
    const QByteArray original = SampleSaves::makeSave(0);
    QVERIFY(writeFile(backingPath, original));
    FaultFs filesystem;
    QString error;
    QVERIFY2(filesystem.mount(backing.path(), &error), qPrintable(error));
    const QString path = filesystem.mountPoint() + QStringLiteral("/game.sav");
    QByteArray other = SampleSaves::makeSave(1, 7) + QByteArray(8, 'x');
    // Once the medium works again, the user may simply try again.
    const bool retry = expect != Expect::Other;

    Session session;
    ModalDriver driver;
    const auto firstTry = [&](QWidget *menu, QString *shown) {
        setFault(fault, filesystem, original, other);
        if (QTest::currentTestFailed())
            return;
        driver.expectMessageBox(shown);
        clickButton(menu, "Command6");
    };
    const auto read = [&] { return readFile(backingPath); };
    const auto mend = [&] { filesystem.clear(); };
    const auto [shown, afterFailure] = session.saveInTheMenu(
        path, driver, firstTry, read, retry ? std::function<void()>(mend) : nullptr);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(session.endings, 0);

    QStringList windows{"TLV02", "QMessageBox"};
    if (retry)
        windows << "TLV08";
    QCOMPARE(driver.seen(), windows);
    QVERIFY2(shown.contains(message), qPrintable(shown));
    QVERIFY2(shown.contains(QDir::toNativeSeparators(path)), qPrintable(shown));
    QCOMPARE(shown.contains(QStringLiteral("保存前のまま")), expect == Expect::Unchanged);
    QCOMPARE(shown.contains(QStringLiteral("ほかのプログラム")), expect == Expect::Other);
    switch (expect) {
    case Expect::Unchanged:
    case Expect::Unconfirmed:
        QCOMPARE(afterFailure, original);
        break;
    case Expect::Edited:
        QCOMPARE(afterFailure, edited(original));
        break;
    case Expect::Other:
        QCOMPARE(afterFailure, other);
        return;
    case Expect::Commanders:
    case Expect::Gone:
        QFAIL("no row of this table leaves only the commanders or no file");
    }
    QCOMPARE(readFile(backingPath), edited(original));
}

void tst_FaultMatrix::selectedNameThatIsNoLongerAFile_data()
{
    QTest::addColumn<Becomes>("becomes");
    QTest::newRow("a directory") << Becomes::Directory;
#ifndef Q_OS_WIN
    QTest::newRow("a FIFO") << Becomes::Fifo;
    QTest::newRow("a link to nothing") << Becomes::DanglingLink;
    QTest::newRow("a device") << Becomes::DeviceLink;
#endif
}

// The window stays ready for another choice, and nothing is loaded.
void tst_FaultMatrix::selectedNameThatIsNoLongerAFile()
{
    QFETCH(Becomes, becomes);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("game.sav"));
    QVERIFY(writeFile(path, SampleSaves::makeSave(0)));

    Session session;
    session.module.state.Funds = 31;
    const EditState before = session.module.state;
    const auto window = session.select(path);
    QVERIFY(!QTest::currentTestFailed());

    QVERIFY(QFile::remove(path));
    switch (becomes) {
    case Becomes::Directory:
        QVERIFY(QDir().mkdir(path));
        break;
    case Becomes::Fifo:
        QVERIFY(makeFifo(path));
        break;
    case Becomes::DanglingLink:
        QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere.sav")), path));
        break;
    case Becomes::DeviceLink:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    }

    ModalDriver driver;
    QString notice;
    driver.expect("TLV07", [&](QWidget *modal) {
        notice = control<QLabel>(modal, "Label1")->text();
        clickButton(modal, "Command1");
    });
    clickButton(window.get(), "Command1");
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(notice, QStringLiteral("選んだファイルはタルヴェロのファイルじゃないよ。"));
    QVERIFY(control<QWidget>(window.get(), "Command1")->isVisible());
    session.module.state.SaveFilePath.clear();
    QCOMPARE(session.module.state, before);
}

void tst_FaultMatrix::mediumFailingDuringTheCheck_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("an input/output error") << EIO;
    QTest::newRow("the share's connection gone") << ENOTCONN;
}

// A valid save whose medium fails once it is opened for the check: the message names the file and
// the medium's failure; it is never called a file that is no save.
void tst_FaultMatrix::mediumFailingDuringTheCheck()
{
    QFETCH(int, error);
    QString whyNot;
    if (!FaultFs::available(&whyNot))
        QSKIP(qPrintable(whyNot));
    QTemporaryDir backing;
    QVERIFY(backing.isValid());
    QVERIFY(writeFile(backing.filePath(QStringLiteral("game.sav")), SampleSaves::makeSave(0)));
    FaultFs filesystem;
    QString mountError;
    QVERIFY2(filesystem.mount(backing.path(), &mountError), qPrintable(mountError));
    const QString path = filesystem.mountPoint() + QStringLiteral("/game.sav");

    Session session;
    const auto window = session.select(path);
    QVERIFY(!QTest::currentTestFailed());
    filesystem.goAwayOnceOpenedForWriting(error);
    ModalDriver driver;
    QString shown;
    driver.expectMessageBox(&shown);
    clickButton(window.get(), "Command1");
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(driver.seen(), QStringList{"QMessageBox"});
    QVERIFY2(shown.contains(QDir::toNativeSeparators(path)), qPrintable(shown));
    QVERIFY2(shown.contains(PlatformFile::reasonFor(error, path)), qPrintable(shown));
    QVERIFY(control<QWidget>(window.get(), "Command1")->isVisible());
    QCOMPARE(session.endings, 0);
}

TALVERO_TEST_MAIN(tst_FaultMatrix)
#include "tst_faultmatrix.moc"
