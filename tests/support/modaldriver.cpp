#include "modaldriver.h"
#include "patience.h"

#include "saveplaces.h"
#include "tlv01.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <optional>

namespace {

QString classOf(const QWidget *window)
{
    return window ? QString::fromLatin1(window->metaObject()->className()) : QStringLiteral("none");
}

// The window as a failure names it: its class, and for a message box what it says.
QString describe(QWidget *window)
{
    if (auto *box = qobject_cast<QMessageBox *>(window)) {
        return QStringLiteral("QMessageBox \"%1\" saying \"%2\"")
            .arg(box->windowTitle(), box->text());
    }
    return classOf(window);
}

void failTest(const QString &message, const char *file, int line)
{
    QTest::qFail(qPrintable(message), file, line);
}

// The message box on screen that takes nobody's input away, if any: the program says so what comes
// with an answer that the user did not wait for.
QWidget *messageOnItsOwn()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<QMessageBox *>(window) && window->isVisible() && !window->isModal())
            return window;
    }
    return nullptr;
}

} // namespace

QWidget *frontWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return messageOnItsOwn();
}

ModalDriver::ModalDriver(int deadlineMs)
    : m_deadlineMs(deadlineMs)
{
    m_poller.setInterval(5);
    connect(&m_poller, &QTimer::timeout, this, &ModalDriver::poll);
    m_poller.start();
    ++s_alive;
}

ModalDriver::~ModalDriver()
{
    --s_alive;
}

void ModalDriver::expect(const QString &className, Action action)
{
    if (!m_gaveUp)
        m_pending.append({className, std::move(action), QDeadlineTimer(m_deadlineMs)});
}

void ModalDriver::expectMessageBox(QString *text)
{
    expect(QStringLiteral("QMessageBox"),
           [text](QWidget *window) { *text = readAndCloseMessageBox(window); });
}

bool ModalDriver::allDone() const
{
    return m_pending.isEmpty() && m_acting == 0 && m_failures.isEmpty();
}

QString ModalDriver::failures() const
{
    QStringList all = m_failures;
    for (const Expectation &expectation : m_pending)
        all.append(QStringLiteral("%1 never appeared").arg(expectation.className));
    return all.join(QStringLiteral("; "));
}

bool ModalDriver::allDoneInTime()
{
    // Whether it settled or not, allDone() says what there is to say.
    static_cast<void>(
        QTest::qWaitFor([this] { return (m_pending.isEmpty() && m_acting == 0) || m_gaveUp; },
                        m_deadlineMs + 1000));
    return allDone();
}

void ModalDriver::poll()
{
    QWidget *modal = frontWindow();
    if (m_gaveUp) {
        closeModalWindows();
        return;
    }
    if (QTest::currentTestFailed()) {
        giveUp(QStringLiteral("the test failed while %1 was open").arg(describe(modal)));
        return;
    }
    if (m_pending.isEmpty()) {
        watchUnawaited(modal);
        return;
    }
    m_unawaited.clear();
    const Expectation &next = m_pending.first();
    if (modal && modal->isVisible() && classOf(modal) == next.className) {
        m_seen.append(next.className);
        // The action runs from a timer of its own: Qt never fires a timer again while its
        // handler is still running, and the polls must go on in the nested loops the action opens.
        ++m_acting;
        QTimer::singleShot(
            0, this,
            [this, action = m_pending.takeFirst().action, window = QPointer<QWidget>(modal)] {
                if (window)
                    act(window, action);
                --m_acting;
            });
        return;
    }
    if (next.deadline.hasExpired())
        giveUp(QStringLiteral("%1 did not appear (active modal: %2)")
                   .arg(next.className, describe(modal)));
}

void ModalDriver::watchUnawaited(QWidget *modal)
{
    // The window an action has been given stays active while the action runs; it has as long
    // as an awaited window has to appear.
    if (!modal || !modal->isVisible()) {
        m_unawaited.clear();
    } else if (m_unawaited != modal) {
        m_unawaited = modal;
        m_unawaitedDeadline = QDeadlineTimer(m_deadlineMs);
    } else if (m_unawaitedDeadline.hasExpired()) {
        giveUp(QStringLiteral("%1 opened while nothing was awaited").arg(describe(modal)));
    }
}

