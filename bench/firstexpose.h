#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QWindow>

// Ends the application once a window has been shown for the first time: when the window system
// exposes it, the exit is queued behind the painting that the expose sets off, so the process
// ends only after the window's first frame is drawn. A window that is never exposed ends the
// application with code 1 after the time limit. It prints "exposed" when the window is exposed.
class QuitWhenExposed : public QObject
{
public:
    explicit QuitWhenExposed(QWidget *window, int limitMs = 10000)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(limitMs, this, [] {
            QTextStream(stderr) << "the window was not exposed in time\n";
            QCoreApplication::exit(1);
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_exposed && event->type() == QEvent::Expose) {
            QWindow *handle = m_window->windowHandle();
            if (handle && watched == handle && handle->isExposed()) {
                m_exposed = true;
                // Said at once, for a caller that times the start-up to this line.
                QTextStream(stdout) << "exposed" << Qt::endl;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                    Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
    bool m_exposed = false;
};
