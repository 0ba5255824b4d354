#include "faultfs.h"
#include "mediumcalls.h"
#include "mediumwait.h"
#include "modaldriver.h"
#include "notices.h"
#include "patience.h"
#include "samplesaves.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv02.h"
#include "tlv_m.h"
#include "watchdog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace Fixtures;
using Stall = FaultFs::Stall;

// Waits on a medium that does not answer, through the real windows: a check or a load is left
// with "やめる", a save offers to end the program, which then ends at once, and while any of them
// waits no button does anything, however it is pressed.
class tst_LeavingWaits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stuckCheckOrLoadIsLeft_data();
    void stuckCheckOrLoadIsLeft();
    void stuckSaveEndsTheProgramAtOnce();
    void stuckSaveGoesOnWaitingUntilItAnswers();
    void screenReaderPressDoesNothingDuringAWait_data();
    void screenReaderPressDoesNothingDuringAWait();
    void stoppingWinsOverAnAnswerInTheSameTurn_data();
    void stoppingWinsOverAnAnswerInTheSameTurn();
    void messageOnItsOwnWaitsForTheWait();
    void noticeAndWayOutComeWhenPromised();

private:
    QString m_startDirectory;
    TLV_M m_module;
    int m_endings = 0;
};

namespace {

// A network share that may stop answering, holding one save.
struct Share
{
    QTemporaryDir backing;
    FaultFs fs;
    QByteArray original;

    bool mount(int chapter = 0)
    {
        QString error;
        if (!backing.isValid() || !fs.mount(backing.path(), &error)) {
            qWarning("cannot mount: %s", qPrintable(error));
            return false;
        }
        original = SampleSaves::makeSave(chapter);
        return writeFile(backing.filePath(QStringLiteral("game.sav")), original);
    }
    QString save() const { return QDir::toNativeSeparators(fs.mountPoint() + "/game.sav"); }
    QByteArray onDisk() const { return readFile(backing.filePath(QStringLiteral("game.sav"))); }
};

// Waits until the notice offers its way out; returns its explanation and its button's text.
QStringList waitForTheWayOut(QWidget *notice)
{
    auto *waitNotice = qobject_cast<WaitNotice *>(notice);
    if (!waitNotice || !QTest::qWaitFor([&] { return waitNotice->offersWayOut(); }, PatienceMs))
        return {};
    return {control<QLabel>(notice, "Label3")->text(),
            control<QPushButton>(notice, "Command1")->text()};
}

// Shows the file selection window in the share and selects its save.
std::unique_ptr<TLV01> selectTheSave(TLV_M &module, Share &share)
{
    QDir::setCurrent(share.fs.mountPoint());
    auto window = showWindow<TLV01>(module);
    if (!waitForLists(*window) || !clickListItem(window.get(), "File1", "game.sav"))
        QTest::qFail("the save was not listed", __FILE__, __LINE__);
    return window;
}

// Presses every button of every window but the notice as a screen reader does, through its
// accessible "press" action; returns the windows and buttons pressed. A button that takes the
// press starts to look pressed at once (and clicks a moment later): none may.
QStringList pressEveryButton(QWidget *notice)
{
    QStringList pressed;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible() || window == notice)
            continue;
        const auto buttons = window->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            if (button->window() != window)
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
            QAccessibleActionInterface *actions
                = accessible ? accessible->actionInterface() : nullptr;
            if (!actions) {
                QTest::qFail(qPrintable(button->objectName() + " has no actions"), __FILE__,
                             __LINE__);
                return pressed;
            }
            actions->doAction(QAccessibleActionInterface::pressAction());
            const QString name
                = QLatin1String(window->metaObject()->className()) + u'.' + button->objectName();
            if (button->isDown())
                QTest::qFail(qPrintable(name + " took the press"), __FILE__, __LINE__);
            pressed << name;
        }
    }
    if (QApplication::activeModalWidget() != notice)
        QTest::qFail("a window opened", __FILE__, __LINE__);
    return pressed;
}

