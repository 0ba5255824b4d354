/*
 * While a call waits on a slow medium, an InputPause filters every event in the application.
 * Clicks, keys and window-close requests are dropped, while painting and timers go on. After 500
 * ms the pause opens a WaitNotice, an application-modal window that refuses to close. Destroying
 * the pause removes the filter and deletes the notice. If that happens before the delay ends, the
 * timer dies with its context object and no notice appears.
 */
#include "mediumwait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

namespace {

// Long enough that a medium that answers at once shows no notice.
constexpr int NoticeDelayMs = 500;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

WaitNotice::WaitNotice(QWidget *parent, const QString &doing, const QString &path)
    : TlvWindow(parent, QStringLiteral("お待ちください"), 4680, 1500)
{
    Label1 = makeLabel(QStringLiteral("Label1"), doing, twipsRect(240, 240, 4200, 255));
    Label2 = makeLabel(QStringLiteral("Label2"), path, twipsRect(240, 600, 4200, 735));
    Label2->setWordWrap(true);
    setAccessibleDescription(doing);
    setWindowModality(Qt::ApplicationModal);
    centreOnScreen();
}

void WaitNotice::closeEvent(QCloseEvent *event)
{
    // The notice goes only when InputPause deletes it.
    event->ignore();
}

InputPause::InputPause(QWidget *parent, const QString &doing, const QString &path)
    : m_parent(parent)
    , m_doing(doing)
    , m_path(path)
{
    // A filter on the application sees the events of every object, so every window is paused.
    qApp->installEventFilter(this);
    // Using this as the context means the timer is cancelled if the pause is destroyed first.
    QTimer::singleShot(NoticeDelayMs, this, [this] {
        m_notice = new WaitNotice(m_parent, m_doing, m_path);
        m_notice->show();
    });
}

InputPause::~InputPause()
{
    qApp->removeEventFilter(this);
    delete m_notice;
}

bool InputPause::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true drops the event, including input meant for the notice itself.
    if (isUserInput(event->type()))
        return true;
    // A request to close a window, from its title bar or the system, is refused: the window
    // whose action waits must be there to show the outcome.
    if (event->type() == QEvent::Close && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isWindow()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