void ModalDriver::act(QWidget *window, const Action &action)
{
    const QString className = classOf(window);
    action(window);
    // A failed check returns from the action and leaves its window open: close it now, and every
    // window under it, instead of waiting for a deadline that no pending expectation would start.
    if (QTest::currentTestFailed() && !m_gaveUp)
        giveUp(QStringLiteral("a check failed in the action on %1").arg(className));
}

void ModalDriver::giveUp(const QString &reason)
{
    m_gaveUp = true;
    m_failures.append(reason);
    for (const Expectation &expectation : std::as_const(m_pending))
        m_failures.append(QStringLiteral("%1 was not awaited").arg(expectation.className));
    m_pending.clear();
    const QStringList closed = closeModalWindows();
    if (!closed.isEmpty())
        m_failures.append(QStringLiteral("closed %1").arg(closed.join(QStringLiteral(", "))));
}

QStringList closeModalWindows()
{
    QStringList closed;
    QWidget *modal = frontWindow();
    // Bounded, in case a window refuses to go: a test that ends is worth more than a clean close.
    for (int i = 0; modal && i < 32; ++i, modal = frontWindow()) {
        closed.append(classOf(modal));
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->done(QDialog::Rejected); // past any close handler that might refuse
        else if (!modal->close())
            modal->hide();
    }
    return closed;
}

QString readAndCloseMessageBox(QWidget *window)
{
    auto *box = qobject_cast<QMessageBox *>(window);
    if (!box) {
        failTest(QStringLiteral("%1 is no message box").arg(classOf(window)), __FILE__, __LINE__);
        return {};
    }
    const auto buttons = box->buttons();
    if (buttons.size() != 1) {
        failTest(QStringLiteral("a message box with %1 buttons: \"%2\"")
                     .arg(buttons.size())
                     .arg(box->text()),
                 __FILE__, __LINE__);
        return {};
    }
    const QString text = box->text();
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    return text;
}

QWidget *ControlLookup::find(QWidget *window, const QString &name, const QMetaObject &type,
                             const std::source_location &where)
{
    if (window) {
        const auto named = window->findChildren<QWidget *>(name);
        for (QWidget *candidate : named) {
            if (type.cast(candidate))
                return candidate;
        }
    }
    failTest(QStringLiteral("control %1 (%2) not found in %3")
                 .arg(name, QLatin1String(type.className()), classOf(window)),
             where.file_name(), int(where.line()));
    return nullptr;
}

QWidget *ControlLookup::standInParent()
{
    static QPointer<QWidget> parent;
    if (!parent) {
        parent = new QWidget;
        qAddPostRoutine([] { delete parent.data(); });
    }
    return parent;
}

namespace {

QAbstractButton *findButton(QWidget *window, const QString &name,
                            const std::source_location &where = std::source_location::current())
{
    return static_cast<QAbstractButton *>(
        ControlLookup::find(window, name, QAbstractButton::staticMetaObject, where));
}

} // namespace

void clickButton(QWidget *window, const QString &name)
{
    if (auto *button = findButton(window, name))
        QTest::mouseClick(button, Qt::LeftButton);
}

void clickIndicator(QWidget *window, const QString &name)
{
    auto *button = findButton(window, name);
    if (!button)
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    const QStyle::SubElement indicator = qobject_cast<QRadioButton *>(button)
                                             ? QStyle::SE_RadioButtonIndicator
                                             : QStyle::SE_CheckBoxIndicator;
    const QRect area = button->style()->subElementRect(indicator, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, area.center());
}

void typeText(QWidget *target, const QString &text)
{
    QString composed;
    const auto commit = [&composed, target] {
        if (composed.isEmpty())
            return;
        QInputMethodEvent event;
        event.setCommitString(composed);
        QApplication::sendEvent(target, &event);
        composed.clear();
    };
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            commit();
            QTest::keyClick(target, char(c.unicode()));
        } else {
            composed.append(c);
        }
    }
    commit();
}

