#include "editorfixture.h"
#include "shiptypecatalogue.h"
#include "testmain.h"
#include "tlv05.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using Ships = std::array<qint32, StockShipSlotCount>;

namespace {

constexpr int Rows = 15;

QString comboName(int row)
{
    return QStringLiteral("Combo1_%1").arg(row);
}

QString optionName(int page)
{
    return QStringLiteral("Option1_%1").arg(page);
}

// Every slot names a ship type, a different one on each page, except four slots of page 0
// that hold codes naming none.
Ships sampleShips()
{
    Ships ships;
    for (int i = 0; i < StockShipSlotCount; ++i)
        ships[i] = (i * 7) % 100;
    ships[2] = 100;
    ships[5] = 150;
    ships[7] = -1;
    ships[11] = -2;
    return ships;
}

} // namespace

// The stock-ship window, driven through its page buttons, drop-down rows and buttons.
class tst_TLV05 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensOnTheFirstPage();
    void everyRowListsTheCatalogue();
    void pageButtonShowsItsPage_data();
    void pageButtonShowsItsPage();
    void unknownCodesShowAndStoreAsEmpty_data();
    void unknownCodesShowAndStoreAsEmpty();
    void applyWritesOnlyThePageShown();
    void chosenEntryIsStoredAndShownAgain();
    void typedTextThatIsNoEntry_data();
    void typedTextThatIsNoEntry();
    void unappliedRowIsLost_data();
    void unappliedRowIsLost();
    void anotherPageDropsTheUnappliedRows();
    void clickingTheSelectedPageKeepsTheRows();
    void focusOrder();
    void arrowKeysSelectThePageTheyReach();

private:
    QComboBox *combo(int row) const { return m_editor.control<QComboBox>(comboName(row)); }
    QRadioButton *option(int page) const
    {
        return m_editor.control<QRadioButton>(optionName(page));
    }
    QStringList rowTexts() const;
    QStringList shipNumbers() const;
    QStringList storedTexts(int page) const;
    int checkedPage() const;
    void typeIntoRow(int row, const QString &text);
    void changeTwoRows();

    EditorFixture<TLV05> m_editor;
};

void tst_TLV05::init()
{
    m_editor.reset();
    m_editor.module.state.StockShips = sampleShips();
    m_editor.module.ShipPage = 7; // loading starts on page 0 whatever was left here
}

void tst_TLV05::cleanup()
{
    m_editor.close();
}

QStringList tst_TLV05::rowTexts() const
{
    QStringList texts;
    for (int r = 0; r < Rows; ++r)
        texts << combo(r)->currentText();
    return texts;
}

QStringList tst_TLV05::shipNumbers() const
{
    QStringList numbers;
    for (int r = 0; r < Rows; ++r)
        numbers << m_editor.control<QLabel>(QStringLiteral("Label1_%1").arg(r))->text();
    return numbers;
}

// What the rows of a page show for the slots as they are stored.
QStringList tst_TLV05::storedTexts(int page) const
{
    QStringList texts;
    for (int r = 0; r < Rows; ++r)
        texts << ShipTypeTextOf(m_editor.module.state.StockShips[page * Rows + r]);
    return texts;
}

int tst_TLV05::checkedPage() const
{
    int checked = -1;
    for (int k = 0; k < 10; ++k) {
        if (option(k)->isChecked()) {
            if (checked != -1)
                return -2; // more than one
            checked = k;
        }
    }
    return checked;
}

void tst_TLV05::typeIntoRow(int row, const QString &text)
{
    QComboBox *box = combo(row);
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    typeText(box, text);
}

// Changes the first two rows without applying them: a typed text in row 0, a keyboard choice in
// row 1.
void tst_TLV05::changeTwoRows()
{
    typeIntoRow(0, QStringLiteral("ナシュカⅡ型 "));
    combo(1)->setFocus();
    QTest::keyClick(combo(1), Qt::Key_Down);
    QCOMPARE(combo(1)->currentText(), ShipTypeTextOf(sampleShips()[1] + 1));
}

