/*
 * Tests the war-funds window TLV04 through an EditorFixture, with state.Funds set to 5000 before
 * each test. Each test opens the window, types into "Text1" and presses Command1 or a key. It then
 * checks state.Funds, the text box and the funds sentence in "Label1". Storing reads the typed
 * text as a number limited to FundsRange and rewrites the box with the number it read, but it
 * ignores text of seven or more characters. Leaving the window discards the typed text, and
 * neither Return and Enter in the box nor Escape does anything.
 */
#include "editorfixture.h"
#include "saveformat.h"
#include "testmain.h"
#include "tlv04.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The war-funds window, driven through its text box and buttons.
class tst_TLV04 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowShowsTheFunds();
    void storeReadsTheTypedAmount_data();
    void storeReadsTheTypedAmount();
    void storeWithoutEditing_data();
    void storeWithoutEditing();
    void closingDiscardsTheTypedAmount_data();
    void closingDiscardsTheTypedAmount();
    void enterStoresOnlyFromTheButton();
    void escapeDoesNotClose();

private:
    QLineEdit *textBox() const { return m_editor.control<QLineEdit>("Text1"); }
    QString fundsText() const { return m_editor.control<QLabel>("Label1")->text(); }

    EditorFixture<TLV04> m_editor;
};

void tst_TLV04::init()
{
    m_editor.reset();
    // 5000 is the baseline, so a row that expects 5000 means nothing was stored.
    m_editor.module.state.Funds = 5000;
}

void tst_TLV04::cleanup()
{
    m_editor.close();
}

void tst_TLV04::windowShowsTheFunds()
{
    QWidget *w = m_editor.open();
    QCOMPARE(w->windowTitle(), QStringLiteral("軍資金変更"));
    QCOMPARE(w->size(), QSize(266, 203)); // 3990 × 3045 twips
    QCOMPARE(fundsText(), QStringLiteral("現在の軍資金は5000です。"));
    QCOMPARE(textBox()->text(), QStringLiteral("5000"));
    QCOMPARE(m_editor.control<QLabel>("Label2")->text(),
             QStringLiteral("変更数を入力して下さい。"));
    // Label2's buddy is the text box, so a mnemonic on the label moves the focus to the box.
    QCOMPARE(m_editor.control<QLabel>("Label2")->buddy(), textBox());
    QVERIFY(!textBox()->accessibleName().isEmpty());
    QCOMPARE(m_editor.control<QLabel>("Label3")->text(),
             QStringLiteral("最高は%1です。").arg(SaveFormat::FundsRange.highest));
    QCOMPARE(m_editor.control<QPushButton>("Command1")->text(), QStringLiteral("設定変更"));
    QCOMPARE(m_editor.control<QPushButton>("Command2")->text(), QStringLiteral("戻る"));
    QCOMPARE(QApplication::focusWidget(), textBox());
    // The box comes first in the focus chain, then the store button, then "戻る".
    QCOMPARE(tabOrder(textBox()), QStringList({"Text1", "Command1", "Command2"}));
}

// How the typed text becomes a number is the number reader's own table; here, what only this
// window does: the range it reads in, the text it ignores, and the funds it shows afterwards.
void tst_TLV04::storeReadsTheTypedAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint32>("stored"); // 5000 is left as it was
    QTest::addColumn<QString>("shown"); // in the text box afterwards

    using SaveFormat::FundsRange;
    const QString highest = QString::number(FundsRange.highest);
    QTest::newRow("the highest amount") << highest << FundsRange.highest << highest;
    // "1e10" is read as a number above the highest amount and is limited to it.
    QTest::newRow("above the highest is limited") << "1e10" << FundsRange.highest << highest;
    // A negative amount is limited to FundsRange.lowest, and the box then shows "0".
    QTest::newRow("below zero is limited") << "-500" << FundsRange.lowest << "0";
    QTest::newRow("emptied box") << "" << 0 << "0";
    // Leading zeros vanish because the box is rewritten with the number read, not with the text
    // typed.
    QTest::newRow("box shows the amount read") << "007" << 7 << "7";

    // Seven characters or more are taken for a mistake: nothing is stored, the text stays.
    const QString tooLong = QString::number(FundsRange.highest + 1);
    QTest::newRow("seven digits are ignored") << tooLong << 5000 << tooLong;
    // The blanks make "1 2 3 4" seven characters long, so it is ignored like a seven-digit number.
    QTest::newRow("blanks count as characters") << "1 2 3 4" << 5000 << "1 2 3 4";
    QTest::newRow("six full-width characters")
        << SaveFormat::fullWidthDigits(FundsRange.highest) << FundsRange.highest << highest;
    QTest::newRow("seven full-width characters are ignored")
        << "１２３４５６７" << 5000 << "１２３４５６７";
    // One character outside the basic plane takes two UTF-16 units; it still counts once.
    const QString sixInSevenUnits = QStringLiteral("12345") + QString::fromUcs4(U"\U0001F600", 1);
    // The length rule counts characters, not UTF-16 units. The digits before the extra character
    // are read as 12345.
    QTest::newRow("six characters in seven UTF-16 units") << sixInSevenUnits << 12345 << "12345";
}

