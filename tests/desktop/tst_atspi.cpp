#include "failonwarning.h"
#include "modaldriver.h"
#include "patience.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"
#include "winehome.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

// What a screen reader on Linux reads of the windows: the test asks the accessibility bus (AT-SPI)
// as Orca does, through the registry, while the window runs on the X11 platform. CTest starts a
// virtual X server and a private D-Bus session, whose accessibility bus and registry start on
// demand as they do on a desktop (support/on-accessibility-bus.sh).
class tst_Atspi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void driveListReadsItsNameAndDrive();
    void entriesAreAnnouncedOnlyWhereTheUserIs();

private:
    // A home with a Wine prefix, the current folder, and the file selection window started there.
    bool startInHomeWithPrefix();

    // The file selection window shown there, once the prefix's drive has joined its drives.
    bool showWithPrefixDrive(TLV01 &window);

    std::optional<WineHome::StartPlace> m_startPlace;
    std::unique_ptr<QTemporaryDir> m_home;
    TLV_M m_module;
};

namespace {

// The values AT-SPI gives roles and states (atspi-constants.h).
constexpr uint ComboBoxRole = 11;
constexpr uint DialogRole = 16;
constexpr uint SelectedState = 23;

// The bus and the program answer a call within milliseconds, even under the sanitizers: one not
// answered in this time has been lost, and the wait around it tries again or fails.
constexpr int CallPatienceMs = 10000;

// The Wine prefix in the home folder, named by $WINEPREFIX, whose drive_c the window offers as a
// drive. Its folder is visible, so that the folder list leads into it from the drive started on.
const QString PrefixFolder = QStringLiteral("wineprefix");

const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// An object on the accessibility bus: the connection that serves it and its path.
struct Accessible
{
    QString service;
    QString path;
};

// The answer to a call, waited for with the event loop running, as the window that answers is
// this program's own. The wait asks whether the answer is in rather than using
// QDBus::BlockWithGui: in Qt 6.4 that wait, once in a few dozen runs, missed an answer the bus
// had sent at once and never returned.
QDBusMessage answerTo(const QDBusConnection &bus, const QDBusMessage &message)
{
    const QDBusPendingCall pending = bus.asyncCall(message, CallPatienceMs);
    if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, CallPatienceMs)) {
        return QDBusMessage::createError(
            QDBusError::NoReply,
            QStringLiteral("no answer in %1 ms to %2.%3 of %4 %5")
                .arg(CallPatienceMs)
                .arg(message.interface(), message.member(), message.service(), message.path()));
    }
    return pending.reply();
}

} // namespace

