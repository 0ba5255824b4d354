/*
 * Tests the TLV06 window, whose eight boxes Text1_0 to Text1_7 edit state.TechLevels in a TLV_M
 * module. init gives each test a fresh module with StartLevels and makes endProgram fail the test,
 * and cleanup destroys the window. The tests type into a box, click Command1, and compare all
 * eight levels with what the rows expect: typed text read with the 1 to 50 rules, and every
 * untouched level clamped into 1 to 50 as well. Closing the window is expected to keep the stored
 * levels as they were.
 */
#include "modaldriver.h"
#include "tlv06.h"
#include "tlv_m.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <limits>
#include <memory>

using Levels = std::array<qint32, TechLevelCount>;
Q_DECLARE_METATYPE(Levels)

namespace {

// Object name of a level box. For example, boxName(3) is "Text1_3".
QString boxName(int index)
{
    return QStringLiteral("Text1_%1").arg(index);
}

// Every value already lies within 1 to 50 and differs from the others. Storing therefore leaves
// the untouched levels unchanged, and a level in the wrong box would show.
const Levels StartLevels = {3, 10, 17, 24, 31, 38, 45, 50};

} // namespace

// The weapons-technology window, driven through its eight level boxes and buttons.
class tst_TLV06 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowShowsTheEightLevels();
    void storeReadsTheTypedLevel_data();
    void storeReadsTheTypedLevel();
    void storeWithoutEditingLimitsTheSavedLevels_data();
    void storeWithoutEditingLimitsTheSavedLevels();
    void storeRewritesAllEight();
    void closingDiscardsTheTypedLevels_data();
    void closingDiscardsTheTypedLevels();

private:
    QWidget *openWindow();
    QLineEdit *box(int index) const { return control<QLineEdit>(m_window.get(), boxName(index)); }
    QStringList boxTexts() const;

    // The module state that the window shows. Each test compares stored levels against it.
    TLV_M m_module;
    std::unique_ptr<TLV06> m_window;
};

void tst_TLV06::init()
{
    m_module = TLV_M{};
    m_module.state.TechLevels = StartLevels;
    m_module.endProgram = [] { QFAIL("the program must not end"); };
}

void tst_TLV06::cleanup()
{
    m_window.reset();
}

QWidget *tst_TLV06::openWindow()
{
    m_window = showWindow<TLV06>(m_module);
    return m_window.get();
}

// Collects the box texts in index order, so all eight can be compared in one step.
QStringList tst_TLV06::boxTexts() const
{
    QStringList texts;
    for (int k = 0; k < TechLevelCount; ++k)
        texts << box(k)->text();
    return texts;
}

void tst_TLV06::windowShowsTheEightLevels()
{
    QWidget *w = openWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("兵器技術レベル変更"));
    QCOMPARE(w->size(), QSize(220, 298)); // 3300 × 4470 twips
    QCOMPARE(control<QLabel>(w, "Label1_0")->text(),
             QStringLiteral("技術レベルの最高は５０です。"));

    const QStringList names = {"レーザー技術", "ミサイル技術", "ＡＭＭ技術", "補修技術",
                               "推進技術",     "航宙技術",     "装甲技術",   "シールド技術"};
    for (int k = 0; k < TechLevelCount; ++k) {
        // Labels Label1_1 to Label1_8 hold the names and Label1_9 to Label1_16 hold the colons.
        // For example, when k is 0 the name is Label1_1 and the colon is Label1_9.
        auto *name = control<QLabel>(w, QStringLiteral("Label1_%1").arg(1 + k));
        auto *colon = control<QLabel>(w, QStringLiteral("Label1_%1").arg(9 + k));
        QCOMPARE(name->text(), names.at(k));
        QCOMPARE(colon->text(), QStringLiteral("："));
        QCOMPARE(name->buddy(), box(k));
        QVERIFY(box(k)->accessibleName().contains(names.at(k)));
        // Name, colon and box stand on one row, left to right.
        QCOMPARE(colon->y(), name->y());
        QCOMPARE(box(k)->y(), name->y());
        // The strict comparisons require gaps between the name, the colon and the box, not just
        // their order.
        QVERIFY(name->geometry().right() < colon->x());
        QVERIFY(colon->geometry().right() < box(k)->x());
    }
    QCOMPARE(boxTexts(), QStringList({"3", "10", "17", "24", "31", "38", "45", "50"}));
    QCOMPARE(control<QPushButton>(w, "Command1")->text(), QStringLiteral("設定変更ＯＫ"));
    QCOMPARE(control<QPushButton>(w, "Command2")->text(), QStringLiteral("戻る"));

    QCOMPARE(QApplication::focusWidget(), box(0));
    QStringList expected;
    for (int k = 0; k < TechLevelCount; ++k)
        expected << boxName(k);
    expected << "Command1"
             << "Command2";
    // Focus starts on box 0. Nine Tab presses must then visit the other seven boxes and both
    // buttons, in the listed order.
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int step = 1; step < expected.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
}

