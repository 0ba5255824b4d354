// The running program names the desktop entry that installs it: on Wayland its application id is
// the desktop file's name, on X11 its WM_CLASS class (Qt's application name) is the entry's
// StartupWMClass, in ASCII. check_window_class.sh reads the class from a real X server.
#include "applicationidentity.h"
#include "testmain.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class tst_ApplicationIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void waylandApplicationIdIsTheDesktopFileName();
    void windowClassIsTheStartupWMClassInAscii();

private:
    QString entryValue(const QString &key) const;
    QStringList m_entry;
};

void tst_ApplicationIdentity::initTestCase()
{
    QFile entry(QStringLiteral(DESKTOP_ENTRY));
    QVERIFY2(entry.open(QIODevice::ReadOnly | QIODevice::Text), DESKTOP_ENTRY);
    m_entry = QString::fromUtf8(entry.readAll()).split(u'\n');
    setApplicationIdentity();
}

QString tst_ApplicationIdentity::entryValue(const QString &key) const
{
    for (const QString &line : m_entry) {
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

void tst_ApplicationIdentity::waylandApplicationIdIsTheDesktopFileName()
{
    QCOMPARE(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"),
             QFileInfo(QStringLiteral(DESKTOP_ENTRY)).fileName());
}

void tst_ApplicationIdentity::windowClassIsTheStartupWMClassInAscii()
{
    const QString windowClass = QCoreApplication::applicationName();
    QCOMPARE(windowClass, entryValue(QStringLiteral("StartupWMClass")));
    for (const QChar c : windowClass)
        QVERIFY2(c.unicode() > 0x20 && c.unicode() < 0x7F, qPrintable(windowClass));
}

TALVERO_TEST_MAIN(tst_ApplicationIdentity)
#include "tst_applicationidentity.moc"