// The accessibility bus as a screen reader reaches it.
class AccessibilityBus : public QObject
{
    Q_OBJECT

public:
    AccessibilityBus()
    {
        const QDBusMessage address
            = answerTo(QDBusConnection::sessionBus(),
                       QDBusMessage::createMethodCall(
                           QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        if (address.type() == QDBusMessage::ReplyMessage)
            m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
                address.arguments().value(0).toString(), QStringLiteral("screen reader")));
    }
    ~AccessibilityBus() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("screen reader"));
    }

    bool isConnected() const { return m_bus && m_bus->isConnected(); }

    // This program as the registry lists it, once its accessibility bridge has joined.
    std::optional<Accessible> thisProgram()
    {
        const auto programs = children({QStringLiteral("org.a11y.atspi.Registry"), RootPath});
        for (const Accessible &program : programs) {
            const QDBusMessage pid = call(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("GetConnectionUnixProcessID"), {program.service});
            if (pid.arguments().value(0).toLongLong() == QCoreApplication::applicationPid())
                return program;
        }
        return std::nullopt;
    }

    // What the registry lists instead, for a failure to name.
    QString programsListed()
    {
        QStringList names;
        for (const Accessible &program :
             children({QStringLiteral("org.a11y.atspi.Registry"), RootPath}))
            names.append(QStringLiteral("%1 (%2)").arg(name(program), program.service));
        return QStringLiteral("this program is not among those the registry lists: [%1]")
            .arg(names.join(QStringLiteral(", ")));
    }

    QList<Accessible> children(const Accessible &object)
    {
        QList<Accessible> found;
        const QDBusMessage reply = ask(object, AccessibleInterface, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return found;
        const auto list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd())
            found << reference(list);
        list.endArray();
        return found;
    }

    std::optional<Accessible> child(const Accessible &object, int index)
    {
        const QDBusMessage reply
            = ask(object, AccessibleInterface, QStringLiteral("GetChildAtIndex"), {index});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return reference(reply.arguments().value(0).value<QDBusArgument>());
    }

    // The first child with the role and the name.
    std::optional<Accessible> childNamed(const Accessible &object, uint role, const QString &name)
    {
        for (const Accessible &child : children(object)) {
            if (this->role(child) == role && this->name(child) == name)
                return child;
        }
        return std::nullopt;
    }

    uint role(const Accessible &object)
    {
        return ask(object, AccessibleInterface, QStringLiteral("GetRole"))
            .arguments()
            .value(0)
            .toUInt();
    }

    QString name(const Accessible &object)
    {
        const QDBusMessage reply
            = call(object.service, object.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("Get"), {AccessibleInterface, QStringLiteral("Name")});
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    // Its whole text, as a screen reader reads the text of an object that has one; a note in
    // brackets when it has none.
    QString text(const Accessible &object)
    {
        const QDBusMessage reply = ask(object, QStringLiteral("org.a11y.atspi.Text"),
                                       QStringLiteral("GetText"), {0, -1});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return QStringLiteral("(no text: %1)").arg(reply.errorMessage());
        return reply.arguments().value(0).toString();
    }

    // Asks for the focus events that a screen reader speaks from, as Orca asks for them.
    bool listenForFocus()
    {
        m_focused.clear();
        return m_bus->connect({}, {}, QStringLiteral("org.a11y.atspi.Event.Focus"),
                              QStringLiteral("Focus"), this, SLOT(hearFocus(QDBusMessage)))
               && call(QStringLiteral("org.a11y.atspi.Registry"),
                       QStringLiteral("/org/a11y/atspi/registry"),
                       QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                       {QStringLiteral("focus:"), QStringList{}, QString()})
                          .type()
                      == QDBusMessage::ReplyMessage;
    }

    // The names of what was said to have the focus since the last call, in order.
    QStringList takeFocused()
    {
        // A call answered after the events were sent brings them in.
        name({QStringLiteral("org.a11y.atspi.Registry"), RootPath});
        QCoreApplication::processEvents();
        QStringList names;
        for (const Accessible &object : std::exchange(m_focused, {}))
            names << name(object);
        return names;
    }

    bool hasState(const Accessible &object, uint state)
    {
        const QDBusMessage reply = ask(object, AccessibleInterface, QStringLiteral("GetState"));
        QList<uint> words;
        reply.arguments().value(0).value<QDBusArgument>() >> words;
        return words.value(state / 32) & (1u << (state % 32));
    }

private:
    static Accessible reference(const QDBusArgument &argument)
    {
        Accessible object;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> object.service >> path;
        argument.endStructure();
        object.path = path.path();
        return object;
    }

    QDBusMessage ask(const Accessible &object, const QString &interface, const QString &method,
                     const QVariantList &arguments = {})
    {
        return call(object.service, object.path, interface, method, arguments);
    }

    QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return answerTo(*m_bus, message);
    }

    std::unique_ptr<QDBusConnection> m_bus;
    QList<Accessible> m_focused;

private slots:
    void hearFocus(const QDBusMessage &event)
    {
        m_focused << Accessible{event.service(), event.path()};
    }
};

namespace {

// What the drive list tells a screen reader without its popup opened: its name, its text, and
// the entries of its popup list marked as selected.
QString readDriveList(AccessibilityBus &bus, const Accessible &driveList,
                      const Accessible &popupList)
{
    QStringList selected;
    for (const Accessible &entry : bus.children(popupList)) {
        if (bus.hasState(entry, SelectedState))
            selected << bus.name(entry);
    }
    return QStringLiteral("name %1, text %2, selected [%3]")
        .arg(bus.name(driveList), bus.text(driveList), selected.join(u'|'));
}

QString readingOf(const QString &drive)
{
    return QStringLiteral("name ドライブ, text %1, selected [%1]").arg(drive);
}

} // namespace

void tst_Atspi::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Needs the X11 platform and an accessibility bus: run through CTest, which starts "
              "both (support/on-accessibility-bus.sh).");
    if (qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != 1)
        QSKIP("Needs QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, which CTest sets.");
}

void tst_Atspi::init()
{
    failOnEveryWarning();
    m_startPlace.emplace();
    m_module = TLV_M{};
    m_module.endProgram = [] { qWarning("the program ended"); };
}

void tst_Atspi::cleanup()
{
    m_startPlace.reset();
    m_home.reset();
}

bool tst_Atspi::startInHomeWithPrefix()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qputenv("WINEPREFIX", QFile::encodeName(m_home->filePath(PrefixFolder)));
    return m_home->isValid() && WineHome::makePrefix(m_home->filePath(PrefixFolder))
           && QDir::setCurrent(m_home->path());
}

bool tst_Atspi::showWithPrefixDrive(TLV01 &window)
{
    auto *drives = control<QComboBox>(&window, QStringLiteral("Drive1"));
    return showWithLists(window)
           && QTest::qWaitFor([drives] { return drives->count() >= 2; }, PatienceMs);
}