static QStringList numbersFrom(int first)
{
    QStringList numbers;
    for (int n = first; n < first + Rows; ++n)
        numbers << QString::number(n);
    return numbers;
}

void tst_TLV05::opensOnTheFirstPage()
{
    QWidget *w = m_editor.open();
    QCOMPARE(w->windowTitle(), QStringLiteral("ストック艦船変更"));
    QCOMPARE(w->size(), QSize(409, 379)); // 6135 × 5685 twips
    QCOMPARE(m_editor.control<QGroupBox>("Frame1")->title(), QStringLiteral("艦船の選択"));
    QCOMPARE(option(0)->text(), QStringLiteral("1隻目～15隻目"));
    QCOMPARE(option(6)->text(), QStringLiteral("91隻目～105隻目"));
    QCOMPARE(option(9)->text(), QStringLiteral("136隻目～150隻目"));
    QCOMPARE(m_editor.control<QPushButton>("Command1")->text(), QStringLiteral("設定変更ＯＫ"));
    QCOMPARE(m_editor.control<QPushButton>("Command2")->text(), QStringLiteral("戻る"));

    QCOMPARE(checkedPage(), 0);
    QCOMPARE(QApplication::focusWidget(), option(0));
    QCOMPARE(m_editor.module.ShipPage, qint16(0));
    QCOMPARE(shipNumbers(), numbersFrom(1));
    QCOMPARE(rowTexts(), storedTexts(0));
    QCOMPARE(rowTexts().at(0), QStringLiteral("ホトラ級駆逐艦Ⅰ型")); // slot 0 holds code 0
    for (int r = 0; r < Rows; ++r) {
        auto *number = m_editor.control<QLabel>(QStringLiteral("Label1_%1").arg(r));
        QCOMPARE(number->buddy(), combo(r));
        QCOMPARE(m_editor.control<QLabel>(QStringLiteral("Label2_%1").arg(r))->text(),
                 QStringLiteral("："));
    }
    QCOMPARE(m_editor.module.state.StockShips, sampleShips()); // opening stores nothing
}

void tst_TLV05::everyRowListsTheCatalogue()
{
    m_editor.open();
    const QStringList &catalogue = ShipTypeCatalogue();
    QCOMPARE(catalogue.size(), 101);
    for (int r = 0; r < Rows; ++r) {
        QStringList items;
        for (int i = 0; i < combo(r)->count(); ++i)
            items << combo(r)->itemText(i);
        QCOMPARE(items, catalogue);
    }
}

void tst_TLV05::pageButtonShowsItsPage_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("46隻目～60隻目") << 3;
    QTest::newRow("136隻目～150隻目") << 9;
}

void tst_TLV05::pageButtonShowsItsPage()
{
    QFETCH(int, page);
    m_editor.open();
    QTest::mouseClick(option(page), Qt::LeftButton);
    QCOMPARE(checkedPage(), page);
    QCOMPARE(m_editor.module.ShipPage, qint16(page));
    QCOMPARE(shipNumbers(), numbersFrom(page * Rows + 1));
    QCOMPARE(rowTexts(), storedTexts(page));
    QVERIFY(rowTexts() != storedTexts(0));

    QTest::mouseClick(option(0), Qt::LeftButton);
    QCOMPARE(shipNumbers(), numbersFrom(1));
    QCOMPARE(rowTexts(), storedTexts(0));
}

void tst_TLV05::unknownCodesShowAndStoreAsEmpty_data()
{
    QTest::addColumn<int>("slot");
    QTest::newRow("100") << 2;
    QTest::newRow("150") << 5;
    QTest::newRow("-1") << 7;
    QTest::newRow("-2") << 11;
}