void tst_TLV06::storeReadsTheTypedLevel_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint32>("stored");

    QTest::newRow("highest") << "50" << 50;
    QTest::newRow("51 is limited") << "51" << 50;
    QTest::newRow("999999 is limited") << "999999" << 50;
    // Twenty digits exceed 64 bits, yet the level is still clamped to 50.
    QTest::newRow("far beyond any integer") << "99999999999999999999" << 50;
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("negative") << "-7" << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("no number") << "abc" << 1;
    QTest::newRow("49.5 to the even 50") << "49.5" << 50;
    QTest::newRow("1.5 to the even 2") << "1.5" << 2;
    QTest::newRow("2.5 to the even 2") << "2.5" << 2;
    QTest::newRow("0.5 to the even 0, then 1") << "0.5" << 1;
    QTest::newRow("letters after the number") << "12abc" << 12;
    QTest::newRow("blank between digits") << "1 2" << 12;
    QTest::newRow("full-width digits") << "１２" << 12;
    QTest::newRow("full-width minus") << "－７" << 1;
    QTest::newRow("full-width 2.5") << "２．５" << 2;
}

void tst_TLV06::storeReadsTheTypedLevel()
{
    QFETCH(QString, typed);
    QFETCH(qint32, stored);
    QWidget *w = openWindow();
    // Only box 3 is edited. Because StartLevels are within range, the other levels must come back
    // unchanged.
    typeInto(w, boxName(3), typed);
    QCOMPARE(box(3)->text(), typed);
    clickButton(w, "Command1");

    Levels expected = StartLevels;
    expected[3] = stored;
    QCOMPARE(m_module.state.TechLevels, expected);
    QCOMPARE(box(3)->text(), QString::number(stored));
    QVERIFY(w->isVisible());
}

void tst_TLV06::storeWithoutEditingLimitsTheSavedLevels_data()
{
    QTest::addColumn<qint32>("saved");
    QTest::addColumn<qint32>("stored");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("60") << 60 << 50;
    QTest::newRow("-3") << -3 << 1;
    QTest::newRow("largest 32-bit value") << std::numeric_limits<qint32>::max() << 50;
    QTest::newRow("smallest 32-bit value") << std::numeric_limits<qint32>::min() << 1;
}

void tst_TLV06::storeWithoutEditingLimitsTheSavedLevels()
{
    QFETCH(qint32, saved);
    QFETCH(qint32, stored);
    // Level 5 gets a saved value that may lie outside 1 to 50 before the window opens.
    m_module.state.TechLevels[5] = saved;
    QWidget *w = openWindow();
    QCOMPARE(box(5)->text(), QString::number(saved));
    QCOMPARE(m_module.state.TechLevels[5], saved); // shown unchanged until stored
    clickButton(w, "Command1");
    QCOMPARE(m_module.state.TechLevels[5], stored);
    QCOMPARE(box(5)->text(), QString::number(stored));
}

void tst_TLV06::storeRewritesAllEight()
{
    // Expected result when box 2 is set to 7: 0 becomes 1, 60 becomes 50, -3 becomes 1, 51 becomes
    // 50, the largest qint32 becomes 50, and 1 and 50 stay as they are.
    m_module.state.TechLevels = {0, 60, 5, -3, 51, 1, 50, std::numeric_limits<qint32>::max()};
    QWidget *w = openWindow();
    typeInto(w, boxName(2), "7");
    clickButton(w, "Command1");
    QCOMPARE(m_module.state.TechLevels, Levels({1, 50, 7, 1, 50, 1, 50, 50}));
    QCOMPARE(boxTexts(), QStringList({"1", "50", "7", "1", "50", "1", "50", "50"}));

    // Storing again changes nothing more.
    clickButton(w, "Command1");
    QCOMPARE(m_module.state.TechLevels, Levels({1, 50, 7, 1, 50, 1, 50, 50}));
}

void tst_TLV06::closingDiscardsTheTypedLevels_data()
{
    QTest::addColumn<bool>("closeButton");
    QTest::newRow("戻る") << false;
    QTest::newRow("title-bar close") << true;
}

void tst_TLV06::closingDiscardsTheTypedLevels()
{
    QFETCH(bool, closeButton);
    // 60 lies outside the range. If the window stored on closing, this level would come back as
    // 50, so the test can tell.
    m_module.state.TechLevels[0] = 60;
    const Levels before = m_module.state.TechLevels;
    QWidget *w = openWindow();
    typeInto(w, boxName(1), "33");
    typeInto(w, boxName(7), "2");
    if (closeButton)
        QVERIFY(w->close());
    else
        clickButton(w, "Command2");
    QVERIFY(!w->isVisible());
    QCOMPARE(m_module.state.TechLevels, before);

    openWindow();
    // Reopening shows the saved 60 unclamped, and the typed 33 and 2 are gone.
    QCOMPARE(box(0)->text(), QStringLiteral("60"));
    QCOMPARE(box(1)->text(), QStringLiteral("10"));
    QCOMPARE(box(7)->text(), QStringLiteral("50"));
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(tst_TLV06)
#include "tst_tlv06.moc"