// The drive list says its name and the drive it shows, both, with its popup closed: once the
// window has filled its lists, after the program itself went on to the drive of the folder shown,
// with the list's signals blocked, and after the user chose a drive.
void tst_Atspi::driveListReadsItsNameAndDrive()
{
    QVERIFY(startInHomeWithPrefix());
    AccessibilityBus bus;
    QVERIFY2(bus.isConnected(), "The accessibility bus cannot be reached.");
    TLV01 window(m_module);
    QVERIFY(showWithPrefixDrive(window));
    auto *drives = control<QComboBox>(&window, QStringLiteral("Drive1"));
    std::optional<Accessible> program;
    TRY_VERIFY2((program = bus.thisProgram()), bus.programsListed());
    const auto shown = bus.childNamed(*program, DialogRole, window.windowTitle());
    QVERIFY(shown);
    const auto driveList = bus.childNamed(*shown, ComboBoxRole, QStringLiteral("ドライブ"));
    QVERIFY(driveList);
    // Held, as a screen reader holds what it has found, and read anew after each change.
    const auto popupList = bus.child(*driveList, 0);
    QVERIFY(popupList);

    const QString startDrive = drives->currentText();
    QVERIFY(!startDrive.isEmpty());
    TRY_COMPARE(readDriveList(bus, *driveList, *popupList), readingOf(startDrive));

    const QString wineDrive = drives->itemText(drives->count() - 1);
    QVERIFY(wineDrive != startDrive);
    // Down into the prefix's drive_c, from the drive the program started on.
    for (const QString &folder : {PrefixFolder, QStringLiteral("drive_c")}) {
        QVERIFY(doubleClickListItem(&window, "Dir1", folder));
        QVERIFY(waitForLists(window));
    }
    QCOMPARE(drives->currentText(), wineDrive);
    TRY_COMPARE(readDriveList(bus, *driveList, *popupList), readingOf(wineDrive));

    QVERIFY(chooseComboItem(&window, "Drive1", startDrive));
    QVERIFY(waitForLists(window));
    TRY_COMPARE(readDriveList(bus, *driveList, *popupList), readingOf(startDrive));
}

// A screen reader speaks what it is told has the focus. On the drive list, the user who moves to
// another drive hears that drive, not the folder list that fills with its folders meanwhile; on
// the folder list, the user who opens a folder of another drive hears the folder, not the drive
// list that follows it.
void tst_Atspi::entriesAreAnnouncedOnlyWhereTheUserIs()
{
    QVERIFY(startInHomeWithPrefix());
    AccessibilityBus bus;
    QVERIFY2(bus.isConnected(), "The accessibility bus cannot be reached.");
    TLV01 window(m_module);
    QVERIFY(showWithPrefixDrive(window));
    auto *drives = control<QComboBox>(&window, QStringLiteral("Drive1"));
    auto *folders = control<QListWidget>(&window, QStringLiteral("Dir1"));
    TRY_VERIFY2(bus.thisProgram(), bus.programsListed());
    QVERIFY(bus.listenForFocus());
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, PatienceMs));
    // The program sends what the screen reader asked for once it has heard of the request.
    const auto focusHeard = [&bus](QWidget *control) {
        control->clearFocus();
        control->setFocus();
        return bus.takeFocused().contains(control->accessibleName());
    };
    const QString startDrive = drives->currentText();
    const QString wineDrive = drives->itemText(drives->count() - 1);
    QVERIFY(wineDrive != startDrive);

    // Down into the prefix's drive_c, from the drive the program started on.
    TRY_VERIFY(focusHeard(folders));
    for (const QString &folder : {PrefixFolder, QStringLiteral("drive_c")}) {
        QVERIFY(doubleClickListItem(&window, "Dir1", folder));
        QVERIFY(waitForLists(window));
    }
    QCOMPARE(drives->currentText(), wineDrive);
    // The drive list has marked its new drive, without a word.
    TRY_COMPARE(drives->view()->currentIndex().row(), drives->currentIndex());
    const QStringList heard = bus.takeFocused();
    QVERIFY2(!heard.isEmpty() && heard.last() == folders->currentItem()->text()
                 && !heard.contains(wineDrive),
             qPrintable(heard.join(u'|')));

    TRY_VERIFY(focusHeard(drives));
    // The key goes by the screen reader, which may take it for itself, before the window has it.
    QTest::keyClick(drives, Qt::Key_Home);
    TRY_COMPARE(drives->currentIndex(), 0);
    QVERIFY(waitForLists(window));
    QCOMPARE(bus.takeFocused(), QStringList{drives->itemText(0)});
}

TALVERO_TEST_MAIN(tst_Atspi)
#include "tst_atspi.moc"