void tst_TLV05::unknownCodesShowAndStoreAsEmpty()
{
    QFETCH(int, slot);
    QWidget *w = m_editor.open();
    QCOMPARE(combo(slot)->currentText(), QStringLiteral("未選択"));
    clickButton(w, "Command1");

    Ships expected = sampleShips();
    for (int unknown : {2, 5, 7, 11})
        expected[unknown] = -1;
    QCOMPARE(m_editor.module.state.StockShips, expected);
    QCOMPARE(m_editor.module.state.StockShips[slot], -1);
    QVERIFY(w->isVisible());
}

void tst_TLV05::applyWritesOnlyThePageShown()
{
    m_editor.module.state.StockShips[50] = 100; // page 3 holds a code naming no ship type
    const Ships before = m_editor.module.state.StockShips;
    QWidget *w = m_editor.open();
    QTest::mouseClick(option(3), Qt::LeftButton);
    typeIntoRow(4, QStringLiteral("ナシュカリオンⅣ型"));
    clickButton(w, "Command1");

    Ships expected = before;
    expected[49] = 99;
    expected[50] = -1;
    QCOMPARE(m_editor.module.state.StockShips, expected);
    for (int i = 0; i < StockShipSlotCount; ++i) {
        if (i < 45 || i > 59)
            QCOMPARE(m_editor.module.state.StockShips[i], before[i]);
    }
    // Applying again writes the same values.
    clickButton(w, "Command1");
    QCOMPARE(m_editor.module.state.StockShips, expected);
}

void tst_TLV05::chosenEntryIsStoredAndShownAgain()
{
    QWidget *w = m_editor.open();
    const QString chosen = QStringLiteral("ドゥモワーヌ級巡洋艦Ⅱ型");
    QVERIFY(chooseComboItem(w, comboName(3), chosen));
    QCOMPARE(combo(3)->currentText(), chosen);
    QCOMPARE(m_editor.module.state.StockShips[3],
             sampleShips()[3]); // nothing stored before applying
    clickButton(w, "Command1");
    QCOMPARE(m_editor.module.state.StockShips[3], 49);

    // Applied and closed, then opened afresh: the row shows the applied type.
    clickButton(w, "Command2");
    QVERIFY(!w->isVisible());
    m_editor.open();
    QCOMPARE(combo(3)->currentText(), chosen);
    QCOMPARE(m_editor.module.state.StockShips[3], 49);
}

// The window looks a row's text up as it stands: it neither trims, nor changes the width of, nor
// completes what was typed.
void tst_TLV05::typedTextThatIsNoEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint32>("stored");
    QTest::newRow("entry as typed") << "ナシュカⅠ型" << 92;
    QTest::newRow("entry with a trailing space") << "ナシュカⅠ型 " << -1;
    QTest::newRow("ASCII G for the full-width Ｇ") << "ナヴェルG級駆逐艦Ⅰ型" << -1;
    QTest::newRow("part of an entry") << "ナシュカ" << -1;
    QTest::newRow("free text") << "戦艦" << -1;
    QTest::newRow("empty row") << "" << -1;
}

void tst_TLV05::typedTextThatIsNoEntry()
{
    QFETCH(QString, typed);
    QFETCH(qint32, stored);
    QWidget *w = m_editor.open();
    typeIntoRow(6, typed);
    // The focus leaves the row before the button is pressed, as a mouse click takes it.
    clickButton(w, "Command1");
    QCOMPARE(m_editor.module.state.StockShips[6], stored);
    QCOMPARE(combo(6)->currentText(), typed); // the row is not redrawn
    Ships expected = sampleShips();
    for (int unknown : {2, 5, 7, 11})
        expected[unknown] = -1;
    expected[6] = stored;
    QCOMPARE(m_editor.module.state.StockShips, expected);

    // Shown again, the row shows what is stored.
    QTest::mouseClick(option(1), Qt::LeftButton);
    QTest::mouseClick(option(0), Qt::LeftButton);
    QCOMPARE(combo(6)->currentText(), ShipTypeTextOf(stored));
}

void tst_TLV05::unappliedRowIsLost_data()
{
    EditorFixture<TLV05>::addLeavingRows();
}

