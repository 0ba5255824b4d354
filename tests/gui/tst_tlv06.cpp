#include "editorfixture.h"
#include "saveformat.h"
#include "testmain.h"
#include "tlv06.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <limits>

using Levels = std::array<qint32, TechLevelCount>;
Q_DECLARE_METATYPE(Levels)

namespace {

QString boxName(int index)
{
    return QStringLiteral("Text1_%1").arg(index);
}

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
    void storeRewritesAllEight();
    void closingDiscardsTheTypedLevels_data();
    void closingDiscardsTheTypedLevels();

private:
    QLineEdit *box(int index) const { return m_editor.control<QLineEdit>(boxName(index)); }
    QStringList boxTexts() const;

    EditorFixture<TLV06> m_editor;
};

void tst_TLV06::init()
{
    m_editor.reset();
    m_editor.module.state.TechLevels = StartLevels;
}

void tst_TLV06::cleanup()
{
    m_editor.close();
}

QStringList tst_TLV06::boxTexts() const
{
    QStringList texts;
    for (int k = 0; k < TechLevelCount; ++k)
        texts << box(k)->text();
    return texts;
}

void tst_TLV06::windowShowsTheEightLevels()
{
    QWidget *w = m_editor.open();
    QCOMPARE(w->windowTitle(), QStringLiteral("兵器技術レベル変更"));
    QCOMPARE(w->size(), QSize(220, 298)); // 3300 × 4470 twips
    QCOMPARE(m_editor.control<QLabel>("Label1_0")->text(),
             QStringLiteral("技術レベルの最高は%1です。")
                 .arg(SaveFormat::fullWidthDigits(SaveFormat::TechLevelRange.highest)));

    const QStringList names = {"レーザー技術", "ミサイル技術", "ＡＭＭ技術", "補修技術",
                               "推進技術",     "航宙技術",     "装甲技術",   "シールド技術"};
    for (int k = 0; k < TechLevelCount; ++k) {
        auto *name = m_editor.control<QLabel>(QStringLiteral("Label1_%1").arg(1 + k));
        auto *colon = m_editor.control<QLabel>(QStringLiteral("Label1_%1").arg(9 + k));
        QCOMPARE(name->text(), names.at(k));
        QCOMPARE(colon->text(), QStringLiteral("："));
        QCOMPARE(name->buddy(), box(k));
        QVERIFY(box(k)->accessibleName().contains(names.at(k)));
        // Name, colon and box stand on one row, left to right.
        QCOMPARE(colon->y(), name->y());
        QCOMPARE(box(k)->y(), name->y());
        QVERIFY(name->geometry().right() < colon->x());
        QVERIFY(colon->geometry().right() < box(k)->x());
    }
    QCOMPARE(boxTexts(), QStringList({"3", "10", "17", "24", "31", "38", "45", "50"}));
    QCOMPARE(m_editor.control<QPushButton>("Command1")->text(), QStringLiteral("設定変更ＯＫ"));
    QCOMPARE(m_editor.control<QPushButton>("Command2")->text(), QStringLiteral("戻る"));

    QCOMPARE(QApplication::focusWidget(), box(0));
    QStringList expected;
    for (int k = 0; k < TechLevelCount; ++k)
        expected << boxName(k);
    expected << "Command1"
             << "Command2";
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int step = 1; step < expected.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
}

// How the typed text becomes a number is the number reader's own table; here, what only this
// window does: the range it reads in, the box it reads, and the level it shows afterwards.
void tst_TLV06::storeReadsTheTypedLevel_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint32>("stored");

    const auto [lowest, highest] = SaveFormat::TechLevelRange;
    QTest::newRow("the highest level") << QString::number(highest) << highest;
    QTest::newRow("above the highest is limited") << QString::number(highest + 1) << highest;
    QTest::newRow("the lowest level") << QString::number(lowest) << lowest;
    QTest::newRow("below the lowest is limited") << QString::number(lowest - 1) << lowest;
    QTest::newRow("emptied box") << "" << lowest;
    QTest::newRow("box shows the level read") << "１２ abc" << 12;
}

void tst_TLV06::storeReadsTheTypedLevel()
{
    QFETCH(QString, typed);
    QFETCH(qint32, stored);
    QWidget *w = m_editor.open();
    typeInto(w, boxName(3), typed);
    QCOMPARE(box(3)->text(), typed);
    clickButton(w, "Command1");

    Levels expected = StartLevels;
    expected[3] = stored;
    QCOMPARE(m_editor.module.state.TechLevels, expected);
    QCOMPARE(box(3)->text(), QString::number(stored));
    QVERIFY(w->isVisible());
}

// Levels outside the range, as a save may hold them, are shown as they are and limited only when
// stored; storing writes all eight boxes back, edited or not.
void tst_TLV06::storeRewritesAllEight()
{
    constexpr qint32 largest = std::numeric_limits<qint32>::max();
    constexpr qint32 smallest = std::numeric_limits<qint32>::min();
    const auto [lowest, highest] = SaveFormat::TechLevelRange;
    const Levels saved
        = {lowest - 1, highest + 10, 5, smallest, highest + 1, lowest, highest, largest};
    m_editor.module.state.TechLevels = saved;
    QWidget *w = m_editor.open();
    QStringList shown;
    for (const qint32 level : saved)
        shown << QString::number(level);
    QCOMPARE(boxTexts(), shown);
    typeInto(w, boxName(2), "7");
    QCOMPARE(m_editor.module.state.TechLevels, saved); // nothing is stored before the button
    clickButton(w, "Command1");
    const Levels limited = {lowest, highest, 7, lowest, highest, lowest, highest, highest};
    QCOMPARE(m_editor.module.state.TechLevels, limited);
    QStringList limitedTexts;
    for (const qint32 level : limited)
        limitedTexts << QString::number(level);
    QCOMPARE(boxTexts(), limitedTexts);

    // Storing again changes nothing more.
    clickButton(w, "Command1");
    QCOMPARE(m_editor.module.state.TechLevels, limited);
}

void tst_TLV06::closingDiscardsTheTypedLevels_data()
{
    EditorFixture<TLV06>::addLeavingRows();
}

void tst_TLV06::closingDiscardsTheTypedLevels()
{
    QFETCH(Leaving, leaving);
    m_editor.module.state.TechLevels[0] = 60;
    const Levels before = m_editor.module.state.TechLevels;
    QWidget *w = m_editor.open();
    typeInto(w, boxName(1), "33");
    typeInto(w, boxName(7), "2");
    QVERIFY(m_editor.leave(leaving));
    QCOMPARE(m_editor.module.state.TechLevels, before);

    m_editor.open();
    QCOMPARE(box(0)->text(), QStringLiteral("60"));
    QCOMPARE(box(1)->text(), QStringLiteral("10"));
    QCOMPARE(box(7)->text(), QStringLiteral("50"));
}

TALVERO_TEST_MAIN(tst_TLV06)
#include "tst_tlv06.moc"
