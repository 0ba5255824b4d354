#include "mediumcall.h"
#include "patience.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <cstring>
#include <mutex>

// Calls that may wait on a medium run off the interface thread; their results come back on it.
class tst_MediumCall : public QObject
{
    Q_OBJECT

private slots:
    void resultComesBackOnTheInterfaceThread();
    void resultForAReceiverThatIsGoneIsDropped();
    void waitingReturnsTheResult();
    void waitingGivesUpAtItsDeadline();
    void processEndsWithACallStillWaiting();
};

namespace {

// A call that returns only when the test lets it: a medium that answers on command.
class Gate
{
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Counts the answers handed over to the interface thread, those given to their receiver and those
// dropped there alike: each comes as a queued call to the application object.
class HandOvers : public QObject
{
public:
    HandOvers() { QCoreApplication::instance()->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

} // namespace

void tst_MediumCall::resultComesBackOnTheInterfaceThread()
{
    QObject receiver;
    QThread *callThread = nullptr;
    QThread *doneThread = nullptr;
    int result = 0;
    MediumCall::start(
        &receiver,
        [&callThread] {
            callThread = QThread::currentThread();
            return 42;
        },
        [&](int answer) {
            doneThread = QThread::currentThread();
            result = answer;
        });
    TRY_COMPARE(result, 42);
    QVERIFY(callThread != QCoreApplication::instance()->thread());
    QCOMPARE(doneThread, QCoreApplication::instance()->thread());
}

void tst_MediumCall::resultForAReceiverThatIsGoneIsDropped()
{
    auto gate = std::make_shared<Gate>();
    bool delivered = false;
    const HandOvers handOvers;
    {
        QObject receiver;
        MediumCall::start(
            &receiver,
            [gate] {
                gate->pass();
                return 1;
            },
            [&delivered](int) { delivered = true; });
    }
    gate->open();
    TRY_COMPARE(handOvers.count(), 1);
    QVERIFY(!delivered);
}

void tst_MediumCall::waitingReturnsTheResult()
{
    QTimer ticks;
    int ticked = 0;
    connect(&ticks, &QTimer::timeout, [&ticked] { ++ticked; });
    ticks.start(1);
    auto gate = std::make_shared<Gate>();
    // Opened from a timer, which runs only while the waiting loop goes on.
    QTimer::singleShot(50, [gate] { gate->open(); });
    const std::optional<QString> result = MediumCall::wait([gate] {
        gate->pass();
        return QStringLiteral("answered");
    });
    QCOMPARE(result, std::optional(QStringLiteral("answered")));
    QVERIFY(ticked > 0); // timers ran while it waited
}

void tst_MediumCall::waitingGivesUpAtItsDeadline()
{
    auto gate = std::make_shared<Gate>();
    const std::optional<int> result = MediumCall::wait(
        [gate] {
            gate->pass();
            return 7;
        },
        100);
    QVERIFY(!result.has_value());
    const HandOvers handOvers;
    gate->open(); // the late answer finds no one waiting, and goes
    TRY_COMPARE(handOvers.count(), 1);
}

// The program ends at once, with its own exit code, whatever its calls are doing.
void tst_MediumCall::processEndsWithACallStillWaiting()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--stuck-call")});
    QVERIFY(child.waitForFinished(PatienceMs));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 3);
}

// Starts a call that never returns and ends the program as the editor does, at once.
static int endWithAStuckCall(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QObject receiver;
    static Gate never;
    MediumCall::start(
        &receiver,
        [] {
            never.pass();
            return 0;
        },
        [](int) {});
    QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
    return MediumCall::finishProcess(QCoreApplication::exec());
}

static int runTests(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    tst_MediumCall test;
    return QTest::qExec(&test, argc, argv);
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--stuck-call") == 0)
        return endWithAStuckCall(argc, argv);
    return TestMain::runReportingSkips(argc, argv, runTests);
}

#include "tst_mediumcall.moc"
