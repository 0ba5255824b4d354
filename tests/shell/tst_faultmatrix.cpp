/*
 * Runs the editor's save end to end through its windows: Session opens the selection window on a
 * real file, and the callback registered for the main menu edits the funds and the first
 * commander, brings about one fault, presses save and records which windows appeared and the text
 * they showed. A fault comes from one of three places: a change the test makes to the file or its
 * folder just before saving, a FailingSaveHandle built by faultyFile and passed straight to
 * storeSave, or a FaultFs mount that fails system calls on command. Expectations inside the menu
 * callback are registered with ModalDriver before the button that opens their window is pressed.
 * Each row's change string is read by faultyFile or by the callback, and its message and Expect
 * value are checked against the window text and against the bytes on disk.
 */
#include "failingsavehandle.h"
#include "faultfs.h"
#include "modaldriver.h"
#include "platformfile.h"
#include "samplesaves.h"
#include "savefile.h"
#include "savefixtures.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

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
    void saveAndItsFaults_data();
    void saveAndItsFaults();
    void saveOnAFailingFilesystem_data();
    void saveOnAFailingFilesystem();
    void selectedNameThatIsNoLongerAFile_data();
    void selectedNameThatIsNoLongerAFile();
};

namespace {

// What the file holds after the failure: its old bytes (and the message says so), its old bytes
// without a sync to confirm them (and the message does not say so), the edit, only the edited
// commanders, nothing, or what another program put there.
enum class Expect { Unchanged, Unconfirmed, Edited, Commanders, Gone, Other };

// Offset of the funds int32 in a chapter 0 save, the chapter SampleSaves::makeSave(0) builds for
// these tests.
constexpr qint64 FundsOffsetOfChapter0 = 5205;
// Offset of commander slot 0; the callbacks set that slot to -1 so that the commanders block also
// changes.
constexpr qint64 FirstCommanderOffset = 463;
constexpr qint32 NewFunds = 777;

// Gives the bytes a successful save of the callbacks' edit leaves over a chapter 0 file: funds 777
// and commander slot 0 set to -1, with every other byte kept.
QByteArray edited(QByteArray bytes)
{
    putInt32(bytes, FundsOffsetOfChapter0, NewFunds);
    putInt32(bytes, FirstCommanderOffset, -1);
    return bytes;
}

// The file after a save that wrote the commanders and nothing else.
QByteArray commandersEdited(QByteArray bytes)
{
    putInt32(bytes, FirstCommanderOffset, -1);
    return bytes;
}

// The file through which a row's fault strikes; none for rows that need no stand-in.
std::unique_ptr<FailingSaveHandle> faultyFile(const QString &change)
{
    using Operation = FailingSaveHandle::Operation;
    // Splits a change string such as "write 3 EIO" or "write 2 ENOSPC always" into its operation,
    // which call fails, the error and whether the failure repeats.
    const QStringList parts = change.split(u' ');
    // Every word other than ENOSPC, and a missing third word, gives the medium error; so "write 3
    // EIO" fails with mediumError().
    const int error = parts.value(2) == "ENOSPC" ? diskFullError() : mediumError();
    // parts[1] is read only for writes, so a write row must name the call that fails; the sync,
    // read-back and close handles always fail their first call.
    if (parts[0] == "write")
        return std::make_unique<FailingSaveHandle>(Operation::Write, parts[1].toInt(), error,
                                                   parts.value(3) == "always");
    if (parts[0] == "sync")
        return std::make_unique<FailingSaveHandle>(Operation::Sync, 1, mediumError());
    if (parts[0] == "read-back")
        return std::make_unique<FailingSaveHandle>(Operation::ReadFromDisk, 1, mediumError());
    if (parts[0] == "close")
        return std::make_unique<FailingSaveHandle>(Operation::Close, 1, mediumError());
    // "none" and every change made to the real file return no handle, and those rows save through
    // the window instead.
    return nullptr;
}

// Opens the directory to everyone and gives full rights to the owner only; it is also used to
// reopen a folder that a row has closed, so that the test can read the file afterwards.
void allowEveryone(const QString &path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                    | QFile::ExeOther);
}

// Opens the file selection window in the directory of `path`, selects the file and confirms it.
// `inMenu` runs in the main menu once it has loaded the save.
struct Session
{
    // Lives for the whole test, so the state the menu edits and any SaveFilePath it records
    // outlast the selection window that confirm builds and destroys.
    TLV_M module;
    // Counts calls to endProgram; each test requires it to stay 0, because no failure may end the
    // program.
    int endings = 0;
    QString start = QDir::currentPath();

