#include "modaldriver.h"
#include "patience.h"
#include "samplesaves.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>
#include <optional>

using namespace Fixtures;

namespace {

// What has become of the selected save by the time the user confirms it.
enum class Problem { CutShort, Removed, ReadOnly, HeldOpen };

} // namespace

Q_DECLARE_METATYPE(Problem)

class tst_TLV01 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsOnTheCurrentDirectory();
    void selectingAFileShowsItsPathAndTheQuestion();
    void focusAloneChoosesNoFile();
    void typingALetterFindsTheEntry_data();
    void typingALetterFindsTheEntry();
#ifndef Q_OS_WIN // Windows allows no < or > in names
    void namesAreShownAsTheyAreNeverAsMarkup();
#endif
    void confirmingOpensTheMenuOrTheNotice_data();
    void confirmingOpensTheMenuOrTheNotice();
    void unknownChapterEndsTheProgramSilently_data();
    void unknownChapterEndsTheProgramSilently();
    void fileProblemsAreReportedAndTheWindowStaysUsable_data();
    void fileProblemsAreReportedAndTheWindowStaysUsable();
    void changingDirectoryKeepsTheSelectedPath();
    void unreadableDirectoryKeepsTheLists();
    void shownFolderStaysInView_data();
    void shownFolderStaysInView();
    void quitEndsTheProgramWithoutWriting();
#ifndef Q_OS_WIN // Windows gives every folder's path in full and every name as text
    void startedWhereThePathIsUnknown_data();
    void startedWhereThePathIsUnknown();
#endif

private:
    QString write(const QString &name, const QByteArray &bytes);
    void openWindow();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startDirectory;
    TLV_M m_module;
    int m_endings = 0;
    std::unique_ptr<TLV01> m_window;
};

void tst_TLV01::init()
{
    failOnEveryWarning();
    m_startDirectory = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_module = TLV_M{};
    m_endings = 0;
    m_module.endProgram = [this] { ++m_endings; };
}

void tst_TLV01::cleanup()
{
    m_window.reset();
    QDir::setCurrent(m_startDirectory);
    TRY_VERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
}

QString tst_TLV01::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    if (!writeFile(path, bytes))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

void tst_TLV01::openWindow()
{
    QDir::setCurrent(m_dir->path());
    m_window = showWindow<TLV01>(m_module);
    QVERIFY(waitForLists(*m_window));
}

static QString expectedPath(const QString &directory, const QString &name)
{
    const QString shownName = QDir::separator() == u'\\' ? name.toUpper() : name;
    return QDir::toNativeSeparators(QDir(directory).canonicalPath() + u'/' + shownName);
}

void tst_TLV01::startsOnTheCurrentDirectory()
{
    write(QStringLiteral("b.sav"), "x");
    write(QStringLiteral("A.SAV"), "x");
    write(QStringLiteral("readme.txt"), "x");
    openWindow();
    QWidget *w = m_window.get();

    QCOMPARE(w->windowTitle(), QStringLiteral("Talvero データエディタ"));
    QCOMPARE(w->size(), QSize(322, 382));
    QCOMPARE(control<QLabel>(w, "Label1")->text(),
             QStringLiteral("タルヴェロのデータを指定してください。"));
    const auto *files = control<QListWidget>(w, "File1");
    QCOMPARE(files->count(), 2);
    QCOMPARE(files->item(0)->text(), QStringLiteral("A.SAV"));
    QCOMPARE(files->item(1)->text(), QStringLiteral("b.sav"));
    QCOMPARE(QDir(m_window->currentDirectory()).canonicalPath(),
             QDir(m_dir->path()).canonicalPath());
    QVERIFY(control<QLabel>(w, "Label2")->text().isEmpty());
    QVERIFY(!control<QWidget>(w, "Label3")->isVisible());
    QVERIFY(!control<QWidget>(w, "Command1")->isVisible());
    QCOMPARE(tabOrder(control<QWidget>(w, "Dir1")),
             QStringList({"Dir1", "Drive1", "File1", "Command2"}));
    QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, "Dir1"));
    QVERIFY(!control<QPushButton>(w, "Command1")->isDefault());
    QVERIFY(!control<QPushButton>(w, "Command1")->autoDefault());
}

