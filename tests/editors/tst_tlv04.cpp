/*
 * Tests the TLV04 funds window over a TLV_M module whose state.Funds starts at 5000. The window is
 * driven through the modaldriver helpers: typing into the Text1 box and clicking the Command1 or
 * Command2 buttons. init gives each test a fresh module and makes any call to endProgram fail the
 * test, and cleanup destroys the window. The rows expect Command1 to read the box with the 0 to
 * 999999 rules, unless the text has seven or more characters, and then to rewrite the box and the
 * label. Closing the window is expected to keep the stored funds.
 */
#include "modaldriver.h"
#include "tlv04.h"
#include "tlv_m.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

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
    QWidget *openWindow();
    // Looks the box up by object name on each call, because openWindow can replace the window.
    QLineEdit *textBox() const { return control<QLineEdit>(m_window.get(), "Text1"); }
    QString fundsText() const { return control<QLabel>(m_window.get(), "Label1")->text(); }

    TLV_M m_module;
    // Owns the open window. Resetting or reassigning it destroys the window.
    std::unique_ptr<TLV04> m_window;
};

void tst_TLV04::init()
{
    // A fresh module for every test, so funds stored by one test never reach the next.
    m_module = TLV_M{};
    m_module.state.Funds = 5000;
    m_module.endProgram = [] { QFAIL("the program must not end"); };
}

void tst_TLV04::cleanup()
{
    m_window.reset();
}

QWidget *tst_TLV04::openWindow()
{
    // Reassigning the pointer destroys any earlier window, so a second call gives a new window
    // that starts from the module state.
    m_window = showWindow<TLV04>(m_module);
    return m_window.get();
}

void tst_TLV04::windowShowsTheFunds()
{
    QWidget *w = openWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("軍資金変更"));
    QCOMPARE(w->size(), QSize(266, 203)); // 3990 × 3045 twips
    QCOMPARE(fundsText(), QStringLiteral("現在の軍資金は5000です。"));
    QCOMPARE(textBox()->text(), QStringLiteral("5000"));
    QCOMPARE(control<QLabel>(w, "Label2")->text(), QStringLiteral("変更数を入力して下さい。"));
    QCOMPARE(control<QLabel>(w, "Label2")->buddy(), textBox());
    QVERIFY(!textBox()->accessibleName().isEmpty());
    QCOMPARE(control<QLabel>(w, "Label3")->text(), QStringLiteral("最高は999999です。"));
    QCOMPARE(control<QPushButton>(w, "Command1")->text(), QStringLiteral("設定変更"));
    QCOMPARE(control<QPushButton>(w, "Command2")->text(), QStringLiteral("戻る"));
    QCOMPARE(QApplication::focusWidget(), textBox());
    // The Tab order is walked from the box through both buttons.
    QCOMPARE(tabOrder(textBox()), QStringList({"Text1", "Command1", "Command2"}));
}

void tst_TLV04::storeReadsTheTypedAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint32>("stored");

    // 5000 stays the funds when a text is ignored.
    QTest::newRow("six digits") << "999999" << 999999;
    // Seven characters are ignored even though 1000000 would clamp to 999999. Funds stay 5000 and
    // the box keeps the typed text.
    QTest::newRow("seven digits are ignored") << "1000000" << 5000;
    // The blanks count as characters, so this seven-character text is ignored rather than read as
    // 1234.
    QTest::newRow("seven blanks and digits are ignored") << "1 2 3 4" << 5000;
    // 1e7 is only three characters, so it is read, and 10000000 clamps to 999999.
    QTest::newRow("exponent above the maximum") << "1e7" << 999999;
    QTest::newRow("negative") << "-500" << 0;
    // An empty box reads as 0 and is stored as 0. It is not ignored.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("no number") << "abc" << 0;
    QTest::newRow("12.5 to the even 12") << "12.5" << 12;
    QTest::newRow("13.5 to the even 14") << "13.5" << 14;
    QTest::newRow("99.5 to the even 100") << "99.5" << 100;
    QTest::newRow("blanks between digits") << "1 2 3" << 123;
    QTest::newRow("letters after the number") << "123abc" << 123;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("full-width digits") << "１２３" << 123;
    QTest::newRow("six full-width characters") << "９９９９９９" << 999999;
    QTest::newRow("seven full-width characters are ignored") << "１２３４５６７" << 5000;
    // One character outside the basic plane takes two UTF-16 units; it still counts once.
    QTest::newRow("six characters in seven UTF-16 units")
        << QStringLiteral("12345") + QString::fromUcs4(U"\U0001F600", 1) << 12345;
}

