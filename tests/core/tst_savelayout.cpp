#include "samplesaves.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "savelayout.h"
#include "saverules.h"
#include "testmain.h"

#include <QTest>

#include <set>

using namespace Fixtures;

class tst_SaveLayout : public QObject
{
    Q_OBJECT

private slots:
    void rulesAreTheFormats();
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

    QTest::newRow("chapter 0") << 0;
    QTest::newRow("chapter 1") << 1;
    QTest::newRow("chapter 2") << 2;
    QTest::newRow("chapter 3") << 3;
    QTest::newRow("chapter 4 shares chapter 3's place") << 4;
    QTest::newRow("chapter 5 shares chapter 3's place") << 5;
    QTest::newRow("chapter 6 has none") << 6;
    QTest::newRow("chapter -1 has none") << -1;
    QTest::newRow("largest 16-bit chapter has none") << 32767;
    QTest::newRow("smallest 16-bit chapter has none") << -32768;
}

void tst_SaveLayout::fundsPosition()
{
    QFETCH(int, chapter);
    const std::optional<qint64> offset = SaveFormat::fundsOffset(chapter);
    QCOMPARE(FundsPosition(chapter).has_value(), offset.has_value());
    if (offset)
        QCOMPARE(*FundsPosition(chapter), *offset + 1); // a position counts from 1
}

void tst_SaveLayout::readsEveryFieldAtItsPlace_data()
{
    QTest::addColumn<int>("chapter");
    QTest::newRow("chapter 0") << 0;
    QTest::newRow("chapter 2") << 2;
    QTest::newRow("chapter 4") << 4;
}

void tst_SaveLayout::readsEveryFieldAtItsPlace()
{
    using namespace SaveFormat;
    QFETCH(int, chapter);

    QByteArray head(EndOfLastField, '\x5a');
    putInt16(head, ChapterOffset, qint16(chapter));
    putInt32(head, *fundsOffset(chapter), 123456);
    for (int i = 0; i < Commanders.count; ++i)
        putInt32(head, Commanders.at(i), i == 25 ? -1 : 1000 + i);
    for (int i = 0; i < StockShips.count; ++i)
        putInt32(head, StockShips.at(i), i == 149 ? 250 : i % 101 - 1);
    for (int i = 0; i < TechLevels.count; ++i)
        putInt32(head, TechLevels.at(i), i == 7 ? -2147483647 - 1 : 40 + i);

    QCOMPARE(SaveLayout::MinimumFileSize, EndOfLastField);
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
    QByteArray head = SampleSaves::makeSave(chapter).left(SaveFormat::EndOfLastField);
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

    QCOMPARE(written.size(), head.size());
    std::set<qint64> changed;
    for (qint64 i = 0; i < head.size(); ++i) {
        if (head[i] != written[i])
            changed.insert(i);
    }
    QCOMPARE(changed, SaveFormat::writtenOffsets(chapter));

    qint64 blockBytes = 0;
    for (const auto &block : SaveLayout::writtenBlocks(chapter))
        blockBytes += block.length;
    QCOMPARE(blockBytes, qint64(SaveFormat::writtenOffsets(chapter).size()));
    QCOMPARE(blockBytes, SaveLayout::isKnownChapter(chapter) ? 740 : 736);
}

void tst_SaveLayout::unchangedFieldsWriteTheSameBytes()
{
    using namespace SaveFormat;
    QByteArray head = SampleSaves::makeSave(3).left(EndOfLastField);
    putInt32(head, Commanders.at(5), 7);    // a commander value the editor never writes itself
    putInt32(head, StockShips.at(10), 250); // a ship code that names no ship type
    putInt32(head, TechLevels.at(0), 0);    // a level below the editor's range
    EditState state;
    SaveLayout::readFields(head, state);
    QCOMPARE(state.CommanderSlots[5], 7);
    QCOMPARE(state.StockShips[10], 250);
    QCOMPARE(state.TechLevels[0], 0);
    QCOMPARE(SaveLayout::withFields(head, state), head);
}

void tst_SaveLayout::signature_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("isSave");
    QTest::newRow("exact") << QByteArray("TURN_TOTAL") << true;
    QTest::newRow("followed by anything") << QByteArray("TURN_TOTAL\0\xff rest", 17) << true;
    QTest::newRow("lower case") << QByteArray("turn_total") << false;
    QTest::newRow("one letter in lower case") << QByteArray("TURN_TOTAl") << false;
    QTest::newRow("nine bytes") << QByteArray("TURN_TOTA") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("leading blank") << QByteArray(" TURN_TOTAL") << false;
}

void tst_SaveLayout::signature()
{
    QFETCH(QByteArray, start);
    QFETCH(bool, isSave);
    QCOMPARE(SaveLayout::hasSignature(start), isSave);
}

// The limits the windows apply and show, against the save format's own numbers.
void tst_SaveLayout::rulesAreTheFormats()
{
    QCOMPARE(SaveRules::Funds.lowest, SaveFormat::FundsRange.lowest);
    QCOMPARE(SaveRules::Funds.highest, SaveFormat::FundsRange.highest);
    QCOMPARE(SaveRules::TechLevel.lowest, SaveFormat::TechLevelRange.lowest);
    QCOMPARE(SaveRules::TechLevel.highest, SaveFormat::TechLevelRange.highest);
    QCOMPARE(SaveRules::CommandersKept, SaveFormat::CommandersKept);
    QCOMPARE(CommanderSlotCount, SaveFormat::Commanders.count);
    QCOMPARE(StockShipSlotCount, SaveFormat::StockShips.count);
    QCOMPARE(TechLevelCount, SaveFormat::TechLevels.count);
}

TALVERO_APPLESS_TEST_MAIN(tst_SaveLayout)
#include "tst_savelayout.moc"