void tst_TLV01::selectingAFileShowsItsPathAndTheQuestion()
{
    write(QStringLiteral("game1.sav"), "x");
    write(QStringLiteral("game2.sav"), "x");
    openWindow();
    QWidget *w = m_window.get();
    QVERIFY(clickListItem(w, "File1", "game1.sav"));
    QCOMPARE(control<QLabel>(w, "Label2")->text(), expectedPath(m_dir->path(), "game1.sav"));
    QVERIFY(control<QWidget>(w, "Label3")->isVisible());
    QVERIFY(control<QWidget>(w, "Command1")->isVisible());
    QCOMPARE(tabOrder(control<QWidget>(w, "Dir1")),
             QStringList({"Dir1", "Drive1", "File1", "Command2", "Command1"}));
    // The keyboard selects as the mouse does.
    control<QListWidget>(w, "File1")->setFocus();
    QTest::keyClick(control<QListWidget>(w, "File1"), Qt::Key_Down);
    QCOMPARE(control<QLabel>(w, "Label2")->text(), expectedPath(m_dir->path(), "game2.sav"));
}

void tst_TLV01::focusAloneChoosesNoFile()
{
    write(QStringLiteral("game1.sav"), "x");
    write(QStringLiteral("game2.sav"), "x");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("inner")));
    write(QStringLiteral("inner/deep1.sav"), "x");
    write(QStringLiteral("inner/deep2.sav"), "x");
    openWindow();
    QWidget *w = m_window.get();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w, PatienceMs));
    auto *files = control<QListWidget>(w, "File1");
    auto *path = control<QLabel>(w, "Label2");

    // Tab from the folder list to the drive list, and on into the file list.
    const auto tabIntoTheFiles = [&] {
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, "Dir1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), files);
    };
    tabIntoTheFiles();
    QVERIFY(path->text().isEmpty());
    QVERIFY(!control<QWidget>(w, "Label3")->isVisible());
    QVERIFY(!control<QWidget>(w, "Command1")->isVisible());
    QVERIFY(files->selectedItems().isEmpty());
    // The first arrow key chooses the first file.
    QTest::keyClick(files, Qt::Key_Down);
    QCOMPARE(path->text(), expectedPath(m_dir->path(), "game1.sav"));
    QVERIFY(control<QWidget>(w, "Label3")->isVisible());
    QVERIFY(control<QWidget>(w, "Command1")->isVisible());

    // In another folder the focus again chooses nothing: the path stays the last one chosen.
    const auto inner = control<QListWidget>(w, "Dir1")->findItems("inner", Qt::MatchEndsWith);
    QCOMPARE(inner.size(), 1);
    QVERIFY(doubleClickListItem(w, "Dir1", inner.first()->text()));
    QVERIFY(waitForLists(*m_window));
    QCOMPARE(files->count(), 2);
    tabIntoTheFiles();
    QCOMPARE(path->text(), expectedPath(m_dir->path(), "game1.sav"));
    QVERIFY(files->selectedItems().isEmpty());
    // End chooses the last file.
    QTest::keyClick(files, Qt::Key_End);
    QCOMPARE(path->text(), expectedPath(m_dir->path() + "/inner", "deep2.sav"));
}

void tst_TLV01::typingALetterFindsTheEntry_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("found");
    QTest::newRow("folder list") << "Dir1"
                                 << "upper_deck";
    QTest::newRow("file list") << "File1"
                               << "upper_deck.sav";
}

// A letter typed in a list moves to the first entry that begins with it, as in any list: the
// folders are indented on screen, not with blanks in their names, and a screen reader reads each
// entry as its name.
void tst_TLV01::typingALetterFindsTheEntry()
{
    QFETCH(QString, list);
    QFETCH(QString, found);
    for (const char *folder : {"alpha", "upper_deck"})
        QVERIFY(QDir(m_dir->path()).mkdir(QLatin1String(folder)));
    write(QStringLiteral("alpha.sav"), "x");
    write(QStringLiteral("upper_deck.sav"), "x");
    openWindow();
    QWidget *w = m_window.get();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w, PatienceMs));
    auto *entries = control<QListWidget>(w, list);
    entries->setFocus();

    QTest::keyClick(entries, Qt::Key_U);
    QVERIFY(entries->currentItem());
    QCOMPARE(entries->currentItem()->text(), found);
    if (list == "File1")
        QCOMPARE(control<QLabel>(w, "Label2")->text(),
                 expectedPath(m_dir->path(), "upper_deck.sav"));

    QAccessible::setActive(true);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(entries);
    QVERIFY(face);
    QStringList read;
    for (int i = 0; i < face->childCount(); ++i)
        read << face->child(i)->text(QAccessible::Name);
    QVERIFY2(read.contains(found), qPrintable(read.join(u'|')));
    for (const QString &name : std::as_const(read))
        QVERIFY2(!name.isEmpty() && !name.front().isSpace(), qPrintable(read.join(u'|')));
}