void tst_TLV04::storeReadsTheTypedAmount()
{
    QFETCH(QString, typed);
    QFETCH(qint32, stored);
    QWidget *w = openWindow();
    // typeInto replaces the box text with the given text. The next line checks that it arrived
    // unchanged.
    typeInto(w, "Text1", typed);
    QCOMPARE(textBox()->text(), typed);
    clickButton(w, "Command1");

    QCOMPARE(m_module.state.Funds, stored);
    QVERIFY(w->isVisible());
    // Characters are counted as code points through toUcs4, so the emoji row has six characters
    // even though it spans seven UTF-16 units, and it is read. When the text is read, the box is
    // rewritten to the stored number, so "12.5" becomes "12".
    const bool ignored = typed.toUcs4().size() >= 7;
    QCOMPARE(textBox()->text(), ignored ? typed : QString::number(stored));
    // The label shows the stored funds, which are still 5000 when the text was ignored.
    QCOMPARE(fundsText(), QStringLiteral("現在の軍資金は%1です。").arg(stored));
}

void tst_TLV04::storeWithoutEditing_data()
{
    QTest::addColumn<qint32>("funds");
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("within range") << 5000 << 5000 << "5000";
    // The saved funds are shown as "1000000", which is seven characters long. Storing them
    // unedited is expected to keep them, even though they lie above 999999.
    QTest::newRow("1000000 is seven characters") << 1000000 << 1000000 << "1000000";
    // "-5" is only two characters, so it is read and clamped to 0.
    QTest::newRow("-5 becomes 0") << -5 << 0 << "0";
    QTest::newRow("-123456 is seven characters") << -123456 << -123456 << "-123456";
}

void tst_TLV04::storeWithoutEditing()
{
    QFETCH(qint32, funds);
    QFETCH(qint32, stored);
    QFETCH(QString, shown);
    m_module.state.Funds = funds;
    QWidget *w = openWindow();
    // The box starts with the saved funds exactly as they are, without clamping.
    QCOMPARE(textBox()->text(), QString::number(funds));
    QCOMPARE(fundsText(), QStringLiteral("現在の軍資金は%1です。").arg(QString::number(funds)));
    clickButton(w, "Command1");
    QCOMPARE(m_module.state.Funds, stored);
    QCOMPARE(textBox()->text(), shown);
    QCOMPARE(fundsText(), QStringLiteral("現在の軍資金は%1です。").arg(stored));
}

void tst_TLV04::closingDiscardsTheTypedAmount_data()
{
    QTest::addColumn<bool>("closeButton");
    QTest::newRow("戻る") << false;
    QTest::newRow("title-bar close") << true;
}

void tst_TLV04::closingDiscardsTheTypedAmount()
{
    QFETCH(bool, closeButton);
    QWidget *w = openWindow();
    typeInto(w, "Text1", "777");
    // Both the Command2 button and closing from the title bar must hide the window without
    // storing.
    if (closeButton)
        QVERIFY(w->close());
    else
        clickButton(w, "Command2");
    QVERIFY(!w->isVisible());
    QCOMPARE(m_module.state.Funds, 5000);

    // Reopening must show the saved 5000, so the typed 777 is lost.
    openWindow();
    QCOMPARE(textBox()->text(), QStringLiteral("5000"));
}

void tst_TLV04::enterStoresOnlyFromTheButton()
{
    QWidget *w = openWindow();
    typeInto(w, "Text1", "777");
    // Neither Return nor Enter in the box stores the funds or closes the window. The typed text
    // stays.
    QTest::keyClick(textBox(), Qt::Key_Return);
    QTest::keyClick(textBox(), Qt::Key_Enter);
    QVERIFY(w->isVisible());
    QCOMPARE(m_module.state.Funds, 5000);
    QCOMPARE(textBox()->text(), QStringLiteral("777"));

    // On the focused "設定変更" button, Enter presses it.
    QTest::keyClick(textBox(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, "Command1"));
    // Return on the focused Command1 button stores the funds the same way a click does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(m_module.state.Funds, 777);
    QVERIFY(w->isVisible());
}

void tst_TLV04::escapeDoesNotClose()
{
    QWidget *w = openWindow();
    typeInto(w, "Text1", "42");
    // Escape neither closes the window nor clears the box, whether the focus is on the box or on
    // Command2.
    QTest::keyClick(textBox(), Qt::Key_Escape);
    QVERIFY(w->isVisible());
    QCOMPARE(textBox()->text(), QStringLiteral("42"));
    control<QWidget>(w, "Command2")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(w->isVisible());
    QCOMPARE(m_module.state.Funds, 5000);
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(tst_TLV04)
#include "tst_tlv04.moc"
