#include "leadingnumber.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace {

// Magnitudes are carried up to this bound and no further: it lies beyond every 32-bit value, so
// a number that reaches it ends up at the field's limit all the same.
constexpr qint64 BeyondAnyField = qint64(1) << 40;

// Exponents are carried up to this bound; no text is long enough for its digits to reach back
// across it, so a larger exponent could not change the result.
constexpr qint64 ExponentBound = 1'000'000'000'000'000;

// How many integer digits a magnitude may have and still be worked out digit by digit.
constexpr qint64 MostIntegerDigits = 12;

constexpr char16_t FullWidthFirst = u'！'; // U+FF01, the counterpart of '!'
constexpr char16_t FullWidthLast = u'～';  // U+FF5E, the counterpart of '~'
constexpr char16_t FullWidthOffset = FullWidthFirst - u'!';
constexpr char16_t IdeographicSpace = u'　'; // U+3000

char16_t asciiCounterpart(char16_t c)
{
    if (c >= FullWidthFirst && c <= FullWidthLast)
        return c - FullWidthOffset;
    if (c == IdeographicSpace)
        return u' ';
    return c;
}

// The letters that mark a base or an exponent are taken in either case.
bool isLetter(QChar c, char16_t upperCase)
{
    return c == QChar(upperCase) || c == QChar(upperCase + (u'a' - u'A'));
}

bool isSign(QChar c)
{
    return c == u'+' || c == u'-';
}

bool isIgnoredBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// The text as the number reader sees it: full-width characters as ASCII, blanks taken out.
QString compactedText(QStringView text)
{
    QString compacted;
    compacted.reserve(text.size());
    for (const QChar c : text) {
        const char16_t ascii = asciiCounterpart(c.unicode());
        if (!isIgnoredBlank(ascii))
            compacted.append(QChar(ascii));
    }
    return compacted;
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = base;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'z')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'Z')
        value = u - u'A' + 10;
    return value < base ? value : -1;
}

// Appends one digit to a magnitude without ever passing the bound.
qint64 appendDigit(qint64 magnitude, int digit, int base, qint64 bound)
{
    return qMin(magnitude * base + digit, bound);
}

// Reads a run of digits from text[position], moving position past them.
QStringView digitRun(QStringView text, qsizetype &position, int base)
{
    const qsizetype start = position;
    while (position < text.size() && digitValue(text[position], base) >= 0)
        ++position;
    return text.sliced(start, position - start);
}

// "&H1F" or "&O17": a non-negative whole number in base 16 or 8.
std::optional<qint64> readBasedNumber(QStringView text)
{
    if (text.size() < 2 || text[0] != u'&')
        return std::nullopt;
    const int base = isLetter(text[1], u'H') ? 16 : isLetter(text[1], u'O') ? 8 : 0;
    if (base == 0)
        return std::nullopt;
    qsizetype position = 2;
    const QStringView digits = digitRun(text, position, base);
    if (digits.isEmpty())
        return std::nullopt;
    qint64 magnitude = 0;
    for (const QChar digit : digits)
        magnitude = appendDigit(magnitude, digitValue(digit, base), base, BeyondAnyField);
    return magnitude;
}

// A decimal number held exactly: magnitude = significand × 10^exponent, where the significand's
// digits have neither leading nor trailing zeros (no digits at all for zero).
struct DecimalNumber
{
    bool negative = false;
    QByteArray significand;
    qint64 exponent = 0;
};

// Reads the exponent after E or D, if digits follow; without digits the letter ends the number.
qint64 readExponent(QStringView text, qsizetype &position)
{
    if (position >= text.size())
        return 0;
    if (!isLetter(text[position], u'E') && !isLetter(text[position], u'D'))
        return 0;
    qsizetype cursor = position + 1;
    bool negative = false;
    if (cursor < text.size() && isSign(text[cursor])) {
        negative = text[cursor] == u'-';
        ++cursor;
    }
    const QStringView digits = digitRun(text, cursor, 10);
    if (digits.isEmpty())
        return 0;
    position = cursor;
    qint64 exponent = 0;
    for (const QChar digit : digits)
        exponent = appendDigit(exponent, digitValue(digit, 10), 10, ExponentBound);
    return negative ? -exponent : exponent;
}

std::optional<DecimalNumber> readDecimalNumber(QStringView text)
{
    DecimalNumber number;
    qsizetype position = 0;
    if (position < text.size() && isSign(text[position])) {
        number.negative = text[position] == u'-';
        ++position;
    }
    const QStringView integerDigits = digitRun(text, position, 10);
    QStringView fractionDigits;
    if (position < text.size() && text[position] == u'.') {
        ++position;
        fractionDigits = digitRun(text, position, 10);
    }
    if (integerDigits.isEmpty() && fractionDigits.isEmpty())
        return std::nullopt;

    number.exponent = readExponent(text, position) - fractionDigits.size();
    const QByteArray digits = integerDigits.toLatin1() + fractionDigits.toLatin1();
    // Zeros in front change nothing; zeros at the end move into the exponent.
    qsizetype first = 0;
    qsizetype end = digits.size();
    while (first < end && digits.at(first) == '0')
        ++first;
    while (end > first && digits.at(end - 1) == '0')
        --end;
    number.significand = digits.sliced(first, end - first);
    number.exponent += digits.size() - end;
    return number;
}

// Rounds a magnitude to the nearest whole number, a half to the even neighbour, deciding on the
// exact digits. Magnitudes beyond BeyondAnyField come back as BeyondAnyField.
qint64 roundedMagnitude(const DecimalNumber &number)
{
    const QByteArray &digits = number.significand;
    if (digits.isEmpty())
        return 0;
    // Digits before the decimal point; zero or less means the magnitude is below 1.
    const qint64 integerDigitCount = digits.size() + number.exponent;
    if (integerDigitCount > MostIntegerDigits)
        return BeyondAnyField;
    if (integerDigitCount < 0)
        return 0; // below 0.1

    qint64 wholePart = 0;
    for (qint64 i = 0; i < integerDigitCount; ++i) {
        const int digit = i < digits.size() ? digits.at(i) - '0' : 0;
        wholePart = appendDigit(wholePart, digit, 10, BeyondAnyField);
    }
    if (integerDigitCount >= digits.size())
        return wholePart; // no fraction

    // The fraction's digits start at integerDigitCount and, trailing zeros being gone, any
    // digit after a first '5' makes the fraction more than a half.
    const char firstFractionDigit = digits.at(integerDigitCount);
    const bool moreThanHalf
        = firstFractionDigit > '5'
          || (firstFractionDigit == '5' && integerDigitCount + 1 < digits.size());
    const bool exactlyHalf = firstFractionDigit == '5' && integerDigitCount + 1 == digits.size();
    const bool roundUp = moreThanHalf || (exactlyHalf && wholePart % 2 != 0);
    return roundUp ? wholePart + 1 : wholePart;
}

// The rounded value of the number at the start of a compacted text, 0 when there is none.
qint64 roundedLeadingValue(QStringView text)
{
    if (text.startsWith(u'&'))
        return readBasedNumber(text).value_or(0);
    const std::optional<DecimalNumber> number = readDecimalNumber(text);
    if (!number)
        return 0;
    const qint64 magnitude = roundedMagnitude(*number);
    return number->negative ? -magnitude : magnitude;
}

} // namespace

qint32 readLeadingNumber(QStringView text, qint32 minimum, qint32 maximum)
{
    const qint64 value = roundedLeadingValue(compactedText(text));
    // The maximum is applied first, then the minimum.
    return qint32(qMax<qint64>(minimum, qMin<qint64>(value, maximum)));
}
