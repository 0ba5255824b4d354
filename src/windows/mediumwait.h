#pragma once

#include "mediumcall.h"
#include "tlvwindow.h"

#include <QString>

#include <utility>

// Shown while the program waits on a medium that is slow to answer: what it is doing, and the
// file. It cannot be closed; it goes when the answer comes.
class WaitNotice final : public TlvWindow
{
    Q_OBJECT

public:
    WaitNotice(QWidget *parent, const QString &doing, const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *Label1;
    QLabel *Label2;
};

// While it lives, the windows are drawn and timers run, but no window takes a click, a key or a
// request to close, so that nothing else starts and the outcome of the call waited for is always
// shown. After half a second it shows a WaitNotice.
class InputPause final : public QObject
{
    Q_OBJECT

public:
    InputPause(QWidget *parent, const QString &doing, const QString &path);
    ~InputPause() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_parent;
    QString m_doing;
    QString m_path;
    WaitNotice *m_notice = nullptr;
};

// Runs a call that may wait on a medium (a check, a load, a save of the file at `path`) off the
// interface thread and returns its result, with input paused meanwhile. `doing` says what the
// program does, such as "保存しています…".
template<typename Call>
auto waitForMedium(QWidget *parent, const QString &doing, const QString &path, Call call)
{
    const InputPause pause(parent, doing, path);
    return *MediumCall::wait(std::move(call));
}