// Takes every action that the accessible objects of every window but the notice offer (a list's
// rows, the drive list's "show menu", ...); returns how many were taken.
int takeEveryAction(QWidget *notice)
{
    int taken = 0;
    const std::function<void(QAccessibleInterface *)> actOn = [&](QAccessibleInterface *object) {
        if (!object)
            return;
        if (QAccessibleActionInterface *actions = object->actionInterface()) {
            const QStringList names = actions->actionNames();
            for (const QString &name : names) {
                actions->doAction(name);
                ++taken;
            }
        }
        for (int i = 0; i < object->childCount(); ++i)
            actOn(object->child(i));
    };
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && window != notice)
            actOn(QAccessible::queryAccessibleInterface(window));
    }
    return taken;
}

// A call that answers only once the test lets it.
class GatedCall
{
public:
    int operator()() const
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->opened.wait(lock, [this] { return m_shared->open; });
        return 42;
    }
    void open() const
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->open = true;
        m_shared->opened.notify_all();
    }

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

// A check of a file, from a window of its own, whose call answers only once the test lets it; a
// watchdog lets it answer should the test wait on it too long.
struct GatedCheck
{
    GatedCheck() { window.show(); }
    std::optional<int> run()
    {
        return waitToRead(&window, QStringLiteral("確認しています…"), QStringLiteral("game.sav"),
                          call);
    }

    QWidget window;
    const GatedCall call;
    const Watchdog watchdog{[call = call] { call.open(); }, std::chrono::milliseconds(PatienceMs)};
};

// Lets a call's thread hand its answer over: the answer then waits, posted, for the next turn of
// the event loop.
void letTheAnswerBePosted(const GatedCall &call)
{
    call.open();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

} // namespace

void tst_LeavingWaits::initTestCase()
{
    QString whyNot;
    if (!FaultFs::available(&whyNot))
        QSKIP(qPrintable(whyNot));
}

void tst_LeavingWaits::init()
{
    failOnEveryWarning();
    m_startDirectory = QDir::currentPath();
    m_module = TLV_M{};
    m_endings = 0;
    m_module.endProgram = [this] { ++m_endings; };
}

void tst_LeavingWaits::cleanup()
{
    QDir::setCurrent(m_startDirectory);
}

void tst_LeavingWaits::stuckCheckOrLoadIsLeft_data()
{
    QTest::addColumn<bool>("load");
    QTest::newRow("the signature check") << false;
    QTest::newRow("the load") << true;
}

// The notice offers "やめる"; once pressed the wait ends with nothing loaded, the answer that comes
// later is dropped, and the file selection window takes a new choice.
void tst_LeavingWaits::stuckCheckOrLoadIsLeft()
{
    QFETCH(bool, load);
    Share share;
    QVERIFY(share.mount(2));
    const Watchdog watchdog([&share] { share.fs.release(); });
    const int callsBefore = MediumCall::callsUnderWay();

    ModalDriver driver;
    QStringList offered;
    driver.expect("WaitNotice", [&](QWidget *notice) {
        offered = waitForTheWayOut(notice);
        clickButton(notice, "Command1");
    });
    std::unique_ptr<TLV01> window;
    const EditState before = m_module.state;
    if (load) {
        m_module.state.SaveFilePath = share.save();
        share.fs.stall(Stall::Root);
        TLV02 menu(m_module, nullptr);
        QCOMPARE(menu.exec(), int(QDialog::Rejected));
    } else {
        window = selectTheSave(m_module, share);
        QVERIFY(!QTest::currentTestFailed());
        share.fs.stall(Stall::Root);
        clickButton(window.get(), "Command1");
        QVERIFY(window->isVisible());
        QVERIFY(control<QPushButton>(window.get(), "Command1")->isEnabled());
    }
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(driver.seen(), QStringList{"WaitNotice"});
    QCOMPARE(offered.value(1), QStringLiteral("やめる"));
    QVERIFY2(offered.value(0).contains(QStringLiteral("応答を 5 秒以上待っています")),
             qPrintable(offered[0]));

    // The answer comes, and nothing shows it.
    share.fs.release();
    QVERIFY(waitForCallsToEnd(callsBefore));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(m_module.state.Chapter, before.Chapter);
    QCOMPARE(m_module.state.Funds, before.Funds);
    QCOMPARE(share.onDisk(), share.original);

    if (!load) {
        // The file selection window takes the same choice again, and the save opens.
        ModalDriver again;
        again.expect("TLV02", [](QWidget *menu) { clickButton(menu, "Command5"); });
        clickButton(window.get(), "Command1");
        QVERIFY2(again.allDone(), qPrintable(again.failures()));
    }
    QCOMPARE(m_endings, 0);
    QVERIFY2(!watchdog.fired(), "the window waited on the share");
}

