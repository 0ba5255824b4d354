#pragma once

#include <QString>
#include <QtGlobal>

#include <iterator>
#include <optional>
#include <set>

// Where the fields sit in a save, written out once from the save format's table of 1-based byte
// positions rather than taken from the program, so that tests hold the program to the format.
// Offsets count from 0: each is its position minus one. Every field but the signature and the
// chapter is an array of little-endian signed 32-bit slots.
namespace SaveFormat {

inline constexpr qint64 SignatureOffset = 1 - 1; // positions 1 to 10, "TURN_TOTAL"
inline constexpr qint64 SignatureLength = 10;
inline constexpr qint64 ChapterOffset = 94 - 1; // positions 94 to 95, signed 16-bit
inline constexpr qint64 SlotWidth = 4;
inline constexpr qint64 EndOfLastField = 37463; // a save this long holds every field

// An array of 32-bit slots: slot i sits at offset + 4·i.
struct SlotArray
{
    qint64 offset;
    int count;

    constexpr qint64 at(int slot) const { return offset + SlotWidth * slot; }
    constexpr qint64 end() const { return at(count); }
};

inline constexpr SlotArray Commanders{464 - 1, 26};    // positions 464 to 567
inline constexpr SlotArray StockShips{33959 - 1, 150}; // positions 33959 to 34558
inline constexpr SlotArray TechLevels{37432 - 1, 8};   // positions 37432 to 37463

// The war funds, one slot whose position moves with the chapter: chapters 3 to 5 share one, and
// any other chapter has none.
inline constexpr std::optional<qint64> fundsOffset(int chapter)
{
    constexpr qint64 positions[] = {5206, 5246, 5258, 5210, 5210, 5210};
    if (chapter < 0 || chapter >= qint64(std::size(positions)))
        return std::nullopt;
    return positions[chapter] - 1;
}

// Every byte a save of this chapter writes: the four fields, 740 bytes, or 736 for a chapter
// without funds.
inline std::set<qint64> writtenOffsets(int chapter)
{
    std::set<qint64> offsets;
    const auto add = [&offsets](qint64 begin, qint64 end) {
        for (qint64 offset = begin; offset < end; ++offset)
            offsets.insert(offset);
    };
    for (const SlotArray &field : {Commanders, StockShips, TechLevels})
        add(field.offset, field.end());
    if (const auto funds = fundsOffset(chapter))
        add(*funds, *funds + SlotWidth);
    return offsets;
}

// The values the game accepts in the fields the editor changes, and how many commanders it keeps,
// as the save format describes them: the windows' limits and notices are held to these.
struct ValueRange
{
    qint32 lowest;
    qint32 highest;
};
inline constexpr ValueRange FundsRange{0, 999999};
inline constexpr ValueRange TechLevelRange{1, 50};
inline constexpr int CommandersKept = 21;

// The number as the windows' Japanese notices write it, in full-width digits ("５０").
inline QString fullWidthDigits(qint64 number)
{
    QString text;
    for (const QChar c : QString::number(number))
        text += c.isDigit() ? QChar(u'０' + (c.unicode() - u'0')) : c;
    return text;
}

} // namespace SaveFormat
