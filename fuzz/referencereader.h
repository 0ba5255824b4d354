#pragma once

#include <cstdint>
#include <string_view>

// A second, deliberately plain reader of typed numbers, kept apart from the editor's own so that
// the fuzzer can hold one against the other. It favours being obviously right over being fast:
// it finds the number with a small automaton, keeps every value as a string of decimal digits
// and rounds and limits on those digits.
//
// The rules it follows: full-width characters U+FF01 to U+FF5E stand for their ASCII
// counterparts and U+3000 for a blank; blanks, tabs and line feeds are dropped wherever they
// stand; the number is the longest start of what is left that reads as
//     [+|-] (digits [. digits*] | . digits) [(E|e|D|d) [+|-] digits]
// or as "&" (H|h) hex digits, or "&" (O|o) octal digits; no such start gives 0. The value is
// rounded to a whole number, a half to the even neighbour, then limited: first to the maximum,
// then to the minimum.
namespace Reference {

std::int32_t readLeadingNumber(std::u16string_view text, std::int32_t minimum,
                               std::int32_t maximum);

} // namespace Reference
