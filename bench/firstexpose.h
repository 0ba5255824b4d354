#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QString>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

// Ends the application the first time an event that `reached` accepts comes to the objects it
// watches: the exit is queued behind the painting that the event sets off, so the process ends
// only after that frame is drawn. It prints `said` at once, for a caller that times the start-up
// to that line. Never reached, it ends the application with code 1 after the time limit.
class QuitWhenReached : public QObject
{
public:
    using Reached = std::function<bool(QObject *watched, QEvent *event)>;

    QuitWhenReached(QObject *watched, Reached reached, QString said, QString whatFailed,
                    int limitMs = 10000)
        : m_reached(std::move(reached))
        , m_said(std::move(said))
    {
        watched->installEventFilter(this);
        QTimer::singleShot(limitMs, this, [whatFailed] {
            QTextStream(stderr) << whatFailed << " in time\n";
            QCoreApplication::exit(1);
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && m_reached(watched, event)) {
            m_done = true;
            QTextStream(stdout) << m_said << Qt::endl;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Reached m_reached;
    QString m_said;
    bool m_done = false;
};

// Ends the application once a window has been shown for the first time, when the window system
// exposes it; prints "exposed".
class QuitWhenExposed : public QuitWhenReached
{
public:
    explicit QuitWhenExposed(QWidget *window)
        : QuitWhenReached(
            QCoreApplication::instance(),
            [window](QObject *watched, QEvent *event) {
                const QWindow *handle = window->windowHandle();
                return event->type() == QEvent::Expose && handle && watched == handle
                       && handle->isExposed();
            },
            QStringLiteral("exposed"), QStringLiteral("the window was not exposed"))
    {}
};

// Ends the application once a list has been drawn with entries in it; prints "listed".
class QuitWhenListed : public QuitWhenReached
{
public:
    explicit QuitWhenListed(QListWidget *list)
        : QuitWhenReached(
            list->viewport(),
            [list](QObject *, QEvent *event) {
                return event->type() == QEvent::Paint && list->count() > 0;
            },
            QStringLiteral("listed"), QStringLiteral("the list was not drawn filled"))
    {}
};