// With the program's own way of ending, inside its main event loop: "終わる" on the notice of a
// save that does not answer ends the program, and every window is gone when the loop returns.
void tst_LeavingWaits::stuckSaveEndsTheProgramAtOnce()
{
    Share share;
    QVERIFY(share.mount());
    const Watchdog watchdog([&share] { share.fs.release(); },
                            std::chrono::milliseconds(PatienceMs));
    const int callsBefore = MediumCall::callsUnderWay();
    TLV_M module; // with the program's own endProgram
    module.state.SaveFilePath = share.save();

    ModalDriver driver;
    QStringList offered;
    driver.expect("TLV02", [&](QWidget *menu) {
        module.state.Funds = 4321;
        share.fs.stall(Stall::Write);
        driver.expect("WaitNotice", [&](QWidget *notice) {
            offered = waitForTheWayOut(notice);
            clickButton(notice, "Command1");
        });
        clickButton(menu, "Command6");
    });
    bool menuReturned = false;
    QTimer::singleShot(0, qApp, [&] {
        TLV02 menu(module, nullptr);
        menu.exec();
        menuReturned = true;
    });
    // If the program failed to end, the loop ends here with another code.
    QTimer failing;
    failing.setSingleShot(true);
    connect(&failing, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    failing.start(PatienceMs);
    const int code = QCoreApplication::exec();
    failing.stop();

    QCOMPARE(code, 0);
    QVERIFY(menuReturned);
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(driver.seen(), QStringList({"TLV02", "WaitNotice"}));
    QCOMPARE(offered.value(1), QStringLiteral("終わる"));
    QVERIFY2(offered.value(0).contains(
                 QStringLiteral("保存できたかどうかは、応答があるまで分かりません")),
             qPrintable(offered.value(0)));
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows)
        QVERIFY2(!window->isVisible(), window->metaObject()->className());

    share.fs.release();
    QVERIFY(waitForCallsToEnd(callsBefore));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY2(!watchdog.fired(), "the window waited on the share");
}

// Not pressing "終わる" goes on waiting: the save ends as ever once the share answers.
void tst_LeavingWaits::stuckSaveGoesOnWaitingUntilItAnswers()
{
    Share share;
    QVERIFY(share.mount());
    const Watchdog watchdog([&share] { share.fs.release(); });
    m_module.state.SaveFilePath = share.save();

    ModalDriver driver;
    QStringList offered;
    driver.expect("TLV02", [&](QWidget *menu) {
        m_module.state.Funds = 4321;
        share.fs.stall(Stall::Fsync);
        driver.expect("WaitNotice", [&](QWidget *notice) {
            offered = waitForTheWayOut(notice);
            QVERIFY(notice->isVisible());
            share.fs.release();
        });
        driver.expect("TLV08", [](QWidget *saved) { clickButton(saved, "Command1"); });
        clickButton(menu, "Command6");
        clickButton(menu, "Command5");
    });
    {
        TLV02 menu(m_module, nullptr);
        menu.exec();
    }
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(driver.seen(), QStringList({"TLV02", "WaitNotice", "TLV08"}));
    QCOMPARE(offered.value(1), QStringLiteral("終わる"));
    QByteArray saved = share.original;
    putInt32(saved, *SaveFormat::fundsOffset(0), 4321);
    QCOMPARE(share.onDisk(), saved);
    QCOMPARE(m_endings, 0);
    QVERIFY2(!watchdog.fired(), "the window waited on the share");
}