#ifndef Q_OS_WIN
// Whether a label draws its text as it is, not as markup.
static bool drawnAsPlainText(const QLabel *label)
{
    return label->textFormat() == Qt::PlainText
           || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

void tst_TLV01::namesAreShownAsTheyAreNeverAsMarkup()
{
    // A save cut short is refused with a message that names it; so is a folder that is gone.
    const QString name = QStringLiteral("<b>bold<i>x.sav");
    const QString folder = QStringLiteral("<i>gone<b>");
    write(name, SampleSaves::makeSave(0).left(100));
    QVERIFY(QDir(m_dir->path()).mkdir(folder));
    openWindow();
    QWidget *w = m_window.get();
    QVERIFY(clickListItem(w, "File1", name));
    auto *path = control<QLabel>(w, "Label2");
    QCOMPARE(path->text(), expectedPath(m_dir->path(), name));
    QVERIFY(drawnAsPlainText(path));

    // Every label of a message that shows the name shows it as it is.
    const auto readMessage = [](QWidget *modal, const QString &wanted, QStringList *shown) {
        const auto labels = modal->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            if (label->isVisible() && label->text().contains(wanted))
                shown->append(drawnAsPlainText(label) ? QStringLiteral("plain: ") + label->text()
                                                      : QStringLiteral("markup: ") + label->text());
        }
        readAndCloseMessageBox(modal);
    };
    ModalDriver driver;
    QStringList fileMessage;
    driver.expect("QMessageBox", [&](QWidget *modal) { readMessage(modal, name, &fileMessage); });
    clickButton(w, "Command1");
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(fileMessage.size(), 1);
    QVERIFY2(fileMessage.first().startsWith(QStringLiteral("plain: ")),
             qPrintable(fileMessage.first()));

    QStringList folderMessage;
    driver.expect("QMessageBox",
                  [&](QWidget *modal) { readMessage(modal, folder, &folderMessage); });
    const auto entries = control<QListWidget>(w, "Dir1")->findItems(folder, Qt::MatchEndsWith);
    QCOMPARE(entries.size(), 1);
    QVERIFY(QDir(m_dir->path()).rmdir(folder));
    QVERIFY(doubleClickListItem(w, "Dir1", entries.first()->text()));
    QVERIFY(waitForLists(*m_window));
    QVERIFY2(driver.allDoneInTime(), qPrintable(driver.failures()));
    QCOMPARE(folderMessage.size(), 1);
    QVERIFY2(folderMessage.first().startsWith(QStringLiteral("plain: ")),
             qPrintable(folderMessage.first()));
}
#endif

void tst_TLV01::confirmingOpensTheMenuOrTheNotice_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");

    QTest::newRow("chapter 0") << SampleSaves::makeSave(0) << "TLV02"
                               << "第一章　星図なき航海・・・";
    QTest::newRow("chapter 1") << SampleSaves::makeSave(1) << "TLV02"
                               << "第二章　凍てつく港湾";
    QTest::newRow("chapter 2") << SampleSaves::makeSave(2) << "TLV02"
                               << "第三章　SILVER MERIDIAN";
    QTest::newRow("chapter 3") << SampleSaves::makeSave(3) << "TLV02"
                               << "第四章　蒼氷航路";
    QTest::newRow("chapter 4") << SampleSaves::makeSave(4) << "TLV02"
                               << "第五章　潮騒の彼方";
    QTest::newRow("chapter 5") << SampleSaves::makeSave(5) << "TLV02"
                               << "最終章　約束の岸辺へ・・・";
    QByteArray lowerCase = SampleSaves::makeSave(0);
    lowerCase.replace(SaveFormat::SignatureOffset, SaveFormat::SignatureLength, "turn_total");
    QTest::newRow("signature in lower case") << lowerCase << "TLV07"
                                             << "";
    QTest::newRow("empty file") << QByteArray() << "TLV07"
                                << "";
}

