#include "modaldriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

struct ModalDriver::Expectation
{
    QString className;
    Action action;
    QElapsedTimer waited;
};

ModalDriver::ModalDriver(int deadlineMs)
    : m_deadlineMs(deadlineMs)
{
    auto *timer = new QTimer(this);
    timer->setInterval(5);
    connect(timer, &QTimer::timeout, this, &ModalDriver::poll);
    timer->start();
}

ModalDriver::~ModalDriver()
{
    qDeleteAll(m_pending);
}

void ModalDriver::expect(const QString &className, Action action)
{
    auto *expectation = new Expectation{className, std::move(action), {}};
    expectation->waited.start();
    m_pending.append(expectation);
}

bool ModalDriver::allDone() const
{
    return m_pending.isEmpty() && m_failures.isEmpty();
}

QString ModalDriver::failures() const
{
    QStringList all = m_failures;
    for (const Expectation *expectation : m_pending)
        all.append(QStringLiteral("%1 never appeared").arg(expectation->className));
    return all.join(QStringLiteral("; "));
}

void ModalDriver::poll()
{
    if (m_pending.isEmpty())
        return;
    Expectation *next = m_pending.first();
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && modal->metaObject()->className() == next->className) {
        m_pending.removeFirst();
        m_seen.append(next->className);
        // The action runs from a timer of its own: Qt never fires a timer again while its
        // handler is still running, and the polls must go on in the nested loops the action opens.
        QTimer::singleShot(0, this, [next, window = QPointer<QWidget>(modal)] {
            if (window)
                next->action(window);
            delete next;
        });
        return;
    }
    if (next->waited.elapsed() > m_deadlineMs) {
        m_failures.append(
            QStringLiteral("%1 did not appear (active modal: %2)")
                .arg(next->className, modal ? QString::fromLatin1(modal->metaObject()->className())
                                            : QStringLiteral("none")));
        m_pending.removeFirst();
        delete next;
        for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
            QApplication::activeModalWidget()->close();
    }
}

void clickButton(QWidget *window, const QString &name)
{
    if (auto *button = control<QAbstractButton>(window, name))
        QTest::mouseClick(button, Qt::LeftButton);
}

void clickIndicator(QWidget *window, const QString &name)
{
    auto *button = control<QAbstractButton>(window, name);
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
    if (auto *edit = control<QLineEdit>(window, name)) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        typeText(edit, text);
    }
}

namespace {

QListWidgetItem *findListItem(QWidget *window, const QString &listName, const QString &text,
                              QListWidget **list)
{
    *list = control<QListWidget>(window, listName);
    if (!*list)
        return nullptr;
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
    if (!combo)
        return false;
    const int position = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (position < 0)
        return false;
    combo->setFocus();
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    if (!QTest::qWaitForWindowExposed(view->window()))
        return false;
    const QModelIndex index
        = view->model()->index(position, combo->modelColumn(), combo->rootModelIndex());
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    return QTest::qWaitFor([view] { return !view->isVisible(); }, 1000);
}
