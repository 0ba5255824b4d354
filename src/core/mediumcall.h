#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs a call that may wait on a medium (a disk, a network share, a drive that is gone) on a
// thread of its own, so that the interface thread never waits on it, and hands the result back on
// the interface thread. Calls share a bounded number of threads: a new one is started only while
// every thread has a call, and only while fewer than MostThreads calls are still expected to
// answer, so that thousands of calls at once start no more threads than that. A call that has
// waited StuckMs no longer counts: calls stuck on media that do not answer hold up only
// themselves.
//
// A call to a medium that does not answer may never return. Its thread is never joined: it is
// left to end with the process, which exits all the same (see finishProcess()). A result that
// arrives once its receiver is gone, or after the application has begun to end, is dropped.
namespace MediumCall {

// For the end of main(): returns `code` for main() to return, or, while any call still runs,
// ends the process at once with that code. A call's thread may be waiting on a medium or still at
// work (sorting a large folder), and must not run on while the program takes down what it uses.
int finishProcess(int code);

// The calls started whose answers have not been handed over yet, or dropped; a call that waits on
// a medium that never answers counts for ever.
int callsUnderWay();

// The most threads with calls that are still expected to answer; further calls wait for one.
inline constexpr int MostThreads = 32;
// How long a call waits on its medium before it no longer counts among them.
inline constexpr int StuckMs = 3000;

namespace Detail {
// How soon calls left waiting for a thread are looked at again: a thread may be free then, or the
// system start one that it would not start before.
inline constexpr int LookAgainMs = 100;
// How long the interface thread hands results over before it lets its event loop turn.
inline constexpr int HandOverSliceMs = 4;

enum class Urgency { Asked, Background };

// Runs `work` on a thread of the calls; the function it returns then runs on the interface
// thread, unless the application has begun to end. Calls asked for are taken before any in the
// background.
void runDetached(std::function<std::function<void()>()> work, Urgency urgency);

template<typename Call, typename Done>
void start(QObject *receiver, Call call, Done done, Urgency urgency)
{
    using Result = std::invoke_result_t<Call>;
    runDetached(
        [call = std::move(call), done = std::move(done),
         guard = QPointer<QObject>(receiver)]() mutable -> std::function<void()> {
            auto result = std::make_shared<Result>(call());
            return [done = std::move(done), guard, result] {
                if (guard)
                    done(std::move(*result));
            };
        },
        urgency);
}
} // namespace Detail

// Starts the call; `done` gets its result on the interface thread, if `receiver` still exists
// then. A receiver that has moved on drops stale results itself (by a number it gives each call).
template<typename Call, typename Done>
void start(QObject *receiver, Call call, Done done)
{
    Detail::start(receiver, std::move(call), std::move(done), Detail::Urgency::Asked);
}

// As start(), for a call on the program's own behalf, such as one of the thousands of a search
// through a home: it runs once no call that the user waits for is waiting for a thread.
template<typename Call, typename Done>
void startInBackground(QObject *receiver, Call call, Done done)
{
    Detail::start(receiver, std::move(call), std::move(done), Detail::Urgency::Background);
}

// Runs the call and waits for its result in a nested event loop: windows go on being drawn and
// timers run meanwhile. With a deadline (ms), gives up waiting then and returns nothing; the call
// itself goes on, and its result is dropped.
template<typename Call>
std::optional<std::invoke_result_t<Call>> wait(Call call, int deadlineMs = -1)
{
    using Result = std::invoke_result_t<Call>;
    QEventLoop loop;
    std::optional<Result> result;
    start(&loop, std::move(call), [&loop, &result](Result answer) {
        result = std::move(answer);
        loop.quit();
    });
    if (deadlineMs >= 0)
        QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

} // namespace MediumCall