void tst_LeavingWaits::screenReaderPressDoesNothingDuringAWait_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("the signature check") << false;
    QTest::newRow("a save") << true;
}

// A screen reader's "press" reaches a button without any event: during a check or a save, on
// every button of every window, before and after the notice offers its way out, it does nothing;
// the action waited for ends as ever, once.
void tst_LeavingWaits::screenReaderPressDoesNothingDuringAWait()
{
    QFETCH(bool, save);
    Share share;
    QVERIFY(share.mount());
    const Watchdog watchdog([&share] { share.fs.release(); },
                            std::chrono::milliseconds(PatienceMs));

    ModalDriver driver;
    QStringList pressed;
    TLV01 *selection = nullptr;
    const auto pressWhileWaiting = [&](QWidget *notice) {
        pressed = pressEveryButton(notice);
        // Nothing else a screen reader can do starts anything either: no listing, no other file.
        // (The paused windows' buttons offer no action; the lists' rows and the drive list do,
        // as many as the machine has drives and the folders have entries.)
        QVERIFY(takeEveryAction(notice) > 0);
        QCOMPARE(QApplication::activeModalWidget(), notice);
        QVERIFY(!selection->isListing());
        QCOMPARE(control<QLabel>(selection, "Label2")->text(), share.save());
        QVERIFY(!waitForTheWayOut(notice).isEmpty());
        QCOMPARE(pressEveryButton(notice), pressed);
        share.fs.release();
    };
    if (save) {
        driver.expect("TLV02", [&](QWidget *menu) {
            m_module.state.Funds = 4321;
            share.fs.stall(Stall::Write);
            driver.expect("WaitNotice", pressWhileWaiting);
            driver.expect("TLV08", [](QWidget *saved) { clickButton(saved, "Command1"); });
            clickButton(menu, "Command6");
            clickButton(menu, "Command5");
        });
    } else {
        driver.expect("WaitNotice", pressWhileWaiting);
        driver.expect("TLV02", [](QWidget *menu) { clickButton(menu, "Command5"); });
    }
    const auto window = selectTheSave(m_module, share);
    QVERIFY(!QTest::currentTestFailed());
    selection = window.get();
    if (!save)
        share.fs.stall(Stall::Root);
    clickButton(window.get(), "Command1");
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(driver.seen(), save ? QStringList({"TLV02", "WaitNotice", "TLV08"})
                                 : QStringList({"WaitNotice", "TLV02"}));
    // 終わる and ＯＫ！ of the file selection window, and for a save the main menu's buttons.
    QVERIFY2(pressed.contains("TLV01.Command2"), qPrintable(pressed.join(u' ')));
    QVERIFY2(pressed.contains("TLV01.Command1"), qPrintable(pressed.join(u' ')));
    QCOMPARE(pressed.contains("TLV02.Command6"), save);
    QCOMPARE(m_endings, 0);
    if (save) {
        QByteArray saved = share.original;
        putInt32(saved, *SaveFormat::fundsOffset(0), 4321);
        QCOMPARE(share.onDisk(), saved);
    }
    // The windows take input again, with the focus where it was.
    QVERIFY(control<QPushButton>(window.get(), "Command1")->isEnabled());
    QVERIFY2(!watchdog.fired(), "the window waited on the share");
}

void tst_LeavingWaits::stoppingWinsOverAnAnswerInTheSameTurn_data()
{
    QTest::addColumn<bool>("answerFirst");
    QTest::newRow("the answer comes first") << true;
    QTest::newRow("やめる comes first") << false;
}

