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
// the interface thread.
//
// A call to a medium that does not answer may never return. Its thread is never joined: it is
// left to end with the process, which exits all the same (see finishProcess()). A result that
// arrives once its receiver is gone, or after the application has begun to end, is dropped.
namespace MediumCall {

// For the end of main(): returns `code` for main() to return, or, while any call still runs,
// ends the process at once with that code. A call's thread may be waiting on a medium or still at
// work (sorting a large folder), and must not run on while the program takes down what it uses.
int finishProcess(int code);

namespace Detail {
// Runs `work` on a detached thread; the function it returns then runs on the interface thread,
// unless the application has begun to end.
void runDetached(std::function<std::function<void()>()> work);
} // namespace Detail

// Starts the call; `done` gets its result on the interface thread, if `receiver` still exists
// then. A receiver that has moved on drops stale results itself (by a number it gives each call).
template<typename Call, typename Done>
void start(QObject *receiver, Call call, Done done)
{
    using Result = std::invoke_result_t<Call>;
    Detail::runDetached([call = std::move(call), done = std::move(done),
                         guard = QPointer<QObject>(receiver)]() mutable -> std::function<void()> {
        auto result = std::make_shared<Result>(call());
        return [done = std::move(done), guard, result] {
            if (guard)
                done(std::move(*result));
        };
    });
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
