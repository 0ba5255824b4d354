#include "mediumcall.h"
#include "patience.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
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
    void manyCallsShareBoundedThreads();
    void stuckCallsHoldUpOnlyThemselves();
    void askedCallsGoBeforeTheBackground();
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

namespace {

// What the calls of a test share with it, owned by the calls too: a call may still be leaving its
// gate when the test has returned. The gate opens when the test ends, whether it passed or not.
struct Shared
{
    Gate gate;
    std::atomic<int> started = 0;
    std::atomic<int> running = 0;
    std::atomic<int> mostRunning = 0;
};

std::shared_ptr<Shared> openedAtTheEnd(std::shared_ptr<Shared> shared)
{
    return std::shared_ptr<Shared>(shared.get(), [shared](Shared *) { shared->gate.open(); });
}

} // namespace

// Thousands of calls at once, as a prefix each of a home of many prefixes: no more than
// MostThreads run at once, and every one answers.
void tst_MediumCall::manyCallsShareBoundedThreads()
{
    constexpr int Calls = 1000;
    const auto shared = std::make_shared<Shared>();
    const auto opener = openedAtTheEnd(shared);
    int answered = 0;
    QObject receiver;
    for (int i = 0; i < Calls; ++i) {
        MediumCall::start(
            &receiver,
            [shared] {
                const int now = ++shared->running;
                int most = shared->mostRunning;
                while (now > most && !shared->mostRunning.compare_exchange_weak(most, now)) {
                }
                shared->gate.pass();
                --shared->running;
                return 0;
            },
            [&answered](int) { ++answered; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(shared->running.load(), MediumCall::MostThreads, PatienceMs);
    QCOMPARE(shared->mostRunning.load(), MediumCall::MostThreads);
    shared->gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(answered, Calls, PatienceMs);
    QCOMPARE(shared->mostRunning.load(), MediumCall::MostThreads);
}

// With every thread held by a call that does not answer, a further call still answers once they
// have waited long enough to count as stuck.
void tst_MediumCall::stuckCallsHoldUpOnlyThemselves()
{
    const auto shared = std::make_shared<Shared>();
    const auto opener = openedAtTheEnd(shared);
    QObject receiver;
    for (int i = 0; i < MediumCall::MostThreads; ++i) {
        MediumCall::start(
            &receiver,
            [shared] {
                ++shared->started;
                shared->gate.pass();
                return 0;
            },
            [](int) {});
    }
    QTRY_COMPARE_WITH_TIMEOUT(shared->started.load(), MediumCall::MostThreads, PatienceMs);
    QElapsedTimer waited;
    waited.start();
    bool answered = false;
    MediumCall::start(
        &receiver, [] { return 1; }, [&answered](int) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, MediumCall::StuckMs + PatienceMs);
    QVERIFY2(waited.elapsed() < MediumCall::StuckMs + 1000,
             qPrintable(QStringLiteral("answered after %1 ms").arg(waited.elapsed())));
}

// A call the user waits for, asked while thousands of background calls wait for a thread, is the
// next to run.
void tst_MediumCall::askedCallsGoBeforeTheBackground()
{
    const auto shared = std::make_shared<Shared>();
    const auto opener = openedAtTheEnd(shared);
    QObject receiver;
    auto askedStartedAs = std::make_shared<std::atomic<int>>(-1);
    int answered = 0;
    const auto background = [shared] {
        ++shared->started;
        shared->gate.pass();
        return 0;
    };
    for (int i = 0; i < MediumCall::MostThreads; ++i)
        MediumCall::startInBackground(&receiver, background, [&answered](int) { ++answered; });
    QTRY_COMPARE_WITH_TIMEOUT(shared->started.load(), MediumCall::MostThreads, PatienceMs);
    for (int i = 0; i < 1000; ++i)
        MediumCall::startInBackground(&receiver, background, [&answered](int) { ++answered; });
    // Threads that an earlier test left waiting take a background call each, and stay at it.
    int running = -1;
    while (running != shared->started) {
        running = shared->started;
        QTest::qWait(MediumCall::Detail::LookAgainMs * 2);
    }
    MediumCall::start(
        &receiver, [shared, askedStartedAs] { return *askedStartedAs = shared->started++; },
        [&answered](int) { ++answered; });
    shared->gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(answered, MediumCall::MostThreads + 1001, PatienceMs);
    QCOMPARE(askedStartedAs->load(), running);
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
