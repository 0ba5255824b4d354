#include "desktopscenes.h"
#include "modaldriver.h"
#include "patience.h"
#include "testmain.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// No screen reader runs here: the updates the controls send are taken and dropped.
void ignoreUpdate(QAccessibleEvent *) {}

// The role a screen reader announces for a control the user works with; NoRole for the others.
QAccessible::Role expectedRole(QWidget *control)
{
    if (qobject_cast<QPushButton *>(control))
        return QAccessible::Button;
    if (qobject_cast<QCheckBox *>(control))
        return QAccessible::CheckBox;
    if (qobject_cast<QRadioButton *>(control))
        return QAccessible::RadioButton;
    if (qobject_cast<QComboBox *>(control))
        return QAccessible::ComboBox;
    // The text field of a drop-down list is part of the list, which speaks for it.
    if (qobject_cast<QLineEdit *>(control) && !qobject_cast<QComboBox *>(control->parentWidget()))
        return QAccessible::EditableText;
    if (qobject_cast<QAbstractItemView *>(control))
        return QAccessible::List;
    return QAccessible::NoRole;
}

// The controls of the window the user works with, visible now.
QList<QWidget *> interactiveControls(QWidget *window)
{
    QList<QWidget *> controls;
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->window() == window && child->isVisibleTo(window)
            && expectedRole(child) != QAccessible::NoRole)
            controls << child;
    }
    return controls;
}

QStringList sceneOfEachWindow()
{
    return {QStringLiteral("TLV01 Japanese path"),
            QStringLiteral("TLV02 chapter 2"),
            QStringLiteral("TLV03 every commander"),
            QStringLiteral("TLV04 funds highest"),
            QStringLiteral("TLV05 widest ship type"),
            QStringLiteral("TLV06"),
            QStringLiteral("TLV07"),
            QStringLiteral("TLV08")};
}

} // namespace

// What a screen reader and a keyboard user get from every window: each control announces what
// it is and what it is for, and the keyboard reaches every control.
// The order of Tab itself is checked with each window.
class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void initTestCase();
    void controlsAreNamedAndAnnounced_data();
    void controlsAreNamedAndAnnounced();
    void tabReachesEveryControl_data();
    void tabReachesEveryControl();
    void dropDownListIsNamedAndTellsItsEntry();
};

void tst_Accessibility::init()
{
    failOnEveryWarning();
}

void tst_Accessibility::initTestCase()
{
    QAccessible::installUpdateHandler(ignoreUpdate);
    QAccessible::setActive(true);
    QWidget probe;
    QVERIFY(QAccessible::queryAccessibleInterface(&probe));
}

static void addWindowRows()
{
    QTest::addColumn<QString>("scene");
    for (const QString &scene : sceneOfEachWindow())
        QTest::newRow(qPrintable(scene.section(u' ', 0, 0))) << scene;
}

void tst_Accessibility::controlsAreNamedAndAnnounced_data()
{
    addWindowRows();
}

void tst_Accessibility::controlsAreNamedAndAnnounced()
{
    QFETCH(QString, scene);
    const auto opened = openScene(scene);
    QVERIFY(opened);
    const auto controls = interactiveControls(opened->window.get());
    QVERIFY(!controls.isEmpty());

    QStringList problems;
    for (QWidget *control : controls) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
        if (!face || !face->isValid()) {
            problems << control->objectName() + QStringLiteral(": no accessible object");
            continue;
        }
        if (face->role() != expectedRole(control))
            problems << QStringLiteral("%1: role %2, not %3")
                            .arg(control->objectName())
                            .arg(face->role())
                            .arg(expectedRole(control));
        const QString name = face->text(QAccessible::Name);
        const auto labels = face->relations(QAccessible::Label);
        bool labelled = false;
        for (const auto &[label, relation] : labels)
            labelled = labelled || !label->text(QAccessible::Name).isEmpty();
        if (name.trimmed().isEmpty() && !labelled)
            problems << control->objectName() + QStringLiteral(": neither a name nor a label");
        // A name given to a control is what a screen reader says, not the control's content.
        if (!control->accessibleName().isEmpty() && name != control->accessibleName())
            problems << QStringLiteral("%1: named \"%2\", not \"%3\"")
                            .arg(control->objectName(), name, control->accessibleName());
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void tst_Accessibility::tabReachesEveryControl_data()
{
    addWindowRows();
}

void tst_Accessibility::tabReachesEveryControl()
{
    QFETCH(QString, scene);
    const auto opened = openScene(scene);
    QVERIFY(opened);
    QWidget *window = opened->window.get();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window, PatienceMs));
    QVERIFY(QApplication::focusWidget());

    const auto controls = interactiveControls(window);
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        return QApplication::focusWidget();
    };
    QSet<QWidget *> reached{QApplication::focusWidget()};
    bool optionsWalked = false;
    for (int step = 0; step <= controls.size(); ++step) {
        reached.insert(press(Qt::Key_Tab));
        // Tab stops only at the selected option button of a group; the arrow keys reach the
        // others.
        if (qobject_cast<QRadioButton *>(QApplication::focusWidget()) && !optionsWalked) {
            optionsWalked = true;
            for (int arrow = 0; arrow < controls.size(); ++arrow)
                reached.insert(press(Qt::Key_Down));
            for (int arrow = 0; arrow < controls.size(); ++arrow)
                reached.insert(press(Qt::Key_Up));
        }
    }
    QStringList unreached;
    for (QWidget *control : controls) {
        if (!reached.contains(control))
            unreached << control->objectName();
    }
    QVERIFY2(unreached.isEmpty(), qPrintable(unreached.join(u", ")));
    // Tab stays among the window's own controls.
    for (QWidget *focused : std::as_const(reached))
        QCOMPARE(focused->window(), window);
}

// The drive list is read as "ドライブ" with its drive as the value, and opens as Qt's own does.
void tst_Accessibility::dropDownListIsNamedAndTellsItsEntry()
{
    const auto opened = openScene(QStringLiteral("TLV01 Japanese path"));
    QVERIFY(opened);
    auto *drives = control<QComboBox>(opened->window.get(), QStringLiteral("Drive1"));
    TRY_VERIFY(!drives->currentText().isEmpty());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(drives);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::ComboBox);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("ドライブ"));
    QCOMPARE(face->text(QAccessible::Value), drives->currentText());
    QCOMPARE(face->childCount(), 1);
    QCOMPARE(face->child(0)->object(), drives->view());
    QCOMPARE(face->indexOfChild(face->child(0)), 0);

    QAccessibleActionInterface *actions = face->actionInterface();
    QVERIFY(actions);
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    TRY_VERIFY(drives->view()->isVisible());
    actions->doAction(QAccessibleActionInterface::pressAction());
    TRY_VERIFY(!drives->view()->isVisible());

    // Disabled, as while the program waits on a medium, it opens for no screen reader either.
    drives->setEnabled(false);
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QCoreApplication::processEvents();
    QVERIFY(!drives->view()->isVisible());
}

TALVERO_TEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