void tst_TLV01::confirmingOpensTheMenuOrTheNotice()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, window);
    QFETCH(QString, title);
    const QString path = write(QStringLiteral("game.sav"), bytes);
    openWindow();
    QWidget *w = m_window.get();
    QVERIFY(clickListItem(w, "File1", "game.sav"));
    const QString shownPath = control<QLabel>(w, "Label2")->text();

    // Twice: back from the window, the same path is confirmed again and read afresh.
    for (int round = 0; round < 2; ++round) {
        m_module.state.Funds = -12345;
        ModalDriver driver;
        QString shownTitle;
        QString notice;
        driver.expect(window, [&](QWidget *modal) {
            (window == "TLV02" ? shownTitle : notice) = control<QLabel>(modal, "Label1")->text();
            clickButton(modal, window == "TLV02" ? "Command5" : "Command1");
        });
        clickButton(w, "Command1");
        QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
        QCOMPARE(m_module.state.SaveFilePath, shownPath);
        if (window == "TLV02") {
            QCOMPARE(shownTitle, title);
            QCOMPARE(m_module.state.Funds,
                     int32At(bytes, *SaveFormat::fundsOffset(m_module.state.Chapter)));
        } else {
            QCOMPARE(notice, QStringLiteral("選んだファイルはタルヴェロのファイルじゃないよ。"));
        }
        QCOMPARE(control<QLabel>(w, "Label2")->text(), shownPath);
        QVERIFY(control<QWidget>(w, "Command1")->isVisible());
    }
    QCOMPARE(m_endings, 0);
    QCOMPARE(readFile(path), bytes);
}

void tst_TLV01::unknownChapterEndsTheProgramSilently_data()
{
    QTest::addColumn<int>("chapter");
    QTest::newRow("chapter 6") << 6;
    QTest::newRow("chapter -1") << -1;
}

void tst_TLV01::unknownChapterEndsTheProgramSilently()
{
    QFETCH(int, chapter);
    QByteArray bytes = SampleSaves::makeSave(0);
    putInt16(bytes, SaveFormat::ChapterOffset, qint16(chapter));
    const QString path = write(QStringLiteral("future.sav"), bytes);
    openWindow();
    QVERIFY(clickListItem(m_window.get(), "File1", "future.sav"));

    ModalDriver driver(300);
    driver.expect("TLV02", [](QWidget *modal) { modal->close(); });
    clickButton(m_window.get(), "Command1");
    QCOMPARE(m_endings, 1);
    QVERIFY(driver.seen().isEmpty()); // the menu never showed
    QCOMPARE(readFile(path), bytes);
}

void tst_TLV01::fileProblemsAreReportedAndTheWindowStaysUsable_data()
{
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("expectedText");
    QTest::newRow("cut short") << Problem::CutShort << "QMessageBox"
                               << "短すぎます";
    QTest::newRow("removed after selection") << Problem::Removed << "TLV07"
                                             << "じゃないよ";
    QTest::newRow("read-only") << Problem::ReadOnly << "QMessageBox" << readOnlyReason();
#ifdef Q_OS_WIN
    QTest::newRow("held open by another program") << Problem::HeldOpen << "QMessageBox"
                                                  << "ほかのプログラムが使用しています";
#endif
}

void tst_TLV01::fileProblemsAreReportedAndTheWindowStaysUsable()
{
    QFETCH(Problem, problem);
    QFETCH(QString, window);
    QFETCH(QString, expectedText);
    const QByteArray bytes = problem == Problem::CutShort
                                 ? SampleSaves::makeSave(0).left(SaveFormat::EndOfLastField - 1)
                                 : SampleSaves::makeSave(0);
    const QString path = write(QStringLiteral("game.sav"), bytes);
    openWindow();
    QWidget *w = m_window.get();
    QVERIFY(clickListItem(w, "File1", "game.sav"));
    switch (problem) {
    case Problem::CutShort:
        break;
    case Problem::Removed:
        QVERIFY(QFile::remove(path));
        break;
    case Problem::ReadOnly:
        QVERIFY(makeReadOnly(path));
        QVERIFY(letEveryoneIn(m_dir->path()));
        break;
    case Problem::HeldOpen:
        break;
    }
    std::optional<HeldWithoutSharingWrites> held;
    if (problem == Problem::HeldOpen)
        QVERIFY(held.emplace(path).isHeld());
    m_module.state.Funds = 4321;

    ModalDriver driver;
    QString text;
    if (window == "QMessageBox") {
        driver.expectMessageBox(&text);
    } else {
        driver.expect(window, [&](QWidget *modal) {
            text = control<QLabel>(modal, "Label1")->text();
            clickButton(modal, "Command1");
        });
    }
    {
        std::optional<PermissionsApply> asUser;
        if (problem == Problem::ReadOnly)
            asUser.emplace();
        clickButton(w, "Command1");
    }
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QVERIFY2(text.contains(expectedText), qPrintable(text));
    QCOMPARE(driver.seen(), QStringList{window});
    QCOMPARE(m_module.state.Funds, 4321); // nothing was loaded
    QVERIFY(control<QWidget>(w, "Command1")->isVisible());
    held.reset();
    if (problem != Problem::Removed)
        QCOMPARE(readFile(path), bytes);
}

