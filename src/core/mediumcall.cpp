#include "mediumcall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace MediumCall::Detail {

namespace {

// Whether results may still be handed to the application. Allocated once and never freed: a
// thread still waiting on a medium when the process ends may look at it at any time.
struct Delivery
{
    std::mutex mutex;
    bool open = true;
    std::atomic<int> running = 0;
    std::deque<std::function<void()>> handOvers;
    bool drainPosted = false;
};

Delivery &delivery()
{
    static Delivery *const shared = [] {
        auto *created = new Delivery;
        // The application object goes first: from then on no result is posted to it.
        qAddPostRoutine([] {
            std::lock_guard lock(delivery().mutex);
            delivery().open = false;
        });
        return created;
    }();
    return *shared;
}

void drain();

void postDrain(Delivery &shared)
{
    if (!shared.open || !QCoreApplication::instance())
        return;
    shared.drainPosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &drain, Qt::QueuedConnection);
}

// Hands results over for at most HandOverSliceMs, then lets the event loop turn, so that results
// that come in their thousands (a prefix each) hold no frame up. What is left goes on in a later
// turn, or in an event loop that a hand-over runs.
void drain()
{
    Delivery &shared = delivery();
    QElapsedTimer slice;
    slice.start();
    std::unique_lock lock(shared.mutex);
    shared.drainPosted = false;
    while (!shared.handOvers.empty() && slice.elapsed() < HandOverSliceMs) {
        std::function<void()> handOver = std::move(shared.handOvers.front());
        shared.handOvers.pop_front();
        if (!shared.handOvers.empty() && !shared.drainPosted)
            postDrain(shared);
        lock.unlock();
        handOver();
        handOver = {};
        lock.lock();
    }
}

void deliver(std::function<void()> handOver)
{
    Delivery &shared = delivery();
    std::lock_guard lock(shared.mutex);
    if (!shared.open || !QCoreApplication::instance())
        return;
    shared.handOvers.push_back(std::move(handOver));
    if (!shared.drainPosted)
        postDrain(shared);
}

// The threads the calls run on. One is started only while every thread has a call, and only while
// fewer than MostThreads have a call that is still expected to answer: a call that has waited
// StuckMs on its medium no longer counts, so that calls stuck on media that do not answer hold up
// only themselves, while thousands of calls at once (a prefix each) start no more than
// MostThreads threads. A thread with no call waits for the next. Allocated once and never freed,
// as Delivery is.
struct Pool
{
    std::mutex mutex;
    std::condition_variable called;
    std::deque<std::function<void()>> calls;      // asked for by the user, taken first
    std::deque<std::function<void()>> background; // looked for on the program's own behalf
    std::multiset<std::chrono::steady_clock::time_point> busySince; // a call's start, per thread
    int threads = 0;
    int waiting = 0; // threads with no call
    bool lookAgainAsked = false;
};

Pool &pool()
{
    static Pool *const shared = new Pool;
    return *shared;
}

qsizetype queued(const Pool &shared)
{
    return qsizetype(shared.calls.size() + shared.background.size());
}

void serve(Pool &shared)
{
    // Counted as waiting from its start, and again after each call.
    std::unique_lock lock(shared.mutex);
    for (;;) {
        shared.called.wait(lock, [&shared] { return queued(shared) > 0; });
        --shared.waiting;
        std::deque<std::function<void()>> &from
            = shared.calls.empty() ? shared.background : shared.calls;
        std::function<void()> call = std::move(from.front());
        from.pop_front();
        const auto busy = shared.busySince.insert(std::chrono::steady_clock::now());
        lock.unlock();
        call();
        call = {};
        lock.lock();
        shared.busySince.erase(busy);
        ++shared.waiting;
    }
}

int answeringThreads(const Pool &shared)
{
    const auto stuckBefore = std::chrono::steady_clock::now() - std::chrono::milliseconds(StuckMs);
    const auto stuck
        = std::distance(shared.busySince.cbegin(), shared.busySince.lower_bound(stuckBefore));
    return shared.threads - int(stuck);
}

void startThreadsWanted();

// Calls left in the queue are looked at again a moment later, from the interface thread: by then a
// thread may have been freed, or its call have waited long enough to count as stuck, or the system
// may start a thread it would not start now (too many of them, too little memory).
void lookAgainLater(Pool &shared)
{
    if (std::exchange(shared.lookAgainAsked, true) || !QCoreApplication::instance())
        return;
    QTimer::singleShot(LookAgainMs, QCoreApplication::instance(), [] {
        {
            std::lock_guard lock(pool().mutex);
            pool().lookAgainAsked = false;
        }
        startThreadsWanted();
    });
}

// Starts threads while more calls wait than threads do, as far as the bound and the system allow.
void startThreadsWanted(Pool &shared)
{
    while (queued(shared) > shared.waiting) {
        if (answeringThreads(shared) >= MostThreads) {
            lookAgainLater(shared);
            return;
        }
        try {
            std::thread([&shared] { serve(shared); }).detach();
        } catch (const std::system_error &) {
            lookAgainLater(shared);
            return;
        }
        ++shared.threads;
        ++shared.waiting;
    }
}

void startThreadsWanted()
{
    std::lock_guard lock(pool().mutex);
    startThreadsWanted(pool());
    pool().called.notify_all();
}

} // namespace

void runDetached(std::function<std::function<void()>()> work, Urgency urgency)
{
    Delivery &shared = delivery(); // set up on the interface thread, while the application exists
    ++shared.running;
    std::lock_guard lock(pool().mutex);
    (urgency == Urgency::Background ? pool().background : pool().calls)
        .push_back([work = std::move(work), &shared]() mutable {
            deliver(work());
            work = {};
            --shared.running;
        });
    startThreadsWanted(pool());
    pool().called.notify_one(); // one call, for one thread
}

} // namespace MediumCall::Detail

int MediumCall::callsUnderWay()
{
    Detail::Delivery &shared = Detail::delivery();
    std::lock_guard lock(shared.mutex);
    return shared.running + int(shared.handOvers.size());
}

int MediumCall::finishProcess(int code)
{
    if (Detail::delivery().running == 0)
        return code;
    std::fflush(nullptr);
    std::_Exit(code);
}
