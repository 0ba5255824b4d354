/*
 * Checks the save-file layout against hand-written expectations: which 1-based position holds each
 * chapter's funds, that reading takes the chapter, funds, 26 commander slots, 150 stock ships and
 * 8 tech levels from fixed offsets, and that writing changes exactly those bytes. Expected offsets
 * come from the constants in writableOffsets, not from SaveLayout, so a shifted layout shows up as
 * a mismatch. Each write test first fills its state through readFields before calling withFields.
 */
#include "samplesaves.h"
#include "savelayout.h"

#include <QTest>
#include <QtEndian>

#include <set>

namespace {

// Writes little-endian at a 0-based offset with no bounds check, so the caller must keep offset +
// 4 within the array.
void putInt32(QByteArray &bytes, qint64 offset, qint32 value)
{
    qToLittleEndian<qint32>(value, bytes.data() + offset);
}

void putInt16(QByteArray &bytes, qint64 offset, qint16 value)
{
    qToLittleEndian<qint16>(value, bytes.data() + offset);
}

// The byte offsets a save may write for a chapter, written out from the layout's positions
// (1-based positions minus one) rather than taken from the code under test.
std::set<qint64> writableOffsets(int chapter)
{
    std::set<qint64> offsets;
    // Takes inclusive 1-based positions; 464..567 gives offsets 463..566, which is 104 bytes or 26
    // int32 values.
    const auto addRange = [&offsets](qint64 firstPosition, qint64 lastPosition) {
        for (qint64 p = firstPosition; p <= lastPosition; ++p)
            offsets.insert(p - 1);
    };
    addRange(464, 567);
    addRange(33959, 34558);
    addRange(37432, 37463);
    // Indexed by chapter. Chapters outside 0..5 add no funds bytes, so their set holds 104 + 600 +
    // 32 = 736 offsets, while chapters 0 to 5 hold 740.
    const qint64 funds[] = {5206, 5246, 5258, 5210, 5210, 5210};
    if (chapter >= 0 && chapter <= 5)
        addRange(funds[chapter], funds[chapter] + 3);
    return offsets;
}

} // namespace

class tst_SaveLayout : public QObject
{
    Q_OBJECT

private slots:
    void fundsPosition_data();
    void fundsPosition();
    void readsEveryFieldAtItsPlace_data();
    void readsEveryFieldAtItsPlace();
    void writesOnlyTheFieldBytes_data();
    void writesOnlyTheFieldBytes();
    void unchangedFieldsWriteTheSameBytes();
    void signature_data();
    void signature();
};

void tst_SaveLayout::fundsPosition_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<qint64>("position"); // 0: none

    QTest::newRow("chapter 0") << 0 << qint64(5206);
    QTest::newRow("chapter 1") << 1 << qint64(5246);
    QTest::newRow("chapter 2") << 2 << qint64(5258);
    QTest::newRow("chapter 3") << 3 << qint64(5210);
    QTest::newRow("chapter 4 shares chapter 3's place") << 4 << qint64(5210);
    QTest::newRow("chapter 5 shares chapter 3's place") << 5 << qint64(5210);
    QTest::newRow("chapter 6") << 6 << qint64(0);
    QTest::newRow("chapter -1") << -1 << qint64(0);
    // The 16-bit extremes check that values far outside 0..5 also map to no position.
    QTest::newRow("largest 16-bit chapter") << 32767 << qint64(0);
    QTest::newRow("smallest 16-bit chapter") << -32768 << qint64(0);
}

void tst_SaveLayout::fundsPosition()
{
    QFETCH(int, chapter);
    QFETCH(qint64, position);
    QCOMPARE(FundsPosition(chapter).value_or(0), position);
}

void tst_SaveLayout::readsEveryFieldAtItsPlace_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<qint64>("fundsOffset");
    QTest::newRow("chapter 0") << 0 << qint64(5205);
    QTest::newRow("chapter 2") << 2 << qint64(5257);
    QTest::newRow("chapter 4") << 4 << qint64(5209);
}

