/*
 * Tests the commander roster window TLV03 through an EditorFixture, which holds the module and
 * opens, closes and leaves the window. A roster is an array of CommanderSlotCount qint32 values in
 * which only -1 marks an empty slot, and the helpers in the anonymous namespace build these
 * arrays. Each test sets the module state, opens the window, toggles boxes by mouse or keyboard,
 * and then checks the count label "Label2", module.CommanderCount and state.CommanderSlots.
 * Opening the window only reads the state. Command1 writes the chapter's own entry value into
 * every checked slot and -1 into the others. Leaving the window by any means stores nothing.
 */
#include "editorfixture.h"
#include "saveformat.h"
#include "testmain.h"
#include "tlv03.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <limits>

using Slots = std::array<qint32, CommanderSlotCount>;
// Registering Slots as a metatype lets it serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Slots)

namespace {

Slots allSlots(qint32 value)
{
    // A std::array of qint32 starts with indeterminate values, so fill must set every slot.
    Slots roster;
    roster.fill(value);
    return roster;
}

// The first `count` slots hold `value`, the others are empty.
Slots firstSlots(int count, qint32 value)
{
    Slots roster = allSlots(-1);
    for (int i = 0; i < count; ++i)
        roster[i] = value;
    return roster;
}

QString boxName(int index)
{
    // For example, index 7 gives "Check1_7".
    return QStringLiteral("Check1_%1").arg(index);
}

} // namespace

// The commander roster, driven through its check boxes and buttons.
class tst_TLV03 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowShowsTheRoster();
    void countAfterLoading_data();
    void countAfterLoading();
    void countWarnsBeyondTwentyOne();
    void countFollowsMouseAndKeyboard();
    void storeWritesTheChaptersEntryValue_data();
    void storeWritesTheChaptersEntryValue();
    void storeKeepsEveryCheckedBox();
    void closingStoresNothing_data();
    void closingStoresNothing();
    void focusOrderEndsWithBoxTen();

private:
    // The box is looked up by name on each call, so after the window is reopened it refers to the
    // new window's box.
    QCheckBox *box(int index) const { return m_editor.control<QCheckBox>(boxName(index)); }
    QString countText() const { return m_editor.control<QLabel>("Label2")->text(); }
    // Scans the boxes themselves, so the window's own counter can be checked against them.
    int checkedBoxes() const;

    EditorFixture<TLV03> m_editor;
};

void tst_TLV03::init()
{
    m_editor.reset();
    // Every test starts with all slots empty unless it sets its own roster.
    m_editor.module.state.CommanderSlots = allSlots(-1);
    m_editor.module.CommanderCount = 99; // loading must start the count afresh
}

void tst_TLV03::cleanup()
{
    // Closing the window after each test means the next init and open start with no window left
    // over.
    m_editor.close();
}

int tst_TLV03::checkedBoxes() const
{
    int checked = 0;
    for (int i = 0; i < CommanderSlotCount; ++i)
        checked += box(i)->isChecked() ? 1 : 0;
    return checked;
}