    // endProgram is replaced so that ending is counted instead of done, which keeps the test
    // process alive.
    Session()
    {
        module.endProgram = [this] { ++endings; };
    }
    // Restores the working directory that confirm moves into the save's folder, so each row starts
    // from the same directory.
    ~Session() { QDir::setCurrent(start); }

    // Returns true only when the window became visible, the file could be selected and every
    // expected modal window was handled; the TLV02 expectation must be registered before the call,
    // because clicking Command1 opens the menu.
    bool confirm(const QString &path, ModalDriver &driver)
    {
        // The selection window lists its working directory, so this is how it is made to show the
        // save's folder.
        QDir::setCurrent(QFileInfo(path).absolutePath());
        TLV01 window(module);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        if (!clickListItem(&window, "File1", QFileInfo(path).fileName()))
            return false;
        clickButton(&window, "Command1");
        return driver.allDone();
    }
};

// Returns the message box's text and closes it with its first button; any other kind of window
// gives an empty string and is left open.
QString messageOf(QWidget *modal)
{
    auto *box = qobject_cast<QMessageBox *>(modal);
    if (!box)
        return {};
    const QString text = box->text();
    box->buttons().first()->click();
    return text;
}

} // namespace

void tst_FaultMatrix::saveAndItsFaults_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("change");
    // An empty message marks a row whose save must succeed and show the TLV08 notice; any other
    // message must appear in the error the user is shown.
    QTest::addColumn<QString>("message"); // empty: the save succeeds
    QTest::addColumn<int>("expect");

    // Rows default to the file saves/game.sav, so only the rows that test names and paths give
    // their own.
    const auto row = [](const char *name, const QString &change, const QString &message,
                        Expect expect, const QString &directory = QStringLiteral("saves"),
                        const QString &file = QStringLiteral("game.sav")) {
        QTest::newRow(name) << directory << file << change << message << int(expect);
    };
    row("nothing goes wrong", "none", {}, Expect::Edited);
    row("Japanese names", "none", {}, Expect::Edited, "セーブデータ/第一章", "ゲーム１.sav");
    row("blanks in the names", "none", {}, Expect::Edited, "my saves/slot 1", "game 1.sav");
    // The directory alone is 120 + 1 + 120 = 241 characters and the name adds 34, so with the
    // temporary root the path passes 260.
    row("a path of more than 260 characters", "none", {}, Expect::Edited,
        QString(120, u'd') + u'/' + QString(120, u'e'), QString(30, u'f') + QStringLiteral(".sav"));
#ifdef Q_OS_LINUX
    row("file made read-only", "read-only", "アクセスが許可されていません", Expect::Unchanged);
    row("directory closed to the user", "closed directory", "アクセスが許可されていません",
        Expect::Unchanged);
#elif defined(Q_OS_WIN)
    row("file made read-only", "read-only", readOnlyReason(), Expect::Unchanged);
    row("file held open by another program", "held open", "ほかのプログラムが使用しています",
        Expect::Unchanged);
    // A folder closed by its access list is not tested: Wine, which runs these tests on Linux,
    // does not apply access lists.
#endif
    row("file removed", "removed", "見つかりません", Expect::Gone);
    row("file renamed", "renamed", "見つかりません", Expect::Gone);
    row("file replaced by another save", "replaced", "変更されています", Expect::Other);
    row("file truncated", "truncated", "変更されています", Expect::Other);
    row("file lengthened", "lengthened", "変更されています", Expect::Other);
    row("chapter changed by the game", "chapter", "変更されています", Expect::Other);
#ifdef Q_OS_LINUX
    row("file locked by another program", "locked", "ほかのプログラムが使用中", Expect::Unchanged);
#endif
    // "always" keeps the disk full, and because the first write fails nothing has reached the
    // file; the retry still runs, through the window and with no failing handle.
    row("first write fails, disk full", "write 1 ENOSPC always",
        "何も書き込んでいないので、保存前のまま", Expect::Unchanged);
    row("third write fails, medium gone", "write 3 EIO", "装置との読み書きに失敗しました",
        Expect::Unchanged);
    // The second write fails and keeps failing, so the commanders written by the first write stay
    // and cannot be put back; the row expects exactly those bytes.
    row("disk full after the commanders", "write 2 ENOSPC always",
        "どちらになっているか分かりません", Expect::Commanders);
    row("sync fails", "sync", "ディスクに確定できませんでした", Expect::Unchanged);
    row("read-back differs", "read-back", "確認できませんでした", Expect::Unchanged);
    // Close fails after the edit has reached the file, so the message does not say the file is
    // unchanged and the bytes on disk are the edit.
    row("close fails", "close", "正しく閉じられませんでした", Expect::Edited);
}

