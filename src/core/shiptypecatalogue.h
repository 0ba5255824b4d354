#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The ship types a stock-ship slot can name. A slot holds a code: 0 to 99 is a catalogue entry,
// -1 is an empty slot, and any other value names no ship type and is shown as an empty slot.
inline constexpr int ShipTypeCount = 100;      // codes 0..99
inline constexpr int UnselectedPosition = 100; // list position of "未選択"

// The 101 display texts, positions 0 to 100: the 100 ship types in code order, then "未選択".
// A list filled from it in this order has list position = code.
const QStringList &ShipTypeCatalogue();

// The text to show for a stored code; a code outside 0 to 99 is shown as "未選択".
QString ShipTypeTextOf(qint32 code);

// The code to store for a text: k when the text equals entry k (0 to 99) character for character,
// otherwise -1, the empty slot.
qint32 ShipTypeCodeOf(const QString &text);
