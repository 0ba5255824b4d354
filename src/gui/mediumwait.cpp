#include "mediumwait.h"

#include "nametext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace {

// The notice's client size in twips, before and once it offers its way out.
constexpr int NoticeWidth = 4680;
constexpr int NoticeHeight = 1500;
constexpr int OfferTop = 1440;
constexpr int OfferTextHeight = 1320;
constexpr int OfferButtonTop = OfferTop + OfferTextHeight + 120;
constexpr int OfferedHeight = OfferButtonTop + 495 + 240;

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
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

QString wayOutText(WayOut wayOut)
{
    // True however the medium answers: a slow one may have answered part of the call.
    const QString silent
        = QStringLiteral("このファイルのあるドライブの応答を %1 秒以上待っています。")
              .arg(WaitNotice::OfferAfterSeconds);
    switch (wayOut) {
    case WayOut::StopWaiting:
        return silent
               + QStringLiteral("「やめる」を押すと、待つのをやめてファイルの選択に戻ります"
                                "（ファイルには何も書き込んでいません）。");
    case WayOut::EndProgram:
        return silent
               + QStringLiteral("保存できたかどうかは、応答があるまで分かりません。"
                                "このまま待つか、「終わる」でプログラムを終わってください"
                                "（ファイルの一部だけが書き換わったままになることがあります）。");
    }
    return {};
}

} // namespace

WaitNotice::WaitNotice(QWidget *parent, const QString &doing, const QString &path, WayOut wayOut)
    : TlvWindow(parent, QStringLiteral("お待ちください"), NoticeWidth, NoticeHeight)
    , m_wayOut(wayOut)
{
    Label1 = makeLabel(QStringLiteral("Label1"), doing, twipsRect(240, 240, 4200, 255));
    // The path as the file selection window shows it: whole where it fits, its file name always.
    auto *pathLabel = new NameLabel({}, this);
    pathLabel->setPath(path);
    pathLabel->setAccessibleDescription(QStringLiteral("ファイルのパス"));
    Label2 = place(pathLabel, QStringLiteral("Label2"), twipsRect(240, 600, 4200, 735));
    Label3 = makeLabel(QStringLiteral("Label3"), wayOutText(wayOut),
                       twipsRect(240, OfferTop, 4200, OfferTextHeight));
    Label3->setWordWrap(true);
    Label3->hide();
    Command1 = makeButton(QStringLiteral("Command1"),
                          wayOut == WayOut::StopWaiting ? QStringLiteral("やめる")
                                                        : QStringLiteral("終わる"),
                          twipsRect((NoticeWidth - 1095) / 2, OfferButtonTop, 1095, 495));
    Command1->hide();
    connect(Command1, &QPushButton::clicked, this, &WaitNotice::left);
    setAccessibleDescription(doing);
    setWindowModality(Qt::ApplicationModal);
    centreOnScreen();
}

void WaitNotice::offerWayOut()
{
    if (m_offered)
        return;
    m_offered = true;
    setFixedSize(twips(NoticeWidth), twips(OfferedHeight));
    Label3->show();
    Command1->show();
    Command1->setFocus();
    setAccessibleDescription(Label1->text() + u'\n' + Label3->text());
    centreOnScreen();
}

void WaitNotice::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // Closing the notice of a check or a load is one more way to stop waiting; a save's notice
    // ends the program only through its button.
    if (m_offered && m_wayOut == WayOut::StopWaiting)
        emit left();
}

InputPause::InputPause(QWidget *parent, const QString &doing, const QString &path, WayOut wayOut,
                       std::function<void()> endProgram)
    : m_parent(parent)
    , m_doing(doing)
    , m_path(path)
    , m_wayOut(wayOut)
    , m_endProgram(std::move(endProgram))
{
    ++s_pauses;
    disableControls();
    qApp->installEventFilter(this);
    QTimer::singleShot(WaitNotice::NoticeDelayMs, this, &InputPause::showNotice);
    // Precise: a coarse timer may fire a twentieth early, and the notice says how long it waited.
    QTimer::singleShot(WaitNotice::OfferAfterSeconds * 1000, Qt::PreciseTimer, this, [this] {
        showNotice();
        m_notice->offerWayOut();
    });
}

InputPause::~InputPause()
{
    qApp->removeEventFilter(this);
    delete m_notice;
    enableControls();
    if (--s_pauses == 0) {
        for (const QPointer<QWidget> &window : std::exchange(s_heldBack, {})) {
            if (window)
                window->show();
        }
    }
}

void InputPause::showOnceInputReturns(QWidget *window)
{
    if (s_pauses == 0)
        window->show();
    else
        s_heldBack.append(window);
}

void InputPause::showNotice()
{
    if (m_notice)
        return;
    m_notice = new WaitNotice(m_parent, m_doing, m_path, m_wayOut);
    connect(m_notice, &WaitNotice::left, this, [this] {
        if (m_wayOut == WayOut::EndProgram)
            m_endProgram();
        else
            emit left();
    });
    // The windows show from now on that they wait.
    resumeUpdates();
    m_notice->show();
}

// A screen reader's action and a shortcut reach a control without any event that a filter could
// hold back; a disabled control takes neither. The windows keep their look until the notice
// shows, so that a call that answers at once does not make them flicker.
void InputPause::disableControls()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible())
            continue;
        m_windows.append(PausedWindow{window, window->focusWidget()});
        window->setUpdatesEnabled(false);
        const auto children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *control : children) {
            if (control->isWindow() || !control->isEnabled())
                continue;
            control->setEnabled(false);
            m_disabled.append(control);
        }
    }
}

void InputPause::enableControls()
{
    for (const QPointer<QWidget> &control : std::as_const(m_disabled)) {
        if (control)
            control->setEnabled(true);
    }
    for (const PausedWindow &paused : std::as_const(m_windows)) {
        if (paused.window && paused.focus)
            paused.focus->setFocus();
    }
    resumeUpdates();
}

// Turns the windows' updates on again, and hands each the request to repaint that was held back
// meanwhile: Qt asks a window to repaint once for all its changes, and asks no more until it has
// painted them.
void InputPause::resumeUpdates()
{
    for (PausedWindow &paused : m_windows) {
        if (!paused.window)
            continue;
        paused.window->setUpdatesEnabled(true);
        if (std::exchange(paused.repaintHeld, false))
            QCoreApplication::postEvent(paused.window, new QEvent(QEvent::UpdateRequest),
                                        Qt::LowEventPriority);
    }
}

// A window whose updates are off takes its request to repaint and paints nothing, yet Qt counts
// its changes as asked for: no change after that would reach the screen until the window system
// asked for a repaint itself. Such a request, left from before the pause (as when a check is
// followed at once by a load), waits for the window's updates instead.
bool InputPause::holdsRepaint(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::UpdateRequest)
        return false;
    for (PausedWindow &paused : m_windows) {
        if (paused.window == watched && !paused.window->updatesEnabled()) {
            paused.repaintHeld = true;
            return true;
        }
    }
    return false;
}

bool InputPause::isForTheNotice(QObject *watched) const
{
    if (!m_notice)
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched)->window() == m_notice;
    return watched->isWindowType() && watched == m_notice->windowHandle();
}

bool InputPause::eventFilter(QObject *watched, QEvent *event)
{
    if (isForTheNotice(watched))
        return QObject::eventFilter(watched, event);
    if (isUserInput(event->type()) || holdsRepaint(watched, event))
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