void tst_TLV05::unappliedRowIsLost()
{
    QFETCH(Leaving, leaving);
    const Ships before = m_editor.module.state.StockShips;
    m_editor.open();
    changeTwoRows();
    QVERIFY(m_editor.leave(leaving));
    QCOMPARE(m_editor.module.state.StockShips, before);
    m_editor.open();
    QCOMPARE(rowTexts(), storedTexts(0));
}

void tst_TLV05::anotherPageDropsTheUnappliedRows()
{
    // Row 0 of page 1 holds the same type as row 0 of page 0, so that showing page 1 does not
    // even change the row's list position.
    m_editor.module.state.StockShips[15] = m_editor.module.state.StockShips[0];
    const Ships before = m_editor.module.state.StockShips;
    QWidget *w = m_editor.open();
    const QStringList original = rowTexts();
    changeTwoRows();
    QTest::mouseClick(option(1), Qt::LeftButton);
    QCOMPARE(rowTexts(), storedTexts(1));
    QTest::mouseClick(option(0), Qt::LeftButton);
    QVERIFY(w->isVisible());
    QCOMPARE(rowTexts(), original);
    QCOMPARE(m_editor.module.state.StockShips, before);
}

void tst_TLV05::clickingTheSelectedPageKeepsTheRows()
{
    QWidget *w = m_editor.open();
    QTest::mouseClick(option(4), Qt::LeftButton);
    typeIntoRow(1, QStringLiteral("ホトラ級駆逐艦Ⅲ型"));
    QTest::mouseClick(option(4), Qt::LeftButton);
    QCOMPARE(checkedPage(), 4);
    QCOMPARE(combo(1)->currentText(), QStringLiteral("ホトラ級駆逐艦Ⅲ型"));
    clickButton(w, "Command1");
    QCOMPARE(m_editor.module.state.StockShips[61], 2);
}

void tst_TLV05::focusOrder()
{
    m_editor.open();
    QCOMPARE(QApplication::focusWidget(), option(0));

    // From the selected page button, Tab goes on to the first row, then down the rows and to
    // the buttons; the page stays as it is.
    QStringList expected{optionName(0)};
    for (int r = 0; r < Rows; ++r)
        expected << comboName(r);
    expected << "Command1"
             << "Command2" << optionName(0);
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int step = 1; step < expected.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
    QCOMPARE(checkedPage(), 0);

    // With another page selected, Tab from "戻る" comes back to that page's button and keeps the
    // typed row; Shift+Tab from the first row does the same.
    QTest::mouseClick(option(5), Qt::LeftButton);
    typeIntoRow(0, QStringLiteral("ナシュカⅢ型"));
    m_editor.control<QWidget>("Command2")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), option(5));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), combo(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), option(5));
    QCOMPARE(checkedPage(), 5);
    QCOMPARE(m_editor.module.ShipPage, qint16(5));
    QCOMPARE(combo(0)->currentText(), QStringLiteral("ナシュカⅢ型"));
}

void tst_TLV05::arrowKeysSelectThePageTheyReach()
{
    m_editor.open();
    QTest::keyClick(option(0), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), option(1));
    QCOMPARE(checkedPage(), 1);
    QCOMPARE(m_editor.module.ShipPage, qint16(1));
    QCOMPARE(shipNumbers(), numbersFrom(16));
    QCOMPARE(rowTexts(), storedTexts(1));

    for (int k = 1; k < 9; ++k)
        QTest::keyClick(option(k), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), option(9));
    QCOMPARE(checkedPage(), 9);
    QCOMPARE(shipNumbers(), numbersFrom(136));
    QCOMPARE(rowTexts(), storedTexts(9));

    QTest::keyClick(option(9), Qt::Key_Up);
    QCOMPARE(checkedPage(), 8);
    QCOMPARE(shipNumbers(), numbersFrom(121));
}

TALVERO_TEST_MAIN(tst_TLV05)
#include "tst_tlv05.moc"