void tst_FaultMatrix::saveAndItsFaults()
{
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(int, expect);

    // A fresh temporary root per row keeps the directory a row closes, or the file it removes,
    // away from the other rows.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Lets the user that PermissionsApply switches to reach the folders below the root.
    allowEveryone(root.path());
    QVERIFY(QDir(root.path()).mkpath(directory));
    const QString folder = root.filePath(directory);
    const QString path = folder + u'/' + name;
    const QByteArray original = SampleSaves::makeSave(0);
    QVERIFY(writeFile(path, original));
    // A save that differs from the original, used by the "replaced" row; truncated, lengthened and
    // chapter rows overwrite it with their own bytes, so that Expect::Other can compare against
    // whatever the row put on disk.
    QByteArray other = SampleSaves::makeSave(0, 7);

    Session session;
    ModalDriver driver;
    EditState beforeSave;
    QByteArray afterFailure;
    QString shown;
    QStringList windows;
    // Runs once the main menu has loaded the save; the edit, the fault, the save, the optional
    // retry and the closing of the menu all happen here, while the menu is open.
    driver.expect("TLV02", [&](QWidget *menu) {
        session.module.state.Funds = NewFunds;
        session.module.state.CommanderSlots[0] = -1;
        // Snapshot taken after the edit, so the check after the failure proves the failed save
        // left the edit in place for another try.
        beforeSave = session.module.state;

        // Both are optional so that they are held only in the rows that need them and released
        // before the file is read back and retried.
        std::optional<PermissionsApply> asUser;
        std::optional<HeldWithoutSharingWrites> heldOpen;
        if (change == "read-only") {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));
            asUser.emplace();
        } else if (change == "closed directory") {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner));
            asUser.emplace();
        } else if (change == "held open") {
            QVERIFY(heldOpen.emplace(path).isHeld());
        } else if (change == "removed") {
            QVERIFY(QFile::remove(path));
        } else if (change == "renamed") {
            QVERIFY(QFile::rename(path, path + QStringLiteral(".old")));
        } else if (change == "replaced") {
            QVERIFY(writeFile(folder + QStringLiteral("/new.tmp"), other));
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(folder + QStringLiteral("/new.tmp"), path));
        } else if (change == "truncated") {
            // 37463 bytes is the length that the signature tests in tst_savefile accept as a
            // complete save, so the save must notice the change from its recorded length rather
            // than a refusal of a short file.
            other = original.left(37463);
            QVERIFY(writeFile(path, other));
        } else if (change == "lengthened") {
            other = original + QByteArray(16, '\0');
            QVERIFY(writeFile(path, other));
        } else if (change == "chapter") {
            other = original;
            // Writes 1 into the two bytes at 93, which the chapter rows change; the file is as
            // long as before but no longer the same chapter.
            putInt16(other, 93, 1);
            QVERIFY(writeFile(path, other));
        }
#ifdef Q_OS_LINUX
        // An open-file-description lock taken by a separate process, so the save sees a lock that
        // belongs to another program rather than to itself.
        std::optional<LockingProcess> locker;
        if (change == "locked") {
            locker.emplace(path, F_OFD_SETLK);
            QVERIFY(locker->holdsLock());
        }
#endif

        // Rows with a failing handle bypass the window's save button and call storeSave with the
        // menu's own state and loaded file; "failed save" stands in the windows list in place of a
        // message box.
        if (auto file = faultyFile(change)) {
            windows << QStringLiteral("failed save");
            shown = storeSave(*file, session.module.state.SaveFilePath, session.module.state,
                              session.module.loadedFile)
                        .error;
        } else {
            // Registered before Command6 is pressed, because the save opens the success notice or
            // the error box from within that click.
            driver.expect(message.isEmpty() ? "TLV08" : "QMessageBox", [&](QWidget *modal) {
                windows << QString::fromLatin1(modal->metaObject()->className());
                if (message.isEmpty())
                    clickButton(modal, "Command1");
                else
                    shown = messageOf(modal);
            });
            clickButton(menu, "Command6");
        }
        // Drops the user rights, the handle and the lock before the retry and before reading the
        // file, so neither is blocked by them.
        asUser.reset();
        heldOpen.reset();
