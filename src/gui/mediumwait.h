#pragma once

#include "mediumcall.h"
#include "tlvwindow.h"

#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// How a wait on a medium that does not answer can be left.
enum class WayOut {
    StopWaiting, // a check or a load: nothing is at stake, the answer is simply dropped
    EndProgram,  // a save: it cannot be undone, but the player may end the program
};

// Shown while the program waits on a medium that is slow to answer: what it is doing, and the
// file. It cannot be closed at first; once the call has lasted a while it says how long it has
// waited and offers its way out: "やめる" for a check or a load, "終わる" for a save.
class WaitNotice final : public TlvWindow
{
    Q_OBJECT

public:
    WaitNotice(QWidget *parent, const QString &doing, const QString &path, WayOut wayOut);

    // How long a wait lasts before the notice offers its way out: counted from the start of the
    // call, whether or not the medium has answered part of it, as the notice's text says.
    static constexpr int OfferAfterSeconds = 5;

    // How long a wait lasts before the notice shows: long enough that a medium that answers at once
    // shows none.
    static constexpr int NoticeDelayMs = 500;

    // Says that the medium does not answer and shows the button that leaves the wait.
    void offerWayOut();
    bool offersWayOut() const { return m_offered; }

signals:
    // The user took the way out.
    void left();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    WayOut m_wayOut;
    bool m_offered = false;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QPushButton *Command1;
};

// While it lives, the windows are drawn and timers run, but no window takes a click, a key, a
// drop, a screen reader's action or a request to close, so that nothing else starts and the
// outcome of the call waited for is always shown: the controls of every window are disabled, and
// input to the windows is filtered. After half a second it shows a WaitNotice, the one window that
// takes input. Its way out emits left() for a check or a load, and for a save tells the program to
// end, which makes every event loop return.
class InputPause final : public QObject
{
    Q_OBJECT

public:
    InputPause(QWidget *parent, const QString &doing, const QString &path, WayOut wayOut,
               std::function<void()> endProgram = {});
    ~InputPause() override;

    // Shows a window that tells the user something nobody waited for, such as a late answer of a
    // medium: at once when no wait pauses input, otherwise once the last one ends, so that it never
    // covers a wait's notice or takes its input. A window deleted meanwhile is never shown.
    static void showOnceInputReturns(QWidget *window);

signals:
    void left();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNotice();
    bool isForTheNotice(QObject *watched) const;
    void disableControls();
    void enableControls();
    void resumeUpdates();
    bool holdsRepaint(QObject *watched, QEvent *event);

    QWidget *m_parent;
    QString m_doing;
    QString m_path;
    WayOut m_wayOut;
    std::function<void()> m_endProgram;
    QPointer<WaitNotice> m_notice;
    // The windows paused with the control that had their focus, and the controls disabled, to put
    // back; and whether a window's request to repaint was held while its updates were off.
    struct PausedWindow
    {
        QPointer<QWidget> window;
        QPointer<QWidget> focus;
        bool repaintHeld = false;
    };
    QList<PausedWindow> m_windows;
    QList<QPointer<QWidget>> m_disabled;

    static inline int s_pauses = 0;
    static inline QList<QPointer<QWidget>> s_heldBack;
};

namespace MediumWait {

// Runs `call` off the interface thread with input paused, and returns its result; nothing when
// the user stopped waiting or the program is ending (its event loops are told to return).
template<typename Call>
std::optional<std::invoke_result_t<Call>> run(InputPause &pause, Call call)
{
    using Result = std::invoke_result_t<Call>;
    QEventLoop loop;
    std::optional<Result> result;
    bool left = false;
    QObject::connect(&pause, &InputPause::left, &loop, [&loop, &left] {
        left = true;
        loop.quit();
    });
    // An answer that comes once the loop is gone is dropped.
    MediumCall::start(&loop, std::move(call), [&loop, &result](Result answer) {
        result = std::move(answer);
        loop.quit();
    });
    loop.exec();
    // The user's choice to stop waiting wins over an answer handled in the same turn of the loop.
    if (left)
        return std::nullopt;
    return result;
}

} // namespace MediumWait

// A check or a load of the file at `path` that may wait on a medium; `doing` says what the program
// does, such as "確認しています…". Its result, or nothing when the user stopped waiting ("やめる")
// or the program is ending.
template<typename Call>
std::optional<std::invoke_result_t<Call>> waitToRead(QWidget *parent, const QString &doing,
                                                     const QString &path, Call call)
{
    InputPause pause(parent, doing, path, WayOut::StopWaiting);
    return MediumWait::run(pause, std::move(call));
}

// A save of the file at `path` that may wait on a medium. Its result, or nothing when the program
// is ending: the notice's "終わる" calls `endProgram`, and waiting goes on until the program ends.
template<typename Call>
std::optional<std::invoke_result_t<Call>> waitToSave(QWidget *parent, const QString &path,
                                                     std::function<void()> endProgram, Call call)
{
    InputPause pause(parent, QStringLiteral("保存しています…"), path, WayOut::EndProgram,
                     std::move(endProgram));
    return MediumWait::run(pause, std::move(call));
}
