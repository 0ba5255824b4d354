#pragma once

#include "modaldriver.h"
#include "patience.h"
#include "tlv_m.h"

#include <QTest>

#include <memory>
#include <source_location>

// The two ways to leave an editor without storing.
enum class Leaving { BackButton, CloseButton };
Q_DECLARE_METATYPE(Leaving)

// What every editor test starts from: a fresh store whose program must not end, and the editor
// window on it, shown as the main menu shows it. Call reset() in init(), then set up the store;
// call close() in cleanup().
template<typename Window>
class EditorFixture
{
public:
    TLV_M module;

    void reset()
    {
        failOnEveryWarning();
        m_window.reset();
        module = TLV_M{};
        module.endProgram = [] { QFAIL("the program must not end"); };
    }

    // Opens the window afresh on the store, as each click in the main menu does. Keys go to the
    // focus widget of the active window, which the window system may make active only after
    // showing it (Wine does): wait until it is active, not only on the screen.
    Window *open()
    {
        m_window = showWindow<Window>(module);
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get(), PatienceMs))
            QTest::qFail("the editor window did not become active", __FILE__, __LINE__);
        return m_window.get();
    }

    void close() { m_window.reset(); }

    // A column "leaving" with a row for each way out of the window.
    static void addLeavingRows()
    {
        QTest::addColumn<Leaving>("leaving");
        QTest::newRow("戻る") << Leaving::BackButton;
        QTest::newRow("title-bar close") << Leaving::CloseButton;
    }

    // Leaves the open window that way; true when it has gone from the screen.
    bool leave(Leaving how)
    {
        if (how == Leaving::CloseButton && !m_window->close())
            return false;
        if (how == Leaving::BackButton)
            clickButton(m_window.get(), QStringLiteral("Command2"));
        return !m_window->isVisible();
    }

    Window *window() const { return m_window.get(); }

    // A control of the open window; a missing one fails the test with its name.
    template<typename T>
    T *control(const QString &name,
               const std::source_location &where = std::source_location::current()) const
    {
        return ::control<T>(m_window.get(), name, where);
    }

private:
    std::unique_ptr<Window> m_window;
};