#ifdef Q_OS_LINUX
        locker.reset();
#endif
        // Whatever went wrong, the save must not touch the menu's state.
        QVERIFY2(session.module.state == beforeSave, "the edit state changed");
        // Reopens a folder the "closed directory" row shut, so readFile can reach the file.
        allowEveryone(folder);
        afterFailure = readFile(path);

        // After a failure the user may simply try again; where the file is still the one that
        // was loaded (or holds exactly this edit), the second try succeeds.
        if (!message.isEmpty() && expect != int(Expect::Gone) && expect != int(Expect::Other)) {
            allowEveryone(folder);
            // Undoes the read-only row's permissions; the other rows' files are already writable,
            // so this changes nothing for them.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            driver.expect("TLV08", [&](QWidget *modal) {
                windows << QStringLiteral("TLV08 on the second try");
                clickButton(modal, "Command1");
            });
            clickButton(menu, "Command6");
        }
        // Closes the main menu so that confirm can return.
        clickButton(menu, "Command5");
    });
    // confirm returns only after the menu callback above has run to completion and every expected
    // window was handled.
    QVERIFY2(session.confirm(path, driver), qPrintable(driver.failures()));
    QCOMPARE(session.endings, 0);

    if (message.isEmpty()) {
        QCOMPARE(windows, QStringList{"TLV08"});
    } else {
        // The first entry is the error shown; a retry adds "TLV08 on the second try" after it.
        QVERIFY(windows.first() == "QMessageBox" || windows.first() == "failed save");
        QVERIFY2(shown.contains(message), qPrintable(shown));
        // Where names ignore case, the window names the file in capitals, as it lists it.
        const QString listedName = PlatformFile::fileNamesIgnoreCase() ? name.toUpper() : name;
        const QString listed = QDir::toNativeSeparators(folder + u'/' + listedName);
        QVERIFY2(shown.contains(listed), qPrintable(shown));
    }

    // afterFailure is the file just after the failure; readFile(path) here is the file after the
    // retry, where one was made.
    switch (Expect(expect)) {
    case Expect::Unchanged:
        QCOMPARE(afterFailure, original);
        QCOMPARE(windows.last(), QStringLiteral("TLV08 on the second try"));
        // The retry over the untouched file must write exactly the one edit.
        QCOMPARE(readFile(path), edited(original));
        break;
    case Expect::Edited:
        QCOMPARE(afterFailure, edited(original));
        QCOMPARE(readFile(path), edited(original));
        break;
    case Expect::Commanders:
        QCOMPARE(afterFailure, commandersEdited(original));
        QCOMPARE(windows.last(), QStringLiteral("TLV08 on the second try"));
        // The retry is allowed to go on over commanders it wrote itself, and it finishes the edit.
        QCOMPARE(readFile(path), edited(original));
        break;
    case Expect::Gone:
        QVERIFY(!QFile::exists(path));
        break;
    case Expect::Other:
        QCOMPARE(readFile(path), other);
        break;
    // Listed for completeness; only the filesystem test has rows that leave the old bytes
    // unconfirmed.
    case Expect::Unconfirmed:
        QFAIL("no row of this table leaves the save unconfirmed");
    }
}

// Each fault string is read by the menu callback of saveOnAFailingFilesystem: "write N ERRNO"
// fails the Nth write, with N = 0 failing every write, and the others name a fault or a hook that
// runs at fsync.
void tst_FaultMatrix::saveOnAFailingFilesystem_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("expect");

    // These rows have no directory or file name columns; every save uses game.sav in the root of
    // the mount.
    const auto row = [](const char *name, const QString &fault, const QString &message,
                        Expect expect) { QTest::newRow(name) << fault << message << int(expect); };
    // Used as the message of every row whose file keeps its old bytes, since the test also
    // requires this phrase to appear exactly in those rows.
    const QString unchanged = QStringLiteral("保存前のまま");
    const QString anotherProgram
        = QStringLiteral("保存中にほかのプログラムがこのファイルに書き込みました");
    row("first write fails, disk full", "write 1 ENOSPC", unchanged, Expect::Unchanged);
    row("every write fails, disk full", "write 0 ENOSPC", unchanged, Expect::Unchanged);
    row("third write fails, medium gone", "write 3 EIO", unchanged, Expect::Unchanged);
    row("fsync fails once", "fsync", unchanged, Expect::Unchanged);
    // The second word makes failFsync fail every call, so the old bytes are put back but never
    // confirmed and the message must not claim the file is unchanged.
    row("fsync keeps failing", "fsync always", "どちらになっているか分かりません",
        Expect::Unconfirmed);
    row("close fails", "close", "正しく閉じられませんでした", Expect::Edited);
    // The filesystem reports the writes as done but keeps none, and the mismatch must be found by
    // reading the data back.
    row("writes accepted and dropped", "dropped", "一致しません", Expect::Unchanged);
    row("another file renamed over the save during the sync", "renamed over",
        "別のファイルに置き換えられました", Expect::Other);
    row("the game writes a new save during the sync", "new save", anotherProgram, Expect::Other);
    row("emptied during the sync", "emptied", anotherProgram, Expect::Other);
    row("cut short during the sync", "cut short", anotherProgram, Expect::Other);
}

