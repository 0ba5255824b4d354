#pragma once

#include <QtGlobal>

// What the game accepts in the fields the editor changes; the windows show and apply these, and
// nothing else spells them out. How many slots each field has is in editstate.h.
namespace SaveRules {

// The values a field may be given: the window limits whatever is typed to them.
struct Range
{
    qint32 lowest = 0;
    qint32 highest = 0;
};

inline constexpr Range Funds{0, 999999};
inline constexpr Range TechLevel{1, 50};

// The game keeps at most this many commanders and drops the rest; more may be set all the same.
inline constexpr int CommandersKept = 21;

// How many decimal digits the number has (a minus sign not counted).
constexpr int decimalDigits(qint64 number)
{
    int digits = 1;
    for (number = number < 0 ? -number : number; number >= 10; number /= 10)
        ++digits;
    return digits;
}

} // namespace SaveRules
