#include "mediumcall.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace MediumCall::Detail {

namespace {

// Whether results may still be handed to the application. Allocated once and never freed: a
// thread still waiting on a medium when the process ends may look at it at any time.
struct Delivery
{
    std::mutex mutex;
    bool open = true;
    std::atomic<int> running = 0;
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

void deliver(std::function<void()> handOver)
{
    Delivery &shared = delivery();
    std::lock_guard lock(shared.mutex);
    if (shared.open && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(handOver),
                                  Qt::QueuedConnection);
}

} // namespace

void runDetached(std::function<std::function<void()>()> work)
{
    Delivery &shared = delivery(); // set up on the interface thread, while the application exists
    ++shared.running;
    std::thread([work = std::move(work), &shared]() mutable {
        deliver(work());
        work = {};
        --shared.running;
    }).detach();
}

} // namespace MediumCall::Detail

int MediumCall::finishProcess(int code)
{
    if (Detail::delivery().running == 0)
        return code;
    std::fflush(nullptr);
    std::_Exit(code);
}
