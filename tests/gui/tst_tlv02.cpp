/*
 * Tests the main menu window TLV02 against a save written into a fresh temporary directory for
 * each test. writeSave stores the bytes and points the module's SaveFilePath at them. runMenu then
 * registers a handler for the "TLV02" window with a ModalDriver, builds and execs the menu, and
 * runs the test's own checks inside that handler. Windows the menu opens, such as an editor or the
 * TLV08 notice, are answered by handlers that the test registers inside `inMenu` before the click
 * that opens them. After exec returns, runMenu checks that every expected window was handled.
 */
#include "modaldriver.h"
#include "samplesaves.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "testmain.h"
#include "tlv02.h"
#include "tlv_m.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Fixtures;

// The main menu on its own: loading, the editor buttons, saving and its notice.
class tst_TLV02 : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void loadsTheSaveAndShowsItsChapter();
    void editorButtonsOpenTheirWindows_data();
    void editorButtonsOpenTheirWindows();
    void saveShowsTheNoticeAndKeepsUnchangedBytes();
    void saveWritesTheEditedValues();

private:
    QString writeSave(const QByteArray &bytes);
    // Runs the menu with the save loaded; `inMenu` acts on it, then "戻る" closes it.
    void runMenu(const std::function<void(QWidget *menu, ModalDriver &driver)> &inMenu);

    std::unique_ptr<QTemporaryDir> m_dir;
    TLV_M m_module;
};

void tst_TLV02::init()
{
    failOnEveryWarning();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Assigning a fresh TLV_M clears the chapter, funds and path left by the previous test.
    m_module = TLV_M{};
    // Any code path that would end the program fails the test instead.
    m_module.endProgram = [] { QFAIL("the program must not end"); };
}

QString tst_TLV02::writeSave(const QByteArray &bytes)
{
    const QString path = m_dir->filePath(QStringLiteral("game.sav"));
    // A failed write only warns here; the test goes on and fails later on what it reads.
    if (!writeFile(path, bytes))
        qWarning("cannot write %s", qPrintable(path));
    m_module.state.SaveFilePath = path;
    return path;
}

void tst_TLV02::runMenu(const std::function<void(QWidget *, ModalDriver &)> &inMenu)
{
    ModalDriver driver;
    // The handler must be registered before exec, because exec blocks until the menu is closed and
    // Command5 is what closes it.
    driver.expect("TLV02", [&](QWidget *menu) {
        inMenu(menu, driver);
        clickButton(menu, "Command5");
    });
    TLV02 menu(m_module, nullptr);
    menu.exec();
    // failures() supplies the message when some expected window never appeared or was not handled.
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
}

void tst_TLV02::loadsTheSaveAndShowsItsChapter()
{
    QByteArray bytes = SampleSaves::makeSave(3);
    // A funds value that no sample carries, written at chapter 3's own offset, shows that loading
    // read the field rather than keeping a default.
    putInt32(bytes, *SaveFormat::fundsOffset(3), 86420);
    writeSave(bytes);
    runMenu([&](QWidget *menu, ModalDriver &) {
        QCOMPARE(menu->windowTitle(), QStringLiteral("Talvero 変更項目選択"));
        QCOMPARE(menu->size(), QSize(354, 355));
        // Chapter 3 shows the fourth chapter's title, so chapters count from zero in this label.
        QCOMPARE(control<QLabel>(menu, "Label1")->text(), QStringLiteral("第四章　蒼氷航路"));
        QCOMPARE(control<QLabel>(menu, "Label1")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QCOMPARE(
            tabOrder(control<QWidget>(menu, "Command1")),
            QStringList({"Command1", "Command2", "Command3", "Command4", "Command5", "Command6"}));
        // No button is a default button, so pressing Enter alone presses none of them.
        for (const char *name :
             {"Command1", "Command2", "Command3", "Command4", "Command5", "Command6"})
            QVERIFY(!control<QPushButton>(menu, name)->isDefault());
    });
    // These checks run after exec returns, so the loaded values stay in the module once the menu
    // is closed.
    QCOMPARE(m_module.state.Chapter, qint16(3));
    QCOMPARE(m_module.state.Funds, 86420);
}

void tst_TLV02::editorButtonsOpenTheirWindows_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    QTest::newRow("commanders") << "Command1"
                                << "TLV03";
    QTest::newRow("funds") << "Command2"
                           << "TLV04";
    QTest::newRow("stock ships") << "Command3"
                                 << "TLV05";
    QTest::newRow("technology") << "Command4"
                                << "TLV06";
}

void tst_TLV02::editorButtonsOpenTheirWindows()
{
    QFETCH(QString, button);
    QFETCH(QString, window);
    writeSave(SampleSaves::makeSave(1));
    runMenu([&](QWidget *menu, ModalDriver &driver) {
        // The click opens a modal editor that blocks, so its handler, which clicks the editor's
        // Command2 to leave, must be registered first.
        driver.expect(window, [](QWidget *editor) { clickButton(editor, "Command2"); });
        clickButton(menu, button);
        // seen() lists the windows in the order they appeared; its last entry shows that this
        // button opened this editor and no other.
        QCOMPARE(driver.seen().last(), window);
    });
}

void tst_TLV02::saveShowsTheNoticeAndKeepsUnchangedBytes()
{
    const QByteArray bytes = SampleSaves::makeSave(0);
    const QString path = writeSave(bytes);
    QStringList notice;
    runMenu([&](QWidget *menu, ModalDriver &driver) {
        driver.expect("TLV08", [&](QWidget *tlv08) {
            QCOMPARE(tlv08->windowTitle(), QStringLiteral("セーブ完了"));
            notice << control<QLabel>(tlv08, "Label1_0")->text()
                   << control<QLabel>(tlv08, "Label1_1")->text();
            clickButton(tlv08, "Command1");
        });
        clickButton(menu, "Command6");
        // A second save writes the same bytes again.
        driver.expect("TLV08", [](QWidget *tlv08) { tlv08->close(); });
        // The second notice is dismissed by closing its window rather than clicking its button, so
        // both ways of leaving the notice let the menu carry on.
        clickButton(menu, "Command6");
    });
    QCOMPARE(notice, QStringList({"セーブ完了しました。", "今後の戦いに幸多き事願います。"}));
    // After two saves of an unedited chapter 0 save, the file is byte-for-byte what was written.
    QCOMPARE(readFile(path), bytes);
}

void tst_TLV02::saveWritesTheEditedValues()
{
    const QByteArray bytes = SampleSaves::makeSave(1);
    const QString path = writeSave(bytes);
    runMenu([&](QWidget *menu, ModalDriver &driver) {
        // The edits go straight into the module state instead of through an editor window.
        m_module.state.Funds = 123;
        m_module.state.StockShips[0] = 42;
        driver.expect("TLV08", [](QWidget *tlv08) { clickButton(tlv08, "Command1"); });
        clickButton(menu, "Command6");
    });
    const QByteArray after = readFile(path);
    QCOMPARE(int32At(after, *SaveFormat::fundsOffset(1)), 123);
    QCOMPARE(int32At(after, SaveFormat::StockShips.at(0)), 42);
    // Two 32-bit fields changed, at four bytes each, so at most 2 × 4 = 8 bytes may differ.
    QVERIFY(differingOffsets(bytes, after).size() <= 8);
}

TALVERO_TEST_MAIN(tst_TLV02)
#include "tst_tlv02.moc"