void tst_TLV01::changingDirectoryKeepsTheSelectedPath()
{
    write(QStringLiteral("top.sav"), "x");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("第二章")));
    write(QStringLiteral("第二章/inner.sav"), "x");
    openWindow();
    QWidget *w = m_window.get();
    QVERIFY(clickListItem(w, "File1", "top.sav"));
    const QString selected = control<QLabel>(w, "Label2")->text();

    auto *dirs = control<QListWidget>(w, "Dir1");
    const auto matches = dirs->findItems(QStringLiteral("第二章"), Qt::MatchEndsWith);
    QCOMPARE(matches.size(), 1);
    QVERIFY(doubleClickListItem(w, "Dir1", matches.first()->text()));
    QVERIFY(waitForLists(*m_window));
    QCOMPARE(QFileInfo(m_window->currentDirectory()).fileName(), QStringLiteral("第二章"));
    auto *files = control<QListWidget>(w, "File1");
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), QStringLiteral("inner.sav"));
    QCOMPARE(control<QLabel>(w, "Label2")->text(), selected);

    // The chain above leads back up.
    const QString parentName = QFileInfo(QDir(m_dir->path()).canonicalPath()).fileName();
    const auto parents = dirs->findItems(parentName, Qt::MatchEndsWith);
    QVERIFY(!parents.isEmpty());
    QVERIFY(doubleClickListItem(w, "Dir1", parents.first()->text()));
    QVERIFY(waitForLists(*m_window));
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), QStringLiteral("top.sav"));
    QVERIFY(clickListItem(w, "File1", "top.sav"));
    QCOMPARE(control<QLabel>(w, "Label2")->text(), selected);
}

void tst_TLV01::shownFolderStaysInView_data()
{
    QTest::addColumn<bool>("startedInIt");
    QTest::addColumn<bool>("listedWhileHidden");
    QTest::newRow("started in it") << true << false;
    QTest::newRow("opened from the list") << false << false;
    // The window is hidden while the menu is open; a listing may come back meanwhile.
    QTest::newRow("listed while the window was hidden") << false << true;
}

// A chain of folders too deep and too wide for the folder list: once the list has scrolled to the
// folder whose saves are shown, the scroll bar that the long names bring must not cover its row.
void tst_TLV01::shownFolderStaysInView()
{
    QFETCH(bool, startedInIt);
    QFETCH(bool, listedWhileHidden);
    QString deepest = m_dir->path();
    for (int level = 1; level <= 5; ++level)
        deepest += QStringLiteral("/第%1章の艦隊の記録をしまっておくとても長い名前のフォルダー")
                       .arg(level);
    QVERIFY(QDir().mkpath(deepest));
    QVERIFY(writeFile(deepest + QStringLiteral("/deep.sav"), "x"));

    const QString parent = QFileInfo(deepest).path();
    QDir::setCurrent(startedInIt ? deepest : parent);
    m_window = showWindow<TLV01>(m_module);
    QVERIFY(waitForLists(*m_window));
    QWidget *w = m_window.get();
    auto *folders = control<QListWidget>(w, "Dir1");
    if (!startedInIt) {
        const auto matches = folders->findItems(QFileInfo(deepest).fileName(), Qt::MatchEndsWith);
        QCOMPARE(matches.size(), 1);
        QVERIFY(doubleClickListItem(w, "Dir1", matches.first()->text()));
        if (listedWhileHidden)
            w->hide(); // before the answer can come: it comes through the event loop
        QVERIFY(waitForLists(*m_window));
        if (listedWhileHidden) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
    }
    QCOMPARE(QFileInfo(m_window->currentDirectory()).fileName(), QFileInfo(deepest).fileName());

    // The scroll bars show once the list has laid out the new rows, after it has scrolled.
    TRY_VERIFY(folders->horizontalScrollBar()->isVisible()
               && folders->verticalScrollBar()->isVisible());
    QVERIFY(folders->currentItem());
    // Wider than the view, the row must be in it from top to bottom.
    const QRect row = folders->visualItemRect(folders->currentItem());
    const QRect view = folders->viewport()->rect();
    QVERIFY2(row.top() >= view.top() && row.bottom() <= view.bottom(),
             qPrintable(QStringLiteral("row %1 in a view of %2")
                            .arg(QDebug::toString(row), QDebug::toString(view))));
}