void tst_SaveLayout::readsEveryFieldAtItsPlace()
{
    QFETCH(int, chapter);
    QFETCH(qint64, fundsOffset);

    // The 0x5a filler keeps bytes outside the written fields non-zero, so a field read from a
    // wrong offset gives a value the checks reject.
    QByteArray head(SaveLayout::MinimumFileSize, '\x5a');
    // The chapter is a 16-bit value at offset 93 and selects where readFields finds the funds.
    putInt16(head, 93, qint16(chapter));
    putInt32(head, fundsOffset, 123456);
    for (int i = 0; i < 26; ++i)
        putInt32(head, 463 + 4 * i, i == 25 ? -1 : 1000 + i);
    // i % 101 - 1 puts -1 at index 0 and at 101 and 99 at 100, and the last entry is 250, covering
    // negative and large codes.
    for (int i = 0; i < 150; ++i)
        putInt32(head, 33958 + 4 * i, i == 149 ? 250 : i % 101 - 1);
    // The last level is the smallest int32, written as -2147483647 - 1 because the literal
    // 2147483648 does not fit an int.
    for (int i = 0; i < 8; ++i)
        putInt32(head, 37431 + 4 * i, i == 7 ? -2147483647 - 1 : 40 + i);

    EditState state;
    SaveLayout::readFields(head, state);
    QCOMPARE(state.Chapter, qint16(chapter));
    QCOMPARE(state.Funds, 123456);
    QCOMPARE(state.CommanderSlots[0], 1000);
    QCOMPARE(state.CommanderSlots[24], 1024);
    QCOMPARE(state.CommanderSlots[25], -1);
    QCOMPARE(state.StockShips[0], -1);
    QCOMPARE(state.StockShips[101], -1);
    QCOMPARE(state.StockShips[100], 99);
    QCOMPARE(state.StockShips[149], 250);
    QCOMPARE(state.TechLevels[0], 40);
    QCOMPARE(state.TechLevels[7], -2147483647 - 1);
}

void tst_SaveLayout::writesOnlyTheFieldBytes_data()
{
    QTest::addColumn<int>("chapter");
    for (int chapter = -1; chapter <= 6; ++chapter)
        QTest::addRow("chapter %d", chapter) << chapter;
}

void tst_SaveLayout::writesOnlyTheFieldBytes()
{
    QFETCH(int, chapter);
    QByteArray head = SampleSaves::makeSave(chapter).left(SaveLayout::MinimumFileSize);
    EditState state;
    SaveLayout::readFields(head, state);

    // Change every byte of every field, so that each written byte shows up as a difference.
    state.Funds = ~state.Funds;
    for (auto &slot : state.CommanderSlots)
        slot = ~slot;
    for (auto &slot : state.StockShips)
        slot = ~slot;
    for (auto &level : state.TechLevels)
        level = ~level;
    const QByteArray written = SaveLayout::withFields(head, state);

    // Writing must keep the head's size, so only byte contents differ below.
    QCOMPARE(written.size(), head.size());
    std::set<qint64> changed;
    for (qint64 i = 0; i < head.size(); ++i) {
        if (head[i] != written[i])
            changed.insert(i);
    }
    // Chapters -1 and 6 still complement Funds, yet no funds byte may change for them.
    QCOMPARE(changed, writableOffsets(chapter));

    qint64 blockBytes = 0;
    for (const auto &block : SaveLayout::writtenBlocks(chapter))
        blockBytes += block.length;
    QCOMPARE(blockBytes, qint64(writableOffsets(chapter).size()));
    // The written blocks' lengths must add up to the same 740 or 736 bytes.
    QCOMPARE(blockBytes, SaveLayout::isKnownChapter(chapter) ? 740 : 736);
}

void tst_SaveLayout::unchangedFieldsWriteTheSameBytes()
{
    QByteArray head = SampleSaves::makeSave(3).left(SaveLayout::MinimumFileSize);
    // Values the editor would not produce must survive a read and write unchanged, so withFields
    // must not clamp or remap them.
    putInt32(head, 463 + 4 * 5, 7);      // a commander value the editor never writes itself
    putInt32(head, 33958 + 4 * 10, 250); // a ship code that names no ship type
    putInt32(head, 37431, 0);            // a level below the editor's range
    EditState state;
    SaveLayout::readFields(head, state);
    QCOMPARE(state.CommanderSlots[5], 7);
    QCOMPARE(state.StockShips[10], 250);
    QCOMPARE(state.TechLevels[0], 0);
    // Comparing whole arrays covers the three odd values and every other byte of the head.
    QCOMPARE(SaveLayout::withFields(head, state), head);
}

void tst_SaveLayout::signature_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("isSave");
    QTest::newRow("exact") << QByteArray("TURN_TOTAL") << true;
    // The explicit length 17 keeps the embedded zero byte and the bytes after it; anything after
    // the ten signature bytes is ignored.
    QTest::newRow("followed by anything") << QByteArray("TURN_TOTAL\0\xff rest", 17) << true;
    QTest::newRow("lower case") << QByteArray("turn_total") << false;
    QTest::newRow("one letter in lower case") << QByteArray("TURN_TOTAl") << false;
    // One byte short of the ten-byte signature fails, as does an empty array.
    QTest::newRow("nine bytes") << QByteArray("TURN_TOTA") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // The signature must start at the first byte.
    QTest::newRow("leading blank") << QByteArray(" TURN_TOTAL") << false;
}

void tst_SaveLayout::signature()
{
    QFETCH(QByteArray, start);
    QFETCH(bool, isSave);
    QCOMPARE(SaveLayout::hasSignature(start), isSave);
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(tst_SaveLayout)
#include "tst_savelayout.moc"
