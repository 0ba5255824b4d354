/*
 * Runs one whole session through the real windows against a save in a temporary directory, then
 * checks the file byte for byte. The expected bytes are built from the original by applying the
 * same four edits the user makes. A ModalDriver answers each modal window as it opens, from the
 * start window through the menu to every editor and the save notice. The same file is then
 * confirmed again to show the funds come from the disk, not from memory. init and cleanup bracket
 * the working-directory change the test makes.
 */
#include "modaldriver.h"
#include "patience.h"
#include "samplesaves.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "shiptypecatalogue.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Fixtures;

// One whole session as the user has it: choose a save, change a value in each editor, save,
// and find exactly those values changed in the file.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editEveryGroupAndSave();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startDirectory;
};

void tst_EndToEnd::init()
{
    failOnEveryWarning();
    m_startDirectory = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_EndToEnd::cleanup()
{
    // The test moves into the temporary directory, so without this later tests would run inside a
    // directory that has been removed.
    QDir::setCurrent(m_startDirectory);
}

void tst_EndToEnd::editEveryGroupAndSave()
{
    using namespace SaveFormat;
    constexpr int chapter = 2; // commanders 0 to 11 are in the roster with the entry value 13
    const QByteArray before = SampleSaves::makeSave(chapter, 5);
    const QString path = m_dir->filePath(QStringLiteral("game.sav"));
    QVERIFY(writeFile(path, before));
    // Slot 20 starts empty (-1), so ticking Check1_20 must write the entry value 13 there.
    QCOMPARE(int32At(before, Commanders.at(20)), -1);

    // The values the user sets, each different from what the file holds.
    const qint32 funds = 654321;
    const qint32 oldShip = int32At(before, StockShips.at(0));
    // Picks the next ship type, wrapping to 0 when the stored one is negative or 99 and above; for
    // example 98 becomes 99 and 99 becomes 0, so the value always differs.
    const qint32 ship = oldShip >= 0 && oldShip < 99 ? oldShip + 1 : 0;
    const qint32 laserLevel = TechLevelRange.highest;
    // These checks keep every edit a real change, so each one must show up in the byte comparison.
    QVERIFY(int32At(before, TechLevels.at(0)) != laserLevel);
    QVERIFY(int32At(before, *fundsOffset(chapter)) != funds);

    QByteArray expected = before;
    putInt32(expected, Commanders.at(20), 13);
    putInt32(expected, *fundsOffset(chapter), funds);
    putInt32(expected, StockShips.at(0), ship);
    putInt32(expected, TechLevels.at(0), laserLevel);

    // TLV01 lists the current directory, so this makes game.sav appear in File1.
    QDir::setCurrent(m_dir->path());
    TLV_M module;
    int endings = 0;
    // Counts attempts to end the program; none are expected.
    module.endProgram = [&endings] { ++endings; };
    TLV01 start(module);
    start.show();
    QVERIFY(QTest::qWaitForWindowExposed(&start, PatienceMs));
    QVERIFY(waitForLists(start));
    QVERIFY(clickListItem(&start, "File1", "game.sav"));

    ModalDriver driver;
    // Each expectation is registered before the click that opens its window, because the modal
    // window blocks until its handler closes it.
    driver.expect("TLV02", [&](QWidget *menu) {
        driver.expect("TLV03", [](QWidget *w) {
            clickIndicator(w, "Check1_20");
            clickButton(w, "Command1");
            clickButton(w, "Command2");
        });
        clickButton(menu, "Command1");

        driver.expect("TLV04", [&](QWidget *w) {
            typeInto(w, "Text1", QString::number(funds));
            clickButton(w, "Command1");
            clickButton(w, "Command2");
        });
        clickButton(menu, "Command2");

        driver.expect("TLV05", [&](QWidget *w) {
            QVERIFY(chooseComboItem(w, "Combo1_0", ShipTypeTextOf(ship)));
            clickButton(w, "Command1");
            // Leaves through the window's close event instead of Command2.
            w->close(); // the title-bar close button
        });
        clickButton(menu, "Command3");

        driver.expect("TLV06", [&](QWidget *w) {
            typeInto(w, "Text1_0", QString::number(laserLevel));
            clickButton(w, "Command1");
            clickButton(w, "Command2");
        });
        clickButton(menu, "Command4");

        driver.expect("TLV08", [](QWidget *w) { clickButton(w, "Command1"); });
        // Command6 saves and raises the TLV08 notice; Command5 then leaves the menu.
        clickButton(menu, "Command6");
        clickButton(menu, "Command5");
    });
    clickButton(&start, "Command1");
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(driver.seen(), QStringList({"TLV02", "TLV03", "TLV04", "TLV05", "TLV06", "TLV08"}));

    const QByteArray after = readFile(path);
    QCOMPARE(after.size(), before.size());
    const QList<qint64> changed = differingOffsets(before, after);
    QVERIFY(!changed.isEmpty());
    // Comparing the changed offsets first makes a failure report where the bytes differ, before
    // the full comparison.
    QCOMPARE(changed, differingOffsets(before, expected));
    QCOMPARE(after, expected);

    // Confirmed again, the file is read afresh and the funds window shows the saved amount.
    module.state.Funds = 1;
    QString fundsText;
    QString fundsBox;
    ModalDriver again;
    again.expect("TLV02", [&](QWidget *menu) {
        again.expect("TLV04", [&](QWidget *w) {
            fundsText = control<QLabel>(w, "Label1")->text();
            fundsBox = control<QLineEdit>(w, "Text1")->text();
            clickButton(w, "Command2");
        });
        clickButton(menu, "Command2");
        clickButton(menu, "Command5");
    });
    clickButton(&start, "Command1");
    QVERIFY2(again.allDone(), qPrintable(again.failures()));
    QCOMPARE(fundsText, QStringLiteral("現在の軍資金は%1です。").arg(funds));
    QCOMPARE(fundsBox, QString::number(funds));
    QCOMPARE(readFile(path), expected);
    // No step of the session may have ended the program.
    QCOMPARE(endings, 0);
}

TALVERO_TEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
