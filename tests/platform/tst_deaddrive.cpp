#include "modaldriver.h"
#include "patience.h"
#include "savefixtures.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"
#include "watchdog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Fixtures;

// A drive letter that leads to a folder that does not answer, as a network drive whose server is
// gone: the file selection window appears beside it, and when the drive is chosen the window keeps
// its lists, takes input at once and says that the drive does not answer; another drive chosen
// meanwhile is listed at once; chosen again once the folder answers, the drive is listed.
//
// The drive comes from outside: TALVERO_DEAD_DRIVE names it ("X:"), and creating the file that
// TALVERO_DEAD_DRIVE_RELEASE names makes it answer. Under Wine, support/dead-drive.sh maps a
// drive to a folder whose listing a Linux filesystem holds; without one, the test skips.
class tst_DeadDrive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void choosingTheDeadDriveKeepsTheWindowAnswering();

private:
    QString m_root;        // "X:/"
    QString m_releaseFile; // created, it makes the drive answer
};

void tst_DeadDrive::initTestCase()
{
    const QString drive = qEnvironmentVariable("TALVERO_DEAD_DRIVE");
    m_releaseFile = qEnvironmentVariable("TALVERO_DEAD_DRIVE_RELEASE");
    if (drive.isEmpty() || m_releaseFile.isEmpty())
        QSKIP("no drive that does not answer was given: scripts/windows gives one under Wine");
    m_root = drive.left(2).toUpper() + u'/';
    QVERIFY2(!QFileInfo::exists(m_releaseFile), qPrintable(m_releaseFile));
}

void tst_DeadDrive::choosingTheDeadDriveKeepsTheWindowAnswering()
{
    failOnEveryWarning();
    QTemporaryDir start;
    QVERIFY(writeFile(start.filePath("a.sav"), "x"));
    QVERIFY(writeFile(start.filePath("b.sav"), "x"));
    const QString startDirectory = QDir::currentPath();
    QDir::setCurrent(start.path());
    const auto restore = qScopeGuard([&] { QDir::setCurrent(startDirectory); });
    const Watchdog watchdog([file = m_releaseFile] { writeFile(file, "released by the watchdog"); },
                            std::chrono::minutes(1));

    // The window appears, and its lists fill, with the drive listed beside the others.
    TLV_M module;
    module.endProgram = [] {};
    QElapsedTimer shown;
    shown.start();
    TLV01 window(module);
    QVERIFY(showWithLists(window));
    qInfo("the window was drawn and its lists filled in %lld ms", shown.elapsed());
    auto *drives = control<QComboBox>(&window, "Drive1");
    const int deadDrive = drives->findData(m_root);
    QVERIFY2(deadDrive >= 0, qPrintable(m_root));
    const QString shownDirectory = window.currentDirectory();
    QCOMPARE(QDir::cleanPath(shownDirectory), QDir::cleanPath(start.path()));
    const QString shownDrive = drives->currentText();
    auto *files = control<QListWidget>(&window, "File1");
    QCOMPARE(files->count(), 2);

    // Chosen, the drive is asked; the lists stay, and the window takes a click at once.
    QVERIFY(chooseComboItem(&window, "Drive1", drives->itemText(deadDrive)));
    QVERIFY(window.isListing());
    QCOMPARE(window.currentDirectory(), shownDirectory);
    QVERIFY(clickListItem(&window, "File1", "b.sav"));
    const QString chosen = control<QLabel>(&window, "Label2")->text();
    QVERIFY2(chosen.compare(QDir::toNativeSeparators(start.filePath("b.sav")), Qt::CaseInsensitive)
                 == 0,
             qPrintable(chosen));
    QVERIFY2(!watchdog.fired(), "the window waited on the drive");
    QVERIFY(window.isListing());

    // After the deadline the window says that the drive does not answer, and shows what it did.
    QString message;
    {
        ModalDriver driver;
        driver.expectMessageBox(&message);
        QVERIFY(waitForLists(window));
        QVERIFY2(QTest::qWaitFor([&] { return driver.allDone(); }, PatienceMs),
                 qPrintable(driver.failures()));
    }
    QVERIFY2(
        message.contains(
            QStringLiteral("ドライブ %1 が応答しません").arg(QDir::toNativeSeparators(m_root))),
        qPrintable(message));
    QCOMPARE(drives->currentText(), shownDrive);
    QCOMPARE(window.currentDirectory(), shownDirectory);
    QCOMPARE(files->count(), 2);

    // While the drive hangs, another drive chosen is listed at once, and nothing says that it does
    // not answer. Under Wine, which reads the directories of a process one at a time, it is read in
    // a process of its own.
    QVERIFY2(!watchdog.fired(), "the window waited on the drive");
    QString otherRoot;
    for (int index = 0; index < drives->count() && otherRoot.isEmpty(); ++index) {
        const QString root = drives->itemData(index).toString();
        if (root != m_root && index != drives->currentIndex())
            otherRoot = root;
    }
    QVERIFY2(!otherRoot.isEmpty(), "no other drive");
    QVERIFY(chooseComboItem(&window, "Drive1", drives->itemText(drives->findData(otherRoot))));
    QVERIFY(window.isListing());
    // A message box that opens is read, and the hung drive let answer, so that it goes.
    QStringList messages;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(frontWindow());
        if (box && (messages.isEmpty() || messages.last() != box->text())) {
            messages << box->text();
            QVERIFY(writeFile(m_releaseFile, "released by the test"));
        }
    });
    watch.start(20);
    QVERIFY(QTest::qWaitFor([&] { return !window.isListing(); }, PatienceMs));
    watch.stop();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QStringLiteral(" | "))));
    QVERIFY(!QFileInfo::exists(m_releaseFile)); // listed while the drive still hangs
    QCOMPARE(drives->currentData().toString(), otherRoot);
    QCOMPARE(window.currentDirectory(), otherRoot);
    QVERIFY(writeFile(m_releaseFile, "released by the test"));

    // Once the folder answers, choosing the drive again lists it.
    QVERIFY(chooseComboItem(&window, "Drive1", drives->itemText(deadDrive)));
    QVERIFY(waitForLists(window));
    QCOMPARE(window.currentDirectory(), m_root);
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), QStringLiteral("remote.sav"));
}

TALVERO_TEST_MAIN(tst_DeadDrive)
#include "tst_deaddrive.moc"
