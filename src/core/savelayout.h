#pragma once

#include "editstate.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>

// Where the editor's fields sit in a save. Offsets count from 0; every field is a little-endian
// two's-complement integer. Every other byte of the file belongs to the game alone.
namespace SaveLayout {

inline constexpr char Signature[] = "TURN_TOTAL";
inline constexpr qint64 SignatureLength = 10;
inline constexpr qint64 ChapterOffset = 93;      // signed 16-bit
inline constexpr qint64 CommanderOffset = 463;   // 26 × signed 32-bit
inline constexpr qint64 StockShipOffset = 33958; // 150 × signed 32-bit
inline constexpr qint64 TechLevelOffset = 37431; // 8 × signed 32-bit
inline constexpr qint64 FieldSize = 4;

// The technology levels end the last field, so a complete save is at least this long.
inline constexpr qint64 MinimumFileSize = TechLevelOffset + TechLevelCount * FieldSize;

inline constexpr int FirstChapter = 0;
inline constexpr int LastChapter = 5;

bool isKnownChapter(int chapter);

// The runs of bytes that a save writes, one for each kind of field.
enum class Field { Commanders, StockShips, TechLevels, Funds };

// A run of bytes that a save writes.
struct Block
{
    Field field = Field::Commanders;
    qint64 offset = 0;
    qint64 length = 0;
    bool operator==(const Block &) const = default;
};

// The blocks a save writes, in the order it writes them: commanders, stock ships, technology
// levels, then the funds (left out for a chapter without a funds position).
QList<Block> writtenBlocks(int chapter);

bool hasSignature(const QByteArray &fileStart);

// Reads every field from the first MinimumFileSize bytes of a save.
void readFields(const QByteArray &head, EditState &state);

// Puts the edited fields into a copy of those bytes; the signature and the chapter stay.
QByteArray withFields(QByteArray head, const EditState &state);

} // namespace SaveLayout

// 1-based position of the war funds, which moves with the chapter; none outside chapters 0 to 5.
std::optional<qint64> FundsPosition(int chapter);
