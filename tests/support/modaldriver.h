#pragma once

#include "failonwarning.h"
#include "patience.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <source_location>
#include <type_traits>

// Drives windows opened with exec(): each expectation waits for a modal window of a class to
// become active, then acts on it through its real controls. A message box shown without taking
// input away (a message that comes with an answer nobody waited for) counts as such a window
// while no modal window is active.
//
// A test driven this way never hangs. An expectation still pending past its deadline is a failure
// that allDone() reports. Once that happens, or once the test has failed anywhere (in an action,
// in the program, or in a control lookup), the driver closes every open modal window at once and
// goes on closing any that opens while it lives: the nested exec() calls return within
// milliseconds, and the test ends with its first failure. A modal window that stays open as long
// as the deadline while nothing is awaited, one that the test did not expect, fails the test the
// same way.
class ModalDriver : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(QWidget *window)>;

    explicit ModalDriver(int deadlineMs = PatienceMs);
    ~ModalDriver() override;

    // Whether a driver exists now, that is, whether the test deals with modal windows itself.
    static bool anyAlive() { return s_alive > 0; }

    // Runs the action on the next active modal window whose class is `className`.
    void expect(const QString &className, Action action);

    // Expects a message box next: `text` receives its text, and its button closes it.
    void expectMessageBox(QString *text);

    // True when every expectation has run, its action returned, and nothing failed; the failures
    // otherwise, for QVERIFY2.
    bool allDone() const;
    QString failures() const;
    // Waits until every expectation has run, or the driver has given up; then as allDone(). For a
    // window that comes without holding up the code that opened it: a message on its own.
    bool allDoneInTime();

    // The class names of the modal windows the driver acted on, in order.
    QStringList seen() const { return m_seen; }

private:
    struct Expectation
    {
        QString className;
        Action action;
        QDeadlineTimer deadline;
    };

    void poll();
    void act(QWidget *window, const Action &action);
    void watchUnawaited(QWidget *modal);
    void giveUp(const QString &reason);

    int m_deadlineMs;
    QList<Expectation> m_pending;
    int m_acting = 0; // actions taken from m_pending that have not returned yet
    QStringList m_seen;
    QStringList m_failures;
    bool m_gaveUp = false;
    QPointer<QWidget> m_unawaited;
    QDeadlineTimer m_unawaitedDeadline;
    QTimer m_poller;
    static inline int s_alive = 0;
};

// The window the user deals with next: the active modal window, which holds every other one's
// input, or else a message box shown on its own; null when there is neither.
QWidget *frontWindow();

// Closes every open modal window, the innermost first, and then every message box shown on its
// own, whatever their buttons say; returns the class names of the windows it closed.
QStringList closeModalWindows();

// Reads a message box as the user does and closes it with its one button; returns its text. A
// window that is no message box, or has more than one button, fails the test.
QString readAndCloseMessageBox(QWidget *window);

namespace ControlLookup {

// The control of this class and name in the window; null, with the test failed under the
// control's name, if there is none.
QWidget *find(QWidget *window, const QString &name, const QMetaObject &type,
              const std::source_location &where);

// A hidden parent for the stand-ins of missing controls, deleted with the application.
QWidget *standInParent();

} // namespace ControlLookup

// A control of a window by its object name. A missing control fails the calling test with its
// name; the test then goes on with a hidden stand-in instead of a null pointer, so that it ends
// at its next check rather than crashing the whole test program.
template<typename T>
T *control(QWidget *window, const QString &name,
           const std::source_location &where = std::source_location::current())
{
    static_assert(!std::is_abstract_v<T>, "look a control up by a class that can stand in for it");
    if (QWidget *found = ControlLookup::find(window, name, T::staticMetaObject, where))
        return static_cast<T *>(found);
    auto *standIn = new T(ControlLookup::standInParent());
    standIn->setObjectName(name);
    return standIn;
}

struct TLV_M;
class TLV01;

// Waits, as the user does, until the file selection window has filled its lists with the drive
// or folder it is listing (or said why it cannot); false after the time limit. Where no driver
// exists, a message box that opens meanwhile (a drive or folder that did not answer in time, as on
// a heavily loaded machine) would wait for a click for ever: it is closed at once, and the wait
// fails with a warning that says so.
bool waitForLists(TLV01 &window, int timeoutMs = PatienceMs);

// Shows the file selection window, which lists the folder it was started in once it is on screen,
// and waits until it is drawn and its lists are filled; false if either does not happen.
bool showWithLists(TLV01 &window, int timeoutMs = PatienceMs);

// Waits until the drive list holds each of the names, as a player waits for the Wine prefixes'
// drives to join it. Gives up as soon as the window has heard from every place where prefixes are
// kept and its lists have stood still without them for half a second; only while a place keeps the
// search waiting does it wait out the time limit. A failure warns with the drives missing and
// the drives listed.
bool waitForDrives(TLV01 &window, const QStringList &names, int timeoutMs = PatienceMs);

// What a player who changes one value does: confirms the file chosen in the file selection
// window, sets the war funds in the main menu, saves, and goes back to the file selection.
struct FundsSaved
{
    bool allDone = false;
    QString failures;    // what the driver found wrong, when not all done
    QStringList seen;    // the windows that opened, in order
    QString chapterText; // what the main menu said of the save's chapter
};
FundsSaved confirmAndSaveFunds(QWidget *selectionWindow, qint32 funds);

// Makes an editor window on the store and shows it on screen, as the main menu opens it; a
// window that does not show fails the test.
template<typename Window>
std::unique_ptr<Window> showWindow(TLV_M &module)
{
    auto window = std::make_unique<Window>(module, nullptr);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get(), PatienceMs))
        QTest::qFail(qPrintable(QStringLiteral("%1 was not shown")
                                    .arg(QLatin1String(Window::staticMetaObject.className()))),
                     __FILE__, __LINE__);
    return window;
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
