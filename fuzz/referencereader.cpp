/*
 * Reads the leading number of a UTF-16 text and returns it as a rounded, limited 32-bit integer.
 * readLeadingNumber runs the chain: normalised folds full-width characters and drops blanks,
 * longestNumber runs the step automaton and keeps the longest accepted start, and valueOf splits
 * sign, mantissa and exponent and rounds through roundedMagnitude or basedMagnitude. The result is
 * then clamped against the limits as Whole values. Values are kept as decimal-digit strings, and
 * machine integers appear only in steps whose inputs are bounded first.
 */
#include "referencereader.h"

#include <cstdint>
#include <string>

namespace Reference {

namespace {

// ---- The text as the reader sees it ----

std::u16string normalised(std::u16string_view text)
{
    std::u16string result;
    for (char16_t c : text) {
        // Full-width forms U+FF01 to U+FF5E map by a fixed offset onto ASCII 0x21 to 0x7E, so
        // U+FF11 becomes '1'; U+3000 becomes a plain blank, which the next test then drops.
        if (c >= 0xFF01 && c <= 0xFF5E)
            c = char16_t(c - 0xFF01 + 0x21);
        else if (c == 0x3000)
            c = u' ';
        // Blanks are dropped anywhere, not only at the start, so "1 2" reads as 12.
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        result.push_back(c);
    }
    return result;
}

// ---- Finding the number: an automaton, and the longest start it accepts ----

enum class State {
    Start,
    AfterSign,      // "-"
    IntegerDigits,  // "-12"            accepts
    PointAfterInt,  // "-12."           accepts
    PointAlone,     // "-."
    FractionDigits, // "-12.5", ".5"    accepts
    ExponentLetter, // "1e"
    ExponentSign,   // "1e-"
    ExponentDigits, // "1e-3"           accepts
    Ampersand,      // "&"
    HexLetter,      // "&H"
    OctLetter,      // "&O"
    HexDigits,      // "&H1F"           accepts
    OctDigits,      // "&O17"           accepts
    // Dead absorbs every character, and longestNumber stops at it because no later character can
    // lead back to an accepting state.
    Dead,
};

// PointAfterInt accepts, so "12." counts as a number, while a bare sign, a lone point, an exponent
// letter or sign, and "&", "&H" or "&O" without digits do not.
bool accepts(State s)
{
    return s == State::IntegerDigits || s == State::PointAfterInt || s == State::FractionDigits
           || s == State::ExponentDigits || s == State::HexDigits || s == State::OctDigits;
}

bool isDecimalDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isOctalDigit(char16_t c)
{
    return c >= u'0' && c <= u'7';
}

bool isHexDigit(char16_t c)
{
    return isDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isExponentLetter(char16_t c)
{
    return c == u'E' || c == u'e' || c == u'D' || c == u'd';
}

bool isSign(char16_t c)
{
    return c == u'+' || c == u'-';
}

// States that share a case have the same outgoing edges; after "12." the same rules hold as inside
// fraction digits. The hex and octal forms take no sign.
State step(State s, char16_t c)
{
    switch (s) {
    case State::Start:
        if (isSign(c))
            return State::AfterSign;
        if (isDecimalDigit(c))
            return State::IntegerDigits;
        if (c == u'.')
            return State::PointAlone;
        if (c == u'&')
            return State::Ampersand;
        return State::Dead;
    case State::AfterSign:
        if (isDecimalDigit(c))
            return State::IntegerDigits;
        if (c == u'.')
            return State::PointAlone;
        return State::Dead;
    case State::IntegerDigits:
        if (isDecimalDigit(c))
            return State::IntegerDigits;
        if (c == u'.')
            return State::PointAfterInt;
        if (isExponentLetter(c))
            return State::ExponentLetter;
        return State::Dead;
    case State::PointAfterInt:
    case State::FractionDigits:
        if (isDecimalDigit(c))
            return State::FractionDigits;
        if (isExponentLetter(c))
            return State::ExponentLetter;
        return State::Dead;
    case State::PointAlone:
        return isDecimalDigit(c) ? State::FractionDigits : State::Dead;
    case State::ExponentLetter:
        if (isSign(c))
            return State::ExponentSign;
        return isDecimalDigit(c) ? State::ExponentDigits : State::Dead;
    case State::ExponentSign:
    case State::ExponentDigits:
        return isDecimalDigit(c) ? State::ExponentDigits : State::Dead;
    case State::Ampersand:
        if (c == u'H' || c == u'h')
            return State::HexLetter;
        if (c == u'O' || c == u'o')
            return State::OctLetter;
        return State::Dead;
    case State::HexLetter:
    case State::HexDigits:
        return isHexDigit(c) ? State::HexDigits : State::Dead;
    case State::OctLetter:
    case State::OctDigits:
        return isOctalDigit(c) ? State::OctDigits : State::Dead;
    case State::Dead:
        break;
    }
    // Dead falls through the switch to here and stays Dead.
    return State::Dead;
}

// The longest start of the text that the automaton accepts; empty when there is none.
std::u16string longestNumber(const std::u16string &text)
{
    State s = State::Start;
    // acceptedLength keeps the end of the last accepting state, so trailing characters that never
    // complete a number are cut back: "1e+" gives "1" and "&Hx" gives an empty string.
    std::size_t acceptedLength = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        s = step(s, text[i]);
        if (s == State::Dead)
            break;
        if (accepts(s))
            acceptedLength = i + 1;
    }
    return text.substr(0, acceptedLength);
}

// ---- Whole numbers as strings of decimal digits ----

// A magnitude is a string of decimal digits without leading zeros; zero is the empty string.
using Magnitude = std::string;

// A string of zeros only becomes empty, which is how a Magnitude writes zero.
Magnitude withoutLeadingZeros(const std::string &digits)
{
    std::size_t first = 0;
    while (first < digits.size() && digits[first] == '0')
        ++first;
    return digits.substr(first);
}

int compareMagnitudes(const Magnitude &a, const Magnitude &b)
{
    // Without leading zeros the longer string is the larger number; equal lengths compare as text,
    // so "99" < "100" by length and "120" > "119" by digits.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// Trailing 9s turn into 0s and the first other digit is raised; when every digit was 9, or m is
// empty (zero), a 1 goes in front: "199" gives "200", "99" gives "100", "" gives "1".
Magnitude plusOne(Magnitude m)
{
    std::size_t i = m.size();
    while (i > 0 && m[i - 1] == '9') {
        m[i - 1] = '0';
        --i;
    }
    if (i == 0)
        return "1" + m;
    ++m[i - 1];
    return m;
}

struct Whole
{
    bool negative = false; // never set for zero
    Magnitude magnitude;
};

// The sign is cleared for an empty magnitude, so minus zero and zero compare equal.
Whole wholeOf(bool negative, Magnitude magnitude)
{
    return Whole{negative && !magnitude.empty(), std::move(magnitude)};
}

Whole wholeOf(std::int32_t value)
{
    // Widened to 64 bits before negating, because the magnitude of INT32_MIN, 2147483648, has no
    // 32-bit value.
    const std::int64_t wide = value;
    const std::int64_t size = wide < 0 ? -wide : wide;
    return wholeOf(wide < 0, size == 0 ? Magnitude() : std::to_string(size));
}

int compareWholes(const Whole &a, const Whole &b)
{
    // Any negative value is below any non-negative one; between two negatives the larger magnitude
    // is the smaller value, hence the flipped result.
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    const int bySize = compareMagnitudes(a.magnitude, b.magnitude);
    return a.negative ? -bySize : bySize;
}

// Only called for values already limited to a 32-bit range.
std::int32_t toInt32(const Whole &w)
{
    // Summed in 64 bits so that -2147483648 is built from its magnitude before narrowing.
    std::int64_t size = 0;
    for (char digit : w.magnitude)
        size = size * 10 + (digit - '0');
    return std::int32_t(w.negative ? -size : size);
}

// Larger than any 32-bit value; stands for every magnitude at least as large.
const Magnitude Enormous = "1" + std::string(40, '0');

std::string ascii(std::u16string_view digits)
{
    std::string result;
    for (char16_t c : digits)
        result.push_back(char(c));
    return result;
}

// ---- Values ----

Magnitude basedMagnitude(std::u16string_view digits, int base)
{
    const std::string significant = withoutLeadingZeros(ascii(digits));
    // Twelve or more digits in base 8 or 16 are at least 8^11, beyond every 32-bit value.
    if (significant.size() >= 12)
        return Enormous;
    std::uint64_t value = 0;
    for (char c : significant) {
        // Letters fold to lower case by setting bit 0x20, so 'F' and 'f' both give 15.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
    }
    // Converted to decimal text, so "&H1F" gives "31" and joins the same comparisons as decimal
    // values.
    return value == 0 ? Magnitude() : std::to_string(value);
}

// The exponent's value; a magnitude of 10^15 or more is kept as ±10^15, which is as good as
// infinite here: no text holds anywhere near that many digits.
std::int64_t exponentValue(std::u16string_view text)
{
    bool negative = false;
    if (!text.empty() && isSign(text.front())) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    const std::string significant = withoutLeadingZeros(ascii(text));
    // The cap stays unless there are at most 15 significant digits; all zeros leave an empty
    // string, which reads as 0, so "1e00" has exponent 0 and "-007" gives -7.
    std::int64_t value = 1'000'000'000'000'000;
    if (significant.size() <= 15)
        value = significant.empty() ? 0 : std::stoll(significant);
    return negative ? -value : value;
}

// Rounds digits × 10^scale to a whole number, a half to the even neighbour.
Magnitude roundedMagnitude(const std::string &digits, std::int64_t scale)
{
    const Magnitude m = withoutLeadingZeros(digits);
    if (m.empty())
        return {};
    const std::int64_t length = std::int64_t(m.size());
    // A non-negative scale appends zeros; more than 40 zeros already exceed any 32-bit limit, so
    // the value becomes Enormous instead of a string as long as the exponent.
    if (scale >= 0)
        return scale > 40 ? Enormous : m + std::string(std::size_t(scale), '0');

    // Example: digits "125" with scale -1 stand for 12.5, giving integer part "12" and fraction
    // "5".
    const std::int64_t fractionLength = -scale;
    if (fractionLength > length)
        return {}; // below 0.1
    const Magnitude integerPart
        = withoutLeadingZeros(m.substr(0, std::size_t(length - fractionLength)));
    const std::string fraction = m.substr(std::size_t(length - fractionLength));
    // Compare 0.fraction with 0.5.
    const bool restIsZero = fraction.find_first_not_of('0', 1) == std::string::npos;
    const bool aboveHalf = fraction[0] > '5' || (fraction[0] == '5' && !restIsZero);
    const bool exactlyHalf = fraction[0] == '5' && restIsZero;
    const bool integerIsOdd = !integerPart.empty() && (integerPart.back() - '0') % 2 == 1;
    // Ties go to the even neighbour: 12.5 stays 12, 13.5 becomes 14, and 0.5 becomes 0 because an
    // empty integer part counts as even.
    if (aboveHalf || (exactlyHalf && integerIsOdd))
        return plusOne(integerPart);
    return integerPart;
}

Whole valueOf(std::u16string_view number)
{
    if (number.empty())
        return {};
    // The automaton accepts "&" only when H/h or O/o and at least one digit follow, so number[1]
    // exists and the digits start at index 2; these forms are never negative.
    if (number.front() == u'&') {
        const int base = (number[1] == u'H' || number[1] == u'h') ? 16 : 8;
        return wholeOf(false, basedMagnitude(number.substr(2), base));
    }

    bool negative = false;
    if (isSign(number.front())) {
        negative = number.front() == u'-';
        number.remove_prefix(1);
    }
    std::u16string_view mantissa = number;
    std::int64_t exponent = 0;
    // The exponent is found by scanning for E, e, D or d; the mantissa is what precedes it.
    for (std::size_t i = 0; i < number.size(); ++i) {
        if (isExponentLetter(number[i])) {
            mantissa = number.substr(0, i);
            exponent = exponentValue(number.substr(i + 1));
            break;
        }
    }
    const std::size_t point = mantissa.find(u'.');
    std::u16string_view integerDigits = mantissa;
    std::u16string_view fractionDigits;
    if (point != std::u16string_view::npos) {
        integerDigits = mantissa.substr(0, point);
        fractionDigits = mantissa.substr(point + 1);
    }
    // The point is dropped and its place kept in scale: "-1.25e1" gives digits "125" and scale 1 -
    // 2 = -1, which is 12.5, rounded to 12 and then made negative.
    const std::string digits = ascii(integerDigits) + ascii(fractionDigits);
    const std::int64_t scale = exponent - std::int64_t(fractionDigits.size());
    return wholeOf(negative, roundedMagnitude(digits, scale));
}

} // namespace

std::int32_t readLeadingNumber(std::u16string_view text, std::int32_t minimum, std::int32_t maximum)
{
    // A text with no number yields an empty match, which valueOf reads as zero.
    Whole value = valueOf(longestNumber(normalised(text)));
    const Whole highest = wholeOf(maximum);
    const Whole lowest = wholeOf(minimum);
    // The maximum is applied before the minimum, so when minimum exceeds maximum the result is the
    // minimum.
    if (compareWholes(value, highest) > 0)
        value = highest;
    if (compareWholes(value, lowest) < 0)
        value = lowest;
    // After clamping the value lies between two 32-bit limits, which toInt32 requires.
    return toInt32(value);
}

} // namespace Reference