// The same faults as the system makes them, on a filesystem that fails on command, through the
// real windows; the bytes are checked on the disk behind it.
void tst_FaultMatrix::saveOnAFailingFilesystem()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(int, expect);
    QString whyNot;
    // FaultFs needs support from the system; where it is missing the reason it gives is shown as
    // the skip reason.
    if (!FaultFs::available(&whyNot))
        QSKIP(qPrintable(whyNot));

    QTemporaryDir backing;
    QVERIFY(backing.isValid());
    const QString backingPath = backing.filePath(QStringLiteral("game.sav"));
    const QByteArray original = SampleSaves::makeSave(0);
    QVERIFY(writeFile(backingPath, original));
    // The save goes through the mount while the test checks the backing file, which holds what
    // truly reached storage.
    FaultFs filesystem;
    QString error;
    QVERIFY2(filesystem.mount(backing.path(), &error), qPrintable(error));
    const QString path = filesystem.mountPoint() + QStringLiteral("/game.sav");
    // Different from both the original and the edit, and 8 bytes longer, so that a put-back that
    // wrote over it would show in the compare.
    QByteArray other = SampleSaves::makeSave(1, 7) + QByteArray(8, 'x');

    Session session;
    ModalDriver driver;
    EditState beforeSave;
    QByteArray afterFailure;
    QString shown;
    QStringList windows;
    // Faults are armed only here, after the menu has loaded the save, so the load itself never
    // meets them.
    driver.expect("TLV02", [&](QWidget *menu) {
        session.module.state.Funds = NewFunds;
        session.module.state.CommanderSlots[0] = -1;
        beforeSave = session.module.state;

        const QStringList parts = fault.split(u' ');
        if (parts[0] == "write") {
            // A third word of EIO selects a medium error, anything else a full disk.
            filesystem.failWrite(parts[1].toInt(), parts[2] == "EIO" ? EIO : ENOSPC);
        } else if (parts[0] == "fsync") {
            // A bare "fsync" fails once; any further word makes it fail always.
            filesystem.failFsync(EIO, parts.size() > 1);
        } else if (fault == "close") {
            // The second argument makes every close fail, matching the medium described on this
            // line.
            filesystem.failClose(EIO, true); // a medium that fails every close
        } else if (fault == "dropped") {
            filesystem.dropWrites(true);
        } else if (fault == "renamed over") {
            QVERIFY(writeFile(backing.filePath(QStringLiteral("new.tmp")), other));
            // At the save's fsync, new.tmp is renamed over the backing file, so the path then
            // names another file.
            filesystem.onFsync(FaultFs::renameOver(backing.filePath(QStringLiteral("new.tmp"))));
        } else if (fault == "new save") {
            filesystem.onFsync(FaultFs::writeInto(other));
        } else if (fault == "emptied") {
            // Set to the empty bytes that truncateTo(0) will leave, so Expect::Other compares
            // against them.
            other = QByteArray("");
            filesystem.onFsync(FaultFs::truncateTo(0));
        } else if (fault == "cut short") {
            // Both edits lie below byte 20000 (the commander at 463 and the funds at 5205), so the
            // file cut at the fsync holds them.
            other = edited(original).left(20000); // the edits reached it before the cut
            filesystem.onFsync(FaultFs::truncateTo(20000));
        }

        driver.expect("QMessageBox", [&](QWidget *modal) {
            windows << QString::fromLatin1(modal->metaObject()->className());
            shown = messageOf(modal);
        });
        clickButton(menu, "Command6");
        // No fault may change the state the menu holds.
        QVERIFY2(session.module.state == beforeSave, "the edit state changed");
        afterFailure = readFile(backingPath);

        // Once the medium works again, the user may simply try again.
        if (expect != int(Expect::Other)) {
            // Ends every armed fault and hook, so the retry runs on a working medium.
            filesystem.clear();
            driver.expect("TLV08", [&](QWidget *modal) {
                windows << QStringLiteral("TLV08 on the second try");
                clickButton(modal, "Command1");
            });
            clickButton(menu, "Command6");
        }
        clickButton(menu, "Command5");
    });
    QVERIFY2(session.confirm(path, driver), qPrintable(driver.failures()));
    QCOMPARE(session.endings, 0);

    QCOMPARE(windows.first(), QStringLiteral("QMessageBox"));
    QVERIFY2(shown.contains(message), qPrintable(shown));
    QVERIFY2(shown.contains(QDir::toNativeSeparators(path)), qPrintable(shown));
    // Holds both ways: rows that are not Unchanged, including the unconfirmed fsync row, must not
    // say the file is as it was before the save.
    QCOMPARE(shown.contains(QStringLiteral("保存前のまま")), expect == int(Expect::Unchanged));
    switch (Expect(expect)) {
    case Expect::Unchanged:
    case Expect::Unconfirmed:
        QCOMPARE(afterFailure, original);
        break;
    case Expect::Edited:
        QCOMPARE(afterFailure, edited(original));
        break;
    // Expect::Other: the other program's bytes must stay, and no retry was made, so only the one
    // error window appeared.
    default:
        QCOMPARE(afterFailure, other);
        QCOMPARE(windows.size(), 1);
        return;
    }
    // Every row that reaches this point retried successfully over the file it had left.
    QCOMPARE(windows.last(), QStringLiteral("TLV08 on the second try"));
    QCOMPARE(readFile(backingPath), edited(original));
}

