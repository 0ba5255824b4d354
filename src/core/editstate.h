#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

inline constexpr int CommanderSlotCount = 26;
inline constexpr int StockShipSlotCount = 150;
inline constexpr int TechLevelCount = 8;

// The values of the open save while the user edits them. The main menu fills it from the file;
// the editors change it in memory; only the main menu's save writes it back.
struct EditState
{
    QString SaveFilePath;
    qint16 Chapter = 0;
    qint32 Funds = 0;
    std::array<qint32, CommanderSlotCount> CommanderSlots{};
    std::array<qint32, StockShipSlotCount> StockShips{};
    std::array<qint32, TechLevelCount> TechLevels{};

    bool operator==(const EditState &) const = default;
};