// "やめる" and the answer of the call handled in the same turn of the event loop: whichever came
// first, the user chose to stop, and nothing goes on.
void tst_LeavingWaits::stoppingWinsOverAnAnswerInTheSameTurn()
{
    QFETCH(bool, answerFirst);
    GatedCheck check;
    QVERIFY(QTest::qWaitForWindowExposed(&check.window));
    const GatedCall &call = check.call;

    ModalDriver driver;
    driver.expect("WaitNotice", [&](QWidget *notice) {
        QVERIFY(!waitForTheWayOut(notice).isEmpty());
        // Both wait for the next turn of the loop, in this order.
        const auto pressStop = [notice] { clickButton(notice, "Command1"); };
        if (answerFirst)
            letTheAnswerBePosted(call);
        QMetaObject::invokeMethod(notice, pressStop, Qt::QueuedConnection);
        if (!answerFirst)
            letTheAnswerBePosted(call);
    });
    const std::optional<int> answer = check.run();
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(answer, std::nullopt);
    QVERIFY2(!check.watchdog.fired(), "the call was never let to answer");
}

// A message that comes with an answer nobody waited for, while a wait is on, shows only once the
// wait has ended: it covers neither the notice nor its way out, and takes no input from them.
void tst_LeavingWaits::messageOnItsOwnWaitsForTheWait()
{
    GatedCheck check;
    QVERIFY(QTest::qWaitForWindowExposed(&check.window));
    const GatedCall &call = check.call;

    ModalDriver driver;
    QPointer<QMessageBox> message;
    driver.expect("WaitNotice", [&](QWidget *notice) {
        message = showListProblem(&check.window, QStringLiteral("フォルダー X が応答しません。"));
        QVERIFY(QTest::qWaitForWindowExposed(notice));
        QTest::qWait(100);
        QVERIFY(!message->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), notice);
        QVERIFY(!waitForTheWayOut(notice).isEmpty());
        QVERIFY(!message->isVisible());
        clickButton(notice, "Command1");
    });
    const std::optional<int> answer = check.run();
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(answer, std::nullopt);
    QVERIFY(message);
    QVERIFY(message->isVisible());
    QVERIFY(!message->isModal());
    QCOMPARE(readAndCloseMessageBox(message), QStringLiteral("フォルダー X が応答しません。"));
    call.open();
    QVERIFY2(!check.watchdog.fired(), "the call was never let to answer");
}

// The promises of the wait: its notice shows after half a second, and offers its way out after 5 s,
// counted from the start of the call; neither much before nor much after.
void tst_LeavingWaits::noticeAndWayOutComeWhenPromised()
{
    GatedCheck check;
    QVERIFY(QTest::qWaitForWindowExposed(&check.window));
    const GatedCall &call = check.call;

    QElapsedTimer clock;
    qint64 noticeShown = -1;
    qint64 wayOutOffered = -1;
    ModalDriver driver;
    driver.expect("WaitNotice", [&](QWidget *notice) {
        noticeShown = clock.elapsed();
        auto *waitNotice = static_cast<WaitNotice *>(notice);
        QVERIFY(QTest::qWaitFor([&] { return waitNotice->offersWayOut(); }, PatienceMs));
        wayOutOffered = clock.elapsed();
        call.open();
    });
    clock.start();
    const std::optional<int> answer = check.run();
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(answer, 42);
    // A loaded machine may show either a little late; never early.
    QVERIFY2(noticeShown >= 500 && noticeShown < 1500,
             qPrintable(QStringLiteral("the notice is promised after 0.5 s and shown within a "
                                       "second more; it came after %1 ms")
                            .arg(noticeShown)));
    QVERIFY2(wayOutOffered >= 5000 && wayOutOffered < 6000,
             qPrintable(QStringLiteral("the way out is promised after 5 s and offered within a "
                                       "second more; it came after %1 ms")
                            .arg(wayOutOffered)));
    QVERIFY2(!check.watchdog.fired(), "the call was never let to answer");
}

TALVERO_TEST_MAIN(tst_LeavingWaits)
#include "tst_leavingwaits.moc"