void typeInto(QWidget *window, const QString &name, const QString &text)
{
    auto *edit = control<QLineEdit>(window, name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

namespace {

QListWidgetItem *findListItem(QWidget *window, const QString &listName, const QString &text,
                              QListWidget **list)
{
    *list = control<QListWidget>(window, listName);
    const auto items = (*list)->findItems(text, Qt::MatchExactly);
    return items.isEmpty() ? nullptr : items.first();
}

} // namespace

bool clickListItem(QWidget *window, const QString &listName, const QString &text)
{
    QListWidget *list = nullptr;
    QListWidgetItem *item = findListItem(window, listName, text, &list);
    if (!item)
        return false;
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    return true;
}

bool doubleClickListItem(QWidget *window, const QString &listName, const QString &text)
{
    QListWidget *list = nullptr;
    QListWidgetItem *item = findListItem(window, listName, text, &list);
    if (!item)
        return false;
    list->scrollToItem(item);
    const QPoint centre = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    return true;
}

QStringList tabOrder(QWidget *first)
{
    QStringList names;
    QWidget *widget = first;
    do {
        if (widget->isVisibleTo(first->window()) && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
            names.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget && widget != first);
    return names;
}

bool chooseComboItem(QWidget *window, const QString &comboName, const QString &text)
{
    auto *combo = control<QComboBox>(window, comboName);
    const int position = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (position < 0)
        return false;
    combo->setFocus();
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    if (!QTest::qWaitForWindowExposed(view->window(), PatienceMs))
        return false;
    const QModelIndex index
        = view->model()->index(position, combo->modelColumn(), combo->rootModelIndex());
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    return QTest::qWaitFor([view] { return !view->isVisible(); }, PatienceMs);
}

FundsSaved confirmAndSaveFunds(QWidget *selectionWindow, qint32 funds)
{
    FundsSaved saved;
    ModalDriver driver;
    driver.expect("TLV02", [&](QWidget *menu) {
        saved.chapterText = control<QLabel>(menu, "Label1")->text();
        driver.expect("TLV04", [&](QWidget *w) {
            typeInto(w, "Text1", QString::number(funds));
            clickButton(w, "Command1");
            clickButton(w, "Command2");
        });
        clickButton(menu, "Command2");
        driver.expect("TLV08", [](QWidget *w) { clickButton(w, "Command1"); });
        clickButton(menu, "Command6");
        clickButton(menu, "Command5");
    });
    clickButton(selectionWindow, "Command1");
    saved.allDone = driver.allDone();
    saved.failures = driver.failures();
    saved.seen = driver.seen();
    return saved;
}

bool waitForLists(TLV01 &window, int timeoutMs)
{
    std::optional<ModalDriver> noMessage;
    if (!ModalDriver::anyAlive())
        noMessage.emplace(0);
    const bool listed = QTest::qWaitFor([&window] { return !window.isListing(); }, timeoutMs);
    if (noMessage && !noMessage->allDone()) {
        qWarning("a message box opened while the lists were awaited: %s",
                 qPrintable(noMessage->failures()));
        return false;
    }
    if (!listed) {
        qWarning("the lists were still being filled after %d ms; they show \"%s\"", timeoutMs,
                 qPrintable(window.currentDirectory()));
    }
    return listed;
}

bool waitForDrives(TLV01 &window, const QStringList &names, int timeoutMs)
{
    auto *list = window.findChild<QComboBox *>(QStringLiteral("Drive1"));
    if (!list) {
        qWarning("the window has no drive list");
        return false;
    }
    const auto missing = [&names, list] {
        QStringList absent;
        for (const QString &name : names) {
            if (list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                absent.append(name);
        }
        return absent;
    };
    // The finder's last answer puts its drives in the list at once, unless the player has the
    // list open; they join once it closes.
    const auto searchOver = [&window, list] {
        const auto *finder = window.findChild<SavePlaces::PrefixFinder *>();
        return finder && !finder->searching() && !list->view()->isVisible() && !window.isListing();
    };
    // What the window does upon the last answer, or upon the list's closing, it does within a
    // turn or two of the event loop: half a second of standing still is plenty.
    constexpr int StillForMs = 500;
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer still;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            if (missing().isEmpty())
                return true;
            if (!searchOver())
                still.invalidate();
            else if (!still.isValid())
                still.start();
            return still.isValid() && still.elapsed() >= StillForMs;
        },
        timeoutMs));
    const QStringList absent = missing();
    if (absent.isEmpty())
        return true;
    QStringList listed;
    for (int i = 0; i < list->count(); ++i)
        listed.append(list->itemText(i));
    qWarning("drives missing [%s]; drives listed [%s]; %s after %lld ms",
             qPrintable(absent.join(QStringLiteral(" | "))),
             qPrintable(listed.join(QStringLiteral(" | "))),
             searchOver() ? "the search for Wine prefixes had ended" : "still searching",
             qint64(waited.elapsed()));
    return false;
}

bool showWithLists(TLV01 &window, int timeoutMs)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window, timeoutMs) && waitForLists(window, timeoutMs);
}