void tst_TLV03::windowShowsTheRoster()
{
    QWidget *w = m_editor.open();
    QCOMPARE(w->windowTitle(), QStringLiteral("司令官選択"));
    QCOMPARE(w->size(), QSize(563, 311)); // 8445 × 4665 twips
    // The limit in this sentence is CommandersKept written in full-width digits.
    QCOMPARE(m_editor.control<QLabel>("Label1")->text(),
             QStringLiteral("司令官は最大%1人です。それ以上の人数を設定しても越えた人数分切り捨てら"
                            "れます。")
                 .arg(SaveFormat::fullWidthDigits(SaveFormat::CommandersKept)));
    QCOMPARE(box(0)->text(), QStringLiteral("セオドル・ミスカ"));
    QCOMPARE(box(5)->text(), QStringLiteral("サルヴァンⅡ世"));
    QCOMPARE(box(10)->text(), QStringLiteral("ハロルド・グレイヴン"));
    QCOMPARE(box(24)->text(), QStringLiteral("鷺沼珠緒"));
    QCOMPARE(box(25)->text(), QStringLiteral("ドルチェッタおはぎ"));
    // Ten boxes a column; the third column starts with box 20 and ends at box 25.
    QCOMPARE(box(9)->geometry(), QRect(16, 280, 169, 25));
    // Rows are 24 pixels apart: (280 − 64) / 9 = 24. Box 25 at y 184 is therefore row (184 − 64) /
    // 24 = 5 of the column that starts with box 20.
    QCOMPARE(box(10)->geometry(), QRect(200, 64, 169, 25));
    QCOMPARE(box(25)->geometry(), QRect(376, 184, 169, 25));
    // The last box ends above the buttons, so they do not overlap.
    QVERIFY(box(25)->geometry().bottom() < m_editor.control<QWidget>("Command1")->geometry().top());
    QCOMPARE(m_editor.control<QPushButton>("Command1")->text(), QStringLiteral("設定変更ＯＫ"));
    QCOMPARE(m_editor.control<QPushButton>("Command2")->text(), QStringLiteral("戻る"));
    QVERIFY(!m_editor.control<QPushButton>("Command1")->isDefault());
    QVERIFY(!m_editor.control<QPushButton>("Command2")->isDefault());
}

void tst_TLV03::countAfterLoading_data()
{
    QTest::addColumn<Slots>("roster");
    QTest::addColumn<QString>("expected");

    QTest::newRow("all empty") << allSlots(-1) << "現在0人です。";
    Slots mixed = allSlots(-1);
    mixed[0] = 0;
    mixed[3] = 5;
    mixed[10] = 13;
    mixed[25] = 7;
    // A slot holding 0 still counts as set, so four slots give "4人".
    QTest::newRow("values 0, 5, 13 and 7") << mixed << "現在4人です。";
    Slots oddValues = allSlots(-1);
    oddValues[1] = -2;
    oddValues[2] = std::numeric_limits<qint32>::min();
    oddValues[3] = std::numeric_limits<qint32>::max();
    // -2 and both ends of the qint32 range count as set, giving 3.
    QTest::newRow("only -1 is empty") << oddValues << "現在3人です。";
    const int kept = SaveFormat::CommandersKept;
    // Exactly CommandersKept set slots shows the count with no warning. One more slot adds the
    // overflow sentence.
    QTest::addRow("%d set, as many as the game keeps", kept)
        << firstSlots(kept, 1) << QStringLiteral("現在%1人です。").arg(kept);
    QTest::addRow("%d set, one too many", kept + 1)
        << firstSlots(kept + 1, 1)
        << QStringLiteral("現在%1人です。人数オーバーしています。").arg(kept + 1);
    QTest::addRow("all %d set", CommanderSlotCount)
        << allSlots(10)
        << QStringLiteral("現在%1人です。人数オーバーしています。").arg(CommanderSlotCount);
}

void tst_TLV03::countAfterLoading()
{
    QFETCH(Slots, roster);
    QFETCH(QString, expected);
    m_editor.module.state.CommanderSlots = roster;
    m_editor.open();
    QCOMPARE(countText(), expected);
    for (int i = 0; i < CommanderSlotCount; ++i)
        QVERIFY2(box(i)->isChecked() == (roster[i] != -1), qPrintable(boxName(i)));
    // The count was 99 before opening, so this proves that loading recounts from the boxes.
    QCOMPARE(int(m_editor.module.CommanderCount), checkedBoxes());
    QCOMPARE(m_editor.module.state.CommanderSlots, roster); // loading stores nothing
}