void tst_TLV04::storeReadsTheTypedAmount()
{
    QFETCH(QString, typed);
    QFETCH(qint32, stored);
    QFETCH(QString, shown);
    QWidget *w = m_editor.open();
    typeInto(w, "Text1", typed);
    // The box holds exactly what was typed until Command1 is pressed.
    QCOMPARE(textBox()->text(), typed);
    clickButton(w, "Command1");

    QCOMPARE(m_editor.module.state.Funds, stored);
    // Storing keeps the window open.
    QVERIFY(w->isVisible());
    QCOMPARE(textBox()->text(), shown);
    QCOMPARE(fundsText(), QStringLiteral("現在の軍資金は%1です。").arg(stored));
}

void tst_TLV04::storeWithoutEditing_data()
{
    QTest::addColumn<qint32>("funds");
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("within range") << 5000 << 5000 << "5000";
    // The pre-filled text is seven characters long, so it is ignored: 1000000 stays as it was
    // rather than being limited.
    QTest::newRow("1000000 is seven characters") << 1000000 << 1000000 << "1000000";
    // "-5" is only two characters long, so it is read and limited to 0.
    QTest::newRow("-5 becomes 0") << -5 << 0 << "0";
    // With its sign, "-123456" is seven characters long, so it too is left as it was.
    QTest::newRow("-123456 is seven characters") << -123456 << -123456 << "-123456";
}

void tst_TLV04::storeWithoutEditing()
{
    QFETCH(qint32, funds);
    QFETCH(qint32, stored);
    QFETCH(QString, shown);
    m_editor.module.state.Funds = funds;
    QWidget *w = m_editor.open();
    QCOMPARE(textBox()->text(), QString::number(funds));
    QCOMPARE(fundsText(), QStringLiteral("現在の軍資金は%1です。").arg(QString::number(funds)));
    clickButton(w, "Command1");
    QCOMPARE(m_editor.module.state.Funds, stored);
    QCOMPARE(textBox()->text(), shown);
    QCOMPARE(fundsText(), QStringLiteral("現在の軍資金は%1です。").arg(stored));
}

void tst_TLV04::closingDiscardsTheTypedAmount_data()
{
    EditorFixture<TLV04>::addLeavingRows();
}

void tst_TLV04::closingDiscardsTheTypedAmount()
{
    QFETCH(Leaving, leaving);
    QWidget *w = m_editor.open();
    typeInto(w, "Text1", "777");
    QVERIFY(m_editor.leave(leaving));
    // The typed 777 never reaches the state.
    QCOMPARE(m_editor.module.state.Funds, 5000);

    m_editor.open();
    // The reopened window fills its box from the state again, not from the earlier text.
    QCOMPARE(textBox()->text(), QStringLiteral("5000"));
}

void tst_TLV04::enterStoresOnlyFromTheButton()
{
    QWidget *w = m_editor.open();
    typeInto(w, "Text1", "777");
    QTest::keyClick(textBox(), Qt::Key_Return);
    // Neither Return nor Enter in the text box stores the amount, closes the window or clears the
    // box.
    QTest::keyClick(textBox(), Qt::Key_Enter);
    QVERIFY(w->isVisible());
    QCOMPARE(m_editor.module.state.Funds, 5000);
    QCOMPARE(textBox()->text(), QStringLiteral("777"));

    // On the focused "設定変更" button, Enter presses it.
    QTest::keyClick(textBox(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_editor.control<QWidget>("Command1"));
    // Return on the focused button stores the 777 still in the box, and the window stays open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(m_editor.module.state.Funds, 777);
    QVERIFY(w->isVisible());
}

void tst_TLV04::escapeDoesNotClose()
{
    QWidget *w = m_editor.open();
    typeInto(w, "Text1", "42");
    // Escape in the text box neither closes the window nor clears the typed text.
    QTest::keyClick(textBox(), Qt::Key_Escape);
    QVERIFY(w->isVisible());
    QCOMPARE(textBox()->text(), QStringLiteral("42"));
    m_editor.control<QWidget>("Command2")->setFocus();
    // Escape does nothing even with the focus on "戻る", and the funds stay at 5000.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(w->isVisible());
    QCOMPARE(m_editor.module.state.Funds, 5000);
}

TALVERO_TEST_MAIN(tst_TLV04)
#include "tst_tlv04.moc"