void tst_FaultMatrix::selectedNameThatIsNoLongerAFile_data()
{
    QTest::addColumn<QString>("becomes");
    // On every platform the selected name can turn into a directory; the other kinds need calls
    // that only non-Windows systems offer.
    QTest::newRow("a directory") << "directory";
    // Windows has no FIFOs, and no links or devices that a folder lists as files.
#ifndef Q_OS_WIN
    QTest::newRow("a FIFO") << "fifo";
    // A symbolic link whose target does not exist.
    QTest::newRow("a link to nothing") << "dangling";
    // A symbolic link to /dev/zero, a device whose reads never end.
    QTest::newRow("a device") << "device";
#endif
}

// The file list was read while game.sav was a plain file, and the name changes before the user
// confirms it; confirming must bring up the TLV07 notice and leave the state as it was.
void tst_FaultMatrix::selectedNameThatIsNoLongerAFile()
{
    QFETCH(QString, becomes);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("game.sav"));
    QVERIFY(writeFile(path, SampleSaves::makeSave(0)));

    Session session;
    // A non-default value, so a state reset by the failed confirm would fail the final comparison.
    session.module.state.Funds = 31;
    const EditState before = session.module.state;
    QDir::setCurrent(root.path());
    TLV01 window(session.module);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Selects the name while it is still a regular save, so the window holds a name that points at
    // something else when Command1 is pressed.
    QVERIFY(clickListItem(&window, "File1", "game.sav"));

    QVERIFY(QFile::remove(path));
    if (becomes == "directory") {
        QVERIFY(QDir().mkdir(path));
#ifndef Q_OS_WIN
    } else if (becomes == "fifo") {
        // Opening a FIFO to read waits for a writer, so this row checks that confirming still
        // brings up the notice.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    } else if (becomes == "dangling") {
        QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere.sav")), path));
    } else if (becomes == "device") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
#endif
    }

    ModalDriver driver(3000);
    QString notice;
    // The notice is read and then closed with Command1, so the click below returns.
    driver.expect("TLV07", [&](QWidget *modal) {
        notice = control<QLabel>(modal, "Label1")->text();
        clickButton(modal, "Command1");
    });
    clickButton(&window, "Command1");
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(notice, QStringLiteral("選んだファイルはタルヴェロのファイルじゃないよ。"));
    // The confirm may record the chosen path; clearing it lets the compare check every other
    // field.
    session.module.state.SaveFilePath.clear();
    QCOMPARE(session.module.state, before);
}

QTEST_MAIN(tst_FaultMatrix)
#include "tst_faultmatrix.moc"