void tst_TLV03::countWarnsBeyondTwentyOne()
{
    const int kept = SaveFormat::CommandersKept;
    const QString warning = QStringLiteral("現在%1人です。人数オーバーしています。");
    m_editor.module.state.CommanderSlots = firstSlots(kept, 0);
    m_editor.open();
    QCOMPARE(countText(), QStringLiteral("現在%1人です。").arg(kept));

    // firstSlots filled indexes 0 to kept − 1, so index kept is the first empty box.
    clickIndicator(m_editor.window(), boxName(kept));
    QVERIFY(box(kept)->isChecked()); // the box one too many is not refused
    QCOMPARE(countText(), warning.arg(kept + 1));
    clickIndicator(m_editor.window(), boxName(25));
    QCOMPARE(countText(), warning.arg(kept + 2));

    clickIndicator(m_editor.window(), boxName(25));
    clickIndicator(m_editor.window(), boxName(0));
    // Clearing 25 and 0 takes kept + 2 back down to kept, and the warning goes away.
    QCOMPARE(countText(), QStringLiteral("現在%1人です。").arg(kept));
    QCOMPARE(checkedBoxes(), kept);
}

void tst_TLV03::countFollowsMouseAndKeyboard()
{
    m_editor.module.state.CommanderSlots = firstSlots(5, 13);
    m_editor.open();
    // Loading five set slots gives a count of 5.
    QCOMPARE(int(m_editor.module.CommanderCount), 5);

    // Space toggles the box that has the focus, as a click does.
    box(0)->setFocus();
    QTest::keyClick(box(0), Qt::Key_Space);
    QVERIFY(!box(0)->isChecked());
    QCOMPARE(countText(), QStringLiteral("現在4人です。"));
    QCOMPARE(int(m_editor.module.CommanderCount), 4);

    // Tab from box 0 lands on box 1, the next box in the focus chain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box(1));
    QTest::keyClick(box(1), Qt::Key_Space);
    // Two presses of Space toggle box 1 twice, so it ends up checked again.
    QTest::keyClick(box(1), Qt::Key_Space);
    QVERIFY(box(1)->isChecked());

    // Starting from boxes 1 to 4 checked (4), the clicks give: 12 on (5), 13 on (6), 25 on (7), 12
    // off (6), 7 on (7), 20 on (8).
    for (int i : {12, 13, 25, 12, 7, 20})
        clickIndicator(m_editor.window(), boxName(i));
    QCOMPARE(int(m_editor.module.CommanderCount), checkedBoxes());
    QCOMPARE(countText(), QStringLiteral("現在%1人です。").arg(checkedBoxes()));
    QCOMPARE(checkedBoxes(), 8);
}

void tst_TLV03::storeWritesTheChaptersEntryValue_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<qint32>("entryValue");
    QTest::newRow("chapter 0") << 0 << 0;
    // The value stored depends only on the chapter, whatever each slot held before.
    QTest::newRow("chapter 1") << 1 << 10;
    QTest::newRow("chapter 2") << 2 << 13;
    QTest::newRow("chapter 3") << 3 << 1;
    QTest::newRow("chapter 4") << 4 << 1;
    QTest::newRow("chapter 5") << 5 << 1;
}

