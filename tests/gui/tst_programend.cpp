#include "modaldriver.h"
#include "samplesaves.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Fixtures;

namespace {

enum class Ending { UnknownChapter, QuitButton, CloseButton };

} // namespace

Q_DECLARE_METATYPE(Ending)

// The program's real way of ending, as the user meets it with the main event loop running.
class tst_ProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void endsWhenTheWindowEnds_data();
    void endsWhenTheWindowEnds();
};

void tst_ProgramEnd::init()
{
    failOnEveryWarning();
}

void tst_ProgramEnd::endsWhenTheWindowEnds_data()
{
    QTest::addColumn<Ending>("how");
    QTest::newRow("a save of an unknown chapter") << Ending::UnknownChapter;
    QTest::newRow("終わる") << Ending::QuitButton;
    QTest::newRow("the close button") << Ending::CloseButton;
}

void tst_ProgramEnd::endsWhenTheWindowEnds()
{
    QFETCH(Ending, how);
    QTemporaryDir dir;
    QByteArray bytes = SampleSaves::makeSave(1);
    putInt16(bytes, SaveFormat::ChapterOffset, 6); // a chapter the editor does not know
    const QString path = dir.filePath(QStringLiteral("future.sav"));
    QVERIFY(writeFile(path, bytes));
    const QString start = QDir::currentPath();
    QDir::setCurrent(dir.path());

    TLV_M module; // with the program's own endProgram
    TLV01 window(module);
    QVERIFY(showWithLists(window));
    ModalDriver driver(1000);
    driver.expect("TLV02", [](QWidget *menu) { menu->close(); });
    bool stillRunning = false;
    QTimer::singleShot(0, &window, [&] {
        switch (how) {
        case Ending::UnknownChapter:
            QVERIFY(clickListItem(&window, "File1", "future.sav"));
            clickButton(&window, "Command1");
            break;
        case Ending::QuitButton:
            clickButton(&window, "Command2");
            break;
        case Ending::CloseButton:
            window.close();
            break;
        }
        stillRunning = true;
    });
    // A watchdog: if the program failed to end, the loop ends here with another code.
    QTimer::singleShot(5000, &window, [] { QCoreApplication::exit(99); });
    const int code = QCoreApplication::exec();
    QDir::setCurrent(start);

    QCOMPARE(code, 0);
    QVERIFY(stillRunning);
    QVERIFY(driver.seen().isEmpty()); // the main menu never showed
    QCOMPARE(readFile(path), bytes);
}

TALVERO_TEST_MAIN(tst_ProgramEnd)
#include "tst_programend.moc"
