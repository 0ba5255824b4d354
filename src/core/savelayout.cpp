#include "savelayout.h"

#include <QtEndian>

#include <cstring>

namespace SaveLayout {

bool isKnownChapter(int chapter)
{
    return chapter >= FirstChapter && chapter <= LastChapter;
}

QList<Block> writtenBlocks(int chapter)
{
    QList<Block> blocks{
        {Field::Commanders, CommanderOffset, CommanderSlotCount * FieldSize},
        {Field::StockShips, StockShipOffset, StockShipSlotCount * FieldSize},
        {Field::TechLevels, TechLevelOffset, TechLevelCount * FieldSize},
    };
    if (const auto position = FundsPosition(chapter))
        blocks.append({Field::Funds, *position - 1, FieldSize});
    return blocks;
}

bool hasSignature(const QByteArray &fileStart)
{
    return fileStart.startsWith(QByteArrayView(Signature, SignatureLength));
}

namespace {

template<typename T>
T readAt(const QByteArray &bytes, qint64 offset)
{
    Q_ASSERT(offset + qint64(sizeof(T)) <= bytes.size());
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

void writeAt(QByteArray &bytes, qint64 offset, qint32 value)
{
    Q_ASSERT(offset + FieldSize <= bytes.size());
    qToLittleEndian<qint32>(value, bytes.data() + offset);
}

template<std::size_t N>
void readArray(const QByteArray &bytes, qint64 offset, std::array<qint32, N> &values)
{
    for (std::size_t i = 0; i < N; ++i)
        values[i] = readAt<qint32>(bytes, offset + qint64(i) * FieldSize);
}

template<std::size_t N>
void writeArray(QByteArray &bytes, qint64 offset, const std::array<qint32, N> &values)
{
    for (std::size_t i = 0; i < N; ++i)
        writeAt(bytes, offset + qint64(i) * FieldSize, values[i]);
}

} // namespace

void readFields(const QByteArray &head, EditState &state)
{
    state.Chapter = readAt<qint16>(head, ChapterOffset);
    if (const auto position = FundsPosition(state.Chapter))
        state.Funds = readAt<qint32>(head, *position - 1);
    readArray(head, CommanderOffset, state.CommanderSlots);
    readArray(head, StockShipOffset, state.StockShips);
    readArray(head, TechLevelOffset, state.TechLevels);
}

QByteArray withFields(QByteArray head, const EditState &state)
{
    writeArray(head, CommanderOffset, state.CommanderSlots);
    writeArray(head, StockShipOffset, state.StockShips);
    writeArray(head, TechLevelOffset, state.TechLevels);
    if (const auto position = FundsPosition(state.Chapter))
        writeAt(head, *position - 1, state.Funds);
    return head;
}

} // namespace SaveLayout

std::optional<qint64> FundsPosition(int chapter)
{
    switch (chapter) {
    case 0:
        return 5206;
    case 1:
        return 5246;
    case 2:
        return 5258;
    case 3:
    case 4:
    case 5:
        return 5210;
    default:
        return std::nullopt;
    }
}
