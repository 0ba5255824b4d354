#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

// Drives windows opened with exec(): each expectation waits for a modal window of a class to
// become active, then acts on it through its real controls. Past its deadline an expectation
// closes whatever modal window is open and records a failure, so a window that never appears
// fails the test instead of hanging it.
class ModalDriver : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(QWidget *window)>;

    explicit ModalDriver(int deadlineMs = 10000);
    ~ModalDriver() override;

    // Runs the action on the next active modal window whose class is `className`.
    void expect(const QString &className, Action action);

    // True when every expectation has run; the failures otherwise, for QVERIFY2.
    bool allDone() const;
    QString failures() const;

    // The class names of the modal windows the driver acted on, in order.
    QStringList seen() const { return m_seen; }

private:
    struct Expectation;
    void poll();

    int m_deadlineMs;
    QList<Expectation *> m_pending;
    QStringList m_seen;
    QStringList m_failures;
};

struct TLV_M;

// Makes an editor window on the store and shows it on screen, as the main menu opens it.
template<typename Window>
std::unique_ptr<Window> showWindow(TLV_M &module)
{
    auto window = std::make_unique<Window>(module, nullptr);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("%s was not shown", Window::staticMetaObject.className());
    return window;
}

// A control of a window by its object name; fails the calling test if it is missing.
template<typename T>
T *control(QWidget *window, const QString &name)
{
    T *found = window ? window->findChild<T *>(name) : nullptr;
    if (!found)
        qWarning("control %s not found", qPrintable(name));
    return found;
}

// Clicks a button as the user does, with the mouse.
void clickButton(QWidget *window, const QString &name);

// Clicks a check box or option button on its indicator, as the user does: Qt takes only clicks on
// the indicator and the caption, not on the rest of the control's rectangle.
void clickIndicator(QWidget *window, const QString &name);

// Types a text into a widget: ASCII characters key by key, every other run of characters
// committed at once, as a Japanese input method does.
void typeText(QWidget *target, const QString &text);

// Replaces a text box's text as the user does: select everything, then type.
void typeInto(QWidget *window, const QString &name, const QString &text);

// Selects the list entry with this text by clicking it; false if there is none.
bool clickListItem(QWidget *window, const QString &listName, const QString &text);

// Opens the list entry with this text by double-clicking it; false if there is none.
bool doubleClickListItem(QWidget *window, const QString &listName, const QString &text);

// The object names of the controls that Tab visits, in order, starting at `first`.
QStringList tabOrder(QWidget *first);

// Chooses the entry with this text from a drop-down list by opening the list and clicking the
// entry; false if there is none.
bool chooseComboItem(QWidget *window, const QString &comboName, const QString &text);