void tst_TLV03::storeWritesTheChaptersEntryValue()
{
    QFETCH(int, chapter);
    QFETCH(qint32, entryValue);
    m_editor.module.state.Chapter = qint16(chapter);
    Slots roster = allSlots(-1);
    roster[0] = 0;
    roster[3] = 5;
    roster[10] = 13;
    roster[24] = 7;
    // 99 sits in a slot that the test then clears, so no loaded value survives storing.
    roster[25] = 99;
    m_editor.module.state.CommanderSlots = roster;
    QWidget *w = m_editor.open();

    clickIndicator(m_editor.window(), boxName(25)); // clears the last box
    clickIndicator(m_editor.window(), boxName(4));  // checks an empty one
    // The snapshot is taken after the clicks, so it also shows that toggling boxes changed no
    // state.
    const EditState before = m_editor.module.state;
    clickButton(w, "Command1");

    Slots expected = allSlots(-1);
    // Checked after the clicks: {0, 3, 10, 24, 25} − 25 + 4 = {0, 3, 4, 10, 24}. Their loaded
    // values 0, 5, 13 and 7 are all replaced.
    for (int i : {0, 3, 4, 10, 24})
        expected[i] = entryValue;
    QCOMPARE(m_editor.module.state.CommanderSlots, expected);
    EditState othersUnchanged = m_editor.module.state;
    // Only the roster is put back before the whole state is compared, so any other field that
    // changed fails this check.
    othersUnchanged.CommanderSlots = before.CommanderSlots;
    QCOMPARE(othersUnchanged, before);

    // The window stays open as it was, and storing again stores the same.
    QVERIFY(w->isVisible());
    QCOMPARE(countText(), QStringLiteral("現在5人です。"));
    clickButton(w, "Command1");
    QCOMPARE(m_editor.module.state.CommanderSlots, expected);

    // Opened again, the window shows what was stored.
    m_editor.window()->close();
    m_editor.open();
    QVERIFY(box(4)->isChecked());
    QVERIFY(!box(25)->isChecked());
    QCOMPARE(countText(), QStringLiteral("現在5人です。"));
}

void tst_TLV03::storeKeepsEveryCheckedBox()
{
    // Chapter 2's entry value is 13, which is the value every slot must hold afterwards.
    m_editor.module.state.Chapter = 2;
    QWidget *w = m_editor.open();
    for (int i = 0; i < CommanderSlotCount; ++i)
        clickIndicator(m_editor.window(), boxName(i));
    QCOMPARE(countText(), QStringLiteral("現在26人です。人数オーバーしています。"));
    clickButton(w, "Command1");
    QCOMPARE(m_editor.module.state.CommanderSlots, allSlots(13));
    QCOMPARE(checkedBoxes(), 26);
}

void tst_TLV03::closingStoresNothing_data()
{
    // closingStoresNothing runs once for each row the fixture adds here.
    EditorFixture<TLV03>::addLeavingRows();
}

void tst_TLV03::closingStoresNothing()
{
    QFETCH(Leaving, leaving);
    m_editor.module.state.Chapter = 1;
    m_editor.module.state.CommanderSlots = firstSlots(8, 10);
    const EditState before = m_editor.module.state;
    m_editor.open();
    // Box 0 is unchecked and box 20 is checked without storing. The reopened window must show
    // neither change.
    clickIndicator(m_editor.window(), boxName(0));
    clickIndicator(m_editor.window(), boxName(20));
    QVERIFY(m_editor.leave(leaving));
    QCOMPARE(m_editor.module.state, before);

    m_editor.open();
    QVERIFY(box(0)->isChecked());
    QVERIFY(!box(20)->isChecked());
    QCOMPARE(countText(), QStringLiteral("現在8人です。"));
}

void tst_TLV03::focusOrderEndsWithBoxTen()
{
    m_editor.open();
    // Opening the window puts the focus on box 0.
    QCOMPARE(QApplication::focusWidget(), box(0));

    QStringList expected;
    for (int i = 0; i < CommanderSlotCount; ++i) {
        if (i != 10)
            expected << boxName(i);
    }
    // Box 10 is left out of the box run and comes after both buttons.
    expected << "Command1"
             << "Command2"
             << "Check1_10";
    QCOMPARE(tabOrder(box(0)), expected);

    // The Tab key walks the same way and comes round to box 0 again.
    QStringList visited{QApplication::focusWidget()->objectName()};
    // Pressing Tab once per entry, 28 in all for 26 boxes, walks the whole chain and comes back to
    // the start.
    for (int step = 0; step < expected.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected + QStringList{"Check1_0"});
}

TALVERO_TEST_MAIN(tst_TLV03)
#include "tst_tlv03.moc"