void tst_TLV01::unreadableDirectoryKeepsTheLists()
{
    write(QStringLiteral("top.sav"), "x");
    const QString locked = m_dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(locked));
    openWindow();
    QWidget *w = m_window.get();
    QVERIFY(QDir().rmdir(locked)); // gone before the user opens it

    ModalDriver driver;
    QString text;
    driver.expectMessageBox(&text);
    const auto entries = control<QListWidget>(w, "Dir1")->findItems("locked", Qt::MatchEndsWith);
    QCOMPARE(entries.size(), 1);
    QVERIFY(doubleClickListItem(w, "Dir1", entries.first()->text()));
    QVERIFY(waitForLists(*m_window));
    QVERIFY2(driver.allDoneInTime(), qPrintable(driver.failures()));
    QVERIFY2(text.contains(QStringLiteral("locked")), qPrintable(text));
    QVERIFY(!text.contains(u'\n'));
    QCOMPARE(QDir(m_window->currentDirectory()).canonicalPath(),
             QDir(m_dir->path()).canonicalPath());
    QCOMPARE(control<QListWidget>(w, "File1")->count(), 1);
}

void tst_TLV01::quitEndsTheProgramWithoutWriting()
{
    const QByteArray bytes = SampleSaves::makeSave(1);
    const QString path = write(QStringLiteral("game.sav"), bytes);
    openWindow();
    QVERIFY(clickListItem(m_window.get(), "File1", "game.sav"));
    clickButton(m_window.get(), "Command2");
    QCOMPARE(m_endings, 1);
    m_window->close();
    QCOMPARE(m_endings, 2);
    QCOMPARE(readFile(path), bytes);
}

TALVERO_TEST_MAIN(tst_TLV01)
#include "tst_tlv01.moc"

#ifndef Q_OS_WIN
void tst_TLV01::startedWhereThePathIsUnknown_data()
{
    QTest::addColumn<bool>("tooLong");
    QTest::newRow("a path longer than the system allows") << true;
    QTest::newRow("a name that is not valid UTF-8") << false;
}

// The lists start at home and say why, and the path shown names the file listed, which is the
// file opened; the saves of the unknown directory are never shown under another path.
void tst_TLV01::startedWhereThePathIsUnknown()
{
    QFETCH(bool, tooLong);
    m_dir->setAutoRemove(false);
    const QString root = m_dir->path();
    const auto removal = qScopeGuard([root] { removeTree(root); });
    const QString home = m_dir->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    QByteArray atHome = SampleSaves::makeSave(0);
    putInt32(atHome, *SaveFormat::fundsOffset(0), 4242);
    QVERIFY(writeFile(home + QStringLiteral("/home.sav"), atHome));
    const QByteArray homeBefore = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    const auto restoreHome = qScopeGuard([homeBefore] { qputenv("HOME", homeBefore); });
    QVERIFY(tooLong ? enterDirectoryPastPathLimit(root) : enterDirectoryWithInvalidName(root));
    QVERIFY(makeRawEntry(QStringLiteral("."), "here.sav", false));

    ModalDriver driver;
    QString why;
    driver.expectMessageBox(&why);
    m_window = showWindow<TLV01>(m_module);
    QVERIFY(waitForLists(*m_window));
    QVERIFY2(driver.allDoneInTime(), qPrintable(driver.failures()));
    QVERIFY2(why.contains(QStringLiteral("ホームフォルダーから表示します")), qPrintable(why));
    QVERIFY(!why.contains(u'\n'));

    QWidget *w = m_window.get();
    QCOMPARE(m_window->currentDirectory(), home);
    QCOMPARE(control<QListWidget>(w, "File1")->count(), 1);
    QVERIFY(clickListItem(w, "File1", "home.sav"));
    QCOMPARE(control<QLabel>(w, "Label2")->text(), expectedPath(home, "home.sav"));
    driver.expect("TLV02", [](QWidget *modal) { clickButton(modal, "Command5"); });
    clickButton(w, "Command1");
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    QCOMPARE(m_module.state.Funds, 4242); // read from the file listed
}
#endif
