/*
 * Tests readLeadingNumber, which reads the number at the start of a text and limits it to a given
 * range. Each _data function fills a table of text and expected value, and QtTest runs the
 * matching test once per row. The three tables use the funds range 0 to 999999, the level range 1
 * to 50 and the whole qint32 range. The rows set down the parsing rules: which characters are
 * skipped or end the number, E and D exponents, &H and &O bases, full-width characters, rounding
 * of halves to the even neighbour, and clamping of the result into the range.
 */
#include "leadingnumber.h"

#include <QTest>

#include <limits>

namespace {

// Bounds for readsFunds. A result below 0 becomes 0 and one above 999999 becomes 999999, as the
// "negative amount" and "one past maximum" rows expect.
constexpr qint32 FundsMinimum = 0;
constexpr qint32 FundsMaximum = 999999;
// Bounds for readsLevel. The value 0, which a text without a number also gives, is raised to 1
// here.
constexpr qint32 LevelMinimum = 1;
constexpr qint32 LevelMaximum = 50;
// The full qint32 span, so only values beyond 32 bits are clamped. That lets negative results and
// their rounding show through.
constexpr qint32 WidestMinimum = std::numeric_limits<qint32>::min();
constexpr qint32 WidestMaximum = std::numeric_limits<qint32>::max();

// Builds the long inputs. For example, repeated(u'9', 1000) is a text of a thousand nines.
QString repeated(QChar c, qsizetype count)
{
    return QString(count, c);
}

} // namespace

class tst_LeadingNumber : public QObject
{
    Q_OBJECT

private slots:
    void readsFunds_data();
    void readsFunds();
    void readsLevel_data();
    void readsLevel();
    void readsAcrossWholeRange_data();
    void readsAcrossWholeRange();

private:
    // All three _data functions call this, so every table has the same column names and types.
    // QFETCH in the tests needs exactly these and fails on a mismatch.
    static void addColumns();
};

void tst_LeadingNumber::addColumns()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("expected");
}

void tst_LeadingNumber::readsFunds_data()
{
    addColumns();

    // Plain amounts and the limits of the field.
    QTest::newRow("plain amount") << QStringLiteral("5000") << 5000;
    QTest::newRow("maximum") << QStringLiteral("999999") << 999999;
    // 1000000 is read in full and then clamped to the maximum. It is not rejected.
    QTest::newRow("one past maximum") << QStringLiteral("1000000") << 999999;
    QTest::newRow("leading zeros") << QStringLiteral("007") << 7;
    QTest::newRow("zero") << QStringLiteral("0") << 0;
    // A negative number is clamped to FundsMinimum rather than treated as no number.
    // readsAcrossWholeRange shows the same text of "－５" read as -5.
    QTest::newRow("negative amount") << QStringLiteral("-500") << 0;
    QTest::newRow("minus one") << QStringLiteral("-1") << 0;
    QTest::newRow("explicit plus sign") << QStringLiteral("+42") << 42;
    QTest::newRow("negative zero") << QStringLiteral("-0") << 0;

    // Texts without a number.
    QTest::newRow("empty text") << QString() << 0;
    QTest::newRow("blanks only") << QStringLiteral("  \t ") << 0;
    QTest::newRow("letters") << QStringLiteral("abc") << 0;
    QTest::newRow("point alone") << QStringLiteral(".") << 0;
    QTest::newRow("minus alone") << QStringLiteral("-") << 0;
    QTest::newRow("plus alone") << QStringLiteral("+") << 0;
    // Only one sign is read. A second sign ends the text with no digits.
    QTest::newRow("two signs") << QStringLiteral("+-5") << 0;
    QTest::newRow("sign then point") << QStringLiteral("-.") << 0;
    QTest::newRow("exponent without mantissa") << QStringLiteral("e5") << 0;
    // Only ASCII and full-width digits count. Other Unicode decimal digits give no number.
    QTest::newRow("Arabic-Indic digit is no digit") << QStringLiteral("٣") << 0;

    // Blanks, tabs and line feeds are ignored wherever they stand.
    QTest::newRow("blanks between digits") << QStringLiteral("1 2 3") << 123;
    QTest::newRow("leading and trailing blanks") << QStringLiteral("  42  ") << 42;
    QTest::newRow("tab and line feed inside") << QStringLiteral("4\t5\n6") << 456;
    // The blanks drop out, so this reads 12.51, which rounds to 13.
    QTest::newRow("blank inside fraction") << QStringLiteral("12 . 5 1") << 13;
    QTest::newRow("blank inside exponent") << QStringLiteral("1 e 3") << 1000;
    // Unlike tab and line feed, a carriage return stops reading, so only the 4 is read.
    QTest::newRow("carriage return ends number") << QStringLiteral("4\r2") << 4;

    // Reading stops at the first character that cannot continue the number.
    QTest::newRow("letters after digits") << QStringLiteral("123abc") << 123;
    // Reading stops at the second point, which leaves 1.2 and rounds to 1.
    QTest::newRow("second point") << QStringLiteral("1.2.3") << 1;
    // A comma is not a digit-group separator. It ends the number after the 1.
    QTest::newRow("digit group comma") << QStringLiteral("1,000") << 1;
    QTest::newRow("minus after digits") << QStringLiteral("12-3") << 12;
    QTest::newRow("point with no fraction") << QStringLiteral("5.") << 5;
    // ".5" is exactly a half, so it rounds to the even neighbour 0. The next row, ".6", rounds to
    // 1.
    QTest::newRow("fraction with no integer part") << QStringLiteral(".5") << 0;
    QTest::newRow("fraction with no integer part above half") << QStringLiteral(".6") << 1;

    // Exponents, E or D in either case.
    QTest::newRow("E exponent clamps") << QStringLiteral("1e7") << 999999;
    QTest::newRow("capital E exponent") << QStringLiteral("1E3") << 1000;
    QTest::newRow("D exponent") << QStringLiteral("1D3") << 1000;
    QTest::newRow("small d exponent") << QStringLiteral("2d2") << 200;
    QTest::newRow("exponent with plus") << QStringLiteral("3e+2") << 300;
    // 12345e-2 is 123.45, which rounds to 123.
    QTest::newRow("negative exponent") << QStringLiteral("12345e-2") << 123;
    QTest::newRow("exponent shifts fraction") << QStringLiteral("1.5e2") << 150;
    // 25e-1 is 2.5, an exact half, so it rounds to the even 2.
    QTest::newRow("negative exponent gives half") << QStringLiteral("25e-1") << 2;
    // An exponent letter with no digits after it is not part of the number. Only the 1 before it
    // is read.
    QTest::newRow("letter without exponent digits") << QStringLiteral("1e") << 1;
    QTest::newRow("exponent sign without digits") << QStringLiteral("1e+") << 1;
    QTest::newRow("exponent minus without digits") << QStringLiteral("7e-x") << 7;
    // The exponent takes no fraction. The point ends it, so this reads 2e2, which is 200.
    QTest::newRow("exponent ends at point") << QStringLiteral("2e2.9") << 200;
    // 1e400 lies beyond the range of a double, yet it still clamps to the maximum. It does not
    // become infinity or zero.
    QTest::newRow("huge exponent") << QStringLiteral("1e400") << 999999;
    QTest::newRow("tiny exponent") << QStringLiteral("1e-400") << 0;
    // An exponent with more digits than 64 bits can hold still saturates instead of wrapping to a
    // small or negative value.
    QTest::newRow("exponent beyond 64 bits")
        << QStringLiteral("1e99999999999999999999999") << 999999;
    QTest::newRow("negative exponent beyond 64 bits")
        << QStringLiteral("9e-99999999999999999999999") << 0;
    // Zero times any power of ten stays 0.
    QTest::newRow("zero with huge exponent") << QStringLiteral("0e400") << 0;

    // &H and &O numbers.
    QTest::newRow("hexadecimal") << QStringLiteral("&H1F") << 31;
    QTest::newRow("hexadecimal in small letters") << QStringLiteral("&hff") << 255;
    // After &H the letter E is the digit 14, so &H1E2 is 1*256 + 14*16 + 2, which is 482.
    QTest::newRow("hexadecimal E is a digit, not an exponent") << QStringLiteral("&H1E2") << 482;
    // &HF423F is 999999 and &HF4240 is 1000000, so the next row clamps.
    QTest::newRow("hexadecimal maximum") << QStringLiteral("&HF423F") << 999999;
    QTest::newRow("hexadecimal past maximum") << QStringLiteral("&HF4240") << 999999;
    QTest::newRow("hexadecimal beyond 64 bits") << QStringLiteral("&HFFFFFFFFFFFFFFFFFF") << 999999;
    QTest::newRow("hexadecimal stops at point") << QStringLiteral("&H1.9") << 1;
    QTest::newRow("hexadecimal stops at G") << QStringLiteral("&H1G") << 1;
    QTest::newRow("hexadecimal without digits") << QStringLiteral("&H") << 0;
    // Blanks between the ampersand, the base letter and the digits are skipped, which leaves &H10,
    // or 16.
    QTest::newRow("hexadecimal with blanks") << QStringLiteral("& H 1 0") << 16;
    QTest::newRow("octal") << QStringLiteral("&O17") << 15;
    QTest::newRow("octal in small letters") << QStringLiteral("&o777") << 511;
    // 8 is no octal digit, so reading stops after the 1.
    QTest::newRow("octal stops at 8") << QStringLiteral("&O18") << 1;
    QTest::newRow("octal without octal digits") << QStringLiteral("&O9") << 0;
    QTest::newRow("ampersand alone") << QStringLiteral("&") << 0;
    // An ampersand followed by anything other than H or O gives no number, even when digits
    // follow.
    QTest::newRow("ampersand with other letter") << QStringLiteral("&X12") << 0;
    QTest::newRow("ampersand before digits") << QStringLiteral("&12") << 0;
    QTest::newRow("sign before hexadecimal") << QStringLiteral("-&H10") << 0;
    QTest::newRow("sign after base letter") << QStringLiteral("&H-10") << 0;

    // Rounding to the nearest whole number, halves to the even neighbour.
    QTest::newRow("half rounds down to even 12") << QStringLiteral("12.5") << 12;
    QTest::newRow("half rounds up to even 14") << QStringLiteral("13.5") << 14;
    QTest::newRow("half rounds up to even 100") << QStringLiteral("99.5") << 100;
    QTest::newRow("half with trailing zeros") << QStringLiteral("2.500") << 2;
    QTest::newRow("just below half") << QStringLiteral("0.49999999999999999999") << 0;
    // A double would store this text as exactly 2.5 and give 2. The expected 3 needs the digits to
    // be compared exactly.
    QTest::newRow("just above half") << QStringLiteral("2.5000000000000000001") << 3;
    QTest::newRow("above half") << QStringLiteral("7.6") << 8;
    QTest::newRow("below half") << QStringLiteral("7.4") << 7;
    // 999999.5 rounds to the even 1000000, which is then clamped back to 999999.
    QTest::newRow("half at the top of the field") << QStringLiteral("999999.5") << 999999;
    QTest::newRow("half below the top of the field") << QStringLiteral("999998.5") << 999998;
    // -0.5 rounds to the even 0, which is also the minimum.
    QTest::newRow("negative half") << QStringLiteral("-0.5") << 0;

    // Very long texts are read exactly and never overflow.
    QTest::newRow("thousand nines") << repeated(u'9', 1000) << 999999;
    QTest::newRow("thousand leading zeros") << repeated(u'0', 1000) + QStringLiteral("42") << 42;
    // The single trailing 1 after a thousand zeros puts the value just above a half, so it rounds
    // up to 1.
    QTest::newRow("thousand-digit fraction just above half")
        << QStringLiteral("0.5") + repeated(u'0', 1000) + QStringLiteral("1") << 1;
    // 4.999... with a thousand nines is below 5 but nearer to it, so it rounds to 5.
    QTest::newRow("thousand-digit fraction just below five")
        << QStringLiteral("4.") + repeated(u'9', 1000) << 5;
    // The 5 stands 999 places after the point, so the value is 5e-999. Scaled by e999 it is
    // exactly 5.
    QTest::newRow("tiny fraction scaled back up")
        << QStringLiteral("0.") + repeated(u'0', 998) + QStringLiteral("5e999") << 5;
    // This is 35 times 10 to the 1000, scaled by 10 to the -1001, which gives 3.5 and rounds to
    // the even 4.
    QTest::newRow("long integer scaled back down")
        << QStringLiteral("35") + repeated(u'0', 1000) + QStringLiteral("e-1001") << 4;

    // Full-width characters count as their ASCII counterparts.
    QTest::newRow("full-width digits") << QStringLiteral("１２３") << 123;
    // The full-width minus is a sign. -5 is clamped to 0 here.
    QTest::newRow("full-width minus") << QStringLiteral("－５") << 0;
    QTest::newRow("full-width exponent") << QStringLiteral("１ｅ７") << 999999;
    // ２Ｄ３ reads as 2D3, which is 2000.
    QTest::newRow("full-width D exponent") << QStringLiteral("２Ｄ３") << 2000;
    QTest::newRow("full-width point and half") << QStringLiteral("１２．５") << 12;
    QTest::newRow("full-width hexadecimal") << QStringLiteral("＆Ｈ１Ｆ") << 31;
    QTest::newRow("full-width octal") << QStringLiteral("＆ｏ１７") << 15;
    // The ideographic space is skipped like an ASCII blank.
    QTest::newRow("ideographic space between digits") << QStringLiteral("１　２") << 12;
    QTest::newRow("full-width digits then letters") << QStringLiteral("１２ａｂｃ") << 12;
    QTest::newRow("mixed widths") << QStringLiteral("1２3") << 123;
}

void tst_LeadingNumber::readsFunds()
{
    QFETCH(QString, text);
    QFETCH(qint32, expected);

    // Runs once per readsFunds_data row, with the row's text and expected value.
    QCOMPARE(readLeadingNumber(text, FundsMinimum, FundsMaximum), expected);
}

void tst_LeadingNumber::readsLevel_data()
{
    addColumns();

    // Limits of the field.
    QTest::newRow("maximum") << QStringLiteral("50") << 50;
    QTest::newRow("one past maximum") << QStringLiteral("51") << 50;
    QTest::newRow("level from the save above range") << QStringLiteral("60") << 50;
    // Any value above 50 is clamped, whatever its size.
    QTest::newRow("funds maximum") << QStringLiteral("999999") << 50;
    QTest::newRow("minimum") << QStringLiteral("1") << 1;
    // 0 is below the level minimum, so it is raised to 1.
    QTest::newRow("zero") << QStringLiteral("0") << 1;
    QTest::newRow("negative level") << QStringLiteral("-7") << 1;
    QTest::newRow("negative zero") << QStringLiteral("-0") << 1;

    // Texts without a number give 0, which is then raised to the minimum.
    QTest::newRow("empty text") << QString() << 1;
    QTest::newRow("letters") << QStringLiteral("abc") << 1;
    QTest::newRow("point alone") << QStringLiteral(".") << 1;
    QTest::newRow("minus alone") << QStringLiteral("-") << 1;
    QTest::newRow("hexadecimal without digits") << QStringLiteral("&H") << 1;
    QTest::newRow("octal without octal digits") << QStringLiteral("&O9") << 1;

    // Rounding, halves to the even neighbour.
    QTest::newRow("half rounds up to even 50") << QStringLiteral("49.5") << 50;
    QTest::newRow("half rounds up to even 2") << QStringLiteral("1.5") << 2;
    QTest::newRow("half rounds down to even 2") << QStringLiteral("2.5") << 2;
    QTest::newRow("half rounds up to even 4") << QStringLiteral("3.5") << 4;
    QTest::newRow("half rounds down to even 48") << QStringLiteral("48.5") << 48;
    // 0.5 rounds to the even 0 first, and only then is it raised to 1.
    QTest::newRow("half rounds to zero then raised") << QStringLiteral("0.5") << 1;
    // 50.5 rounds to the even 50, so no clamping is needed.
    QTest::newRow("half past maximum") << QStringLiteral("50.5") << 50;
    QTest::newRow("just below half") << QStringLiteral("49.4999") << 49;
    QTest::newRow("fraction with no integer part") << QStringLiteral(".5") << 1;

    // Blanks and stopping.
    QTest::newRow("letters after digits") << QStringLiteral("12abc") << 12;
    QTest::newRow("blank between digits") << QStringLiteral("1 2") << 12;
    QTest::newRow("line feed between digits") << QStringLiteral("2\n5") << 25;
    QTest::newRow("second point") << QStringLiteral("1.2.3") << 1;
    QTest::newRow("point with no fraction") << QStringLiteral("5.") << 5;

    // Exponents and other bases.
    QTest::newRow("E exponent") << QStringLiteral("1e1") << 10;
    QTest::newRow("D exponent") << QStringLiteral("5D1") << 50;
    // 35E-1 is 3.5, which rounds to the even 4.
    QTest::newRow("negative exponent gives half") << QStringLiteral("35E-1") << 4;
    QTest::newRow("letter without exponent digits") << QStringLiteral("1e") << 1;
    QTest::newRow("exponent sign without digits") << QStringLiteral("3e+") << 3;
    QTest::newRow("huge exponent") << QStringLiteral("1e400") << 50;
    // The sign is kept through a huge exponent, so the value clamps to the minimum, not the
    // maximum.
    QTest::newRow("huge negative number") << QStringLiteral("-1e400") << 1;
    QTest::newRow("tiny exponent") << QStringLiteral("1e-400") << 1;
    QTest::newRow("hexadecimal") << QStringLiteral("&H20") << 32;
    // &H0 is 0, which is raised to the minimum 1.
    QTest::newRow("hexadecimal zero") << QStringLiteral("&H0") << 1;
    QTest::newRow("hexadecimal beyond 64 bits") << QStringLiteral("&HFFFFFFFFFFFFFFFF") << 50;
    // &O62 is 6*8 + 2, which is 50. &O63 is 51 and is clamped.
    QTest::newRow("octal maximum") << QStringLiteral("&O62") << 50;
    QTest::newRow("octal past maximum") << QStringLiteral("&O63") << 50;
    QTest::newRow("thousand digits") << repeated(u'7', 1000) << 50;

    // Full-width input.
    QTest::newRow("full-width digits") << QStringLiteral("２５") << 25;
    QTest::newRow("full-width minus") << QStringLiteral("－７") << 1;
    QTest::newRow("full-width half") << QStringLiteral("４９．５") << 50;
}

void tst_LeadingNumber::readsLevel()
{
    QFETCH(QString, text);
    QFETCH(qint32, expected);

    // The same parse as readsFunds, with only the bounds changed to 1 and 50.
    QCOMPARE(readLeadingNumber(text, LevelMinimum, LevelMaximum), expected);
}

// With the widest range, nothing is clamped away and signs and magnitudes show through.
void tst_LeadingNumber::readsAcrossWholeRange_data()
{
    addColumns();

    QTest::newRow("negative number") << QStringLiteral("-5") << -5;
    // A blank between the sign and the digits is skipped like any other blank.
    QTest::newRow("negative with blank after sign") << QStringLiteral("- 5") << -5;
    QTest::newRow("full-width negative") << QStringLiteral("－５") << -5;
    // With no clamping, the full 10000000 from 1e7 comes through.
    QTest::newRow("full-width exponent") << QStringLiteral("１ｅ７") << 10000000;
    QTest::newRow("negative half rounds to even -2") << QStringLiteral("-2.5") << -2;
    QTest::newRow("negative half rounds to even -4") << QStringLiteral("-3.5") << -4;
    // The digit far past the point makes this a little more than -2.5 in size, so it goes to -3
    // and not to the even -2.
    QTest::newRow("negative just above half") << QStringLiteral("-2.5000000000000000001") << -3;
    // -15e-1 is -1.5, which rounds to the even -2.
    QTest::newRow("negative exponent on negative number") << QStringLiteral("-15e-1") << -2;
    QTest::newRow("largest 32-bit value") << QStringLiteral("2147483647") << WidestMaximum;
    // 2147483648 does not wrap to a negative value. It clamps to the largest qint32.
    QTest::newRow("one past largest 32-bit value") << QStringLiteral("2147483648") << WidestMaximum;
    QTest::newRow("smallest 32-bit value") << QStringLiteral("-2147483648") << WidestMinimum;
    QTest::newRow("one below smallest 32-bit value")
        << QStringLiteral("-2147483649") << WidestMinimum;
    QTest::newRow("half below largest rounds down to even")
        << QStringLiteral("2147483646.5") << 2147483646;
    // 2147483647.5 would round to the even 2147483648, which lies outside qint32, so it clamps.
    QTest::newRow("half above largest clamps") << QStringLiteral("2147483647.5") << WidestMaximum;
    // 0.21474836465e10 is 2147483646.5, an exact half, which rounds to the even 2147483646.
    QTest::newRow("scaled half rounds to even") << QStringLiteral("0.21474836465e10") << 2147483646;
    QTest::newRow("huge positive") << QStringLiteral("1e400") << WidestMaximum;
    QTest::newRow("huge negative") << QStringLiteral("-1e400") << WidestMinimum;
    QTest::newRow("huge negative D exponent") << QStringLiteral("-9d99") << WidestMinimum;
    QTest::newRow("thousand-digit negative")
        << QStringLiteral("-") + repeated(u'9', 1000) << WidestMinimum;
    QTest::newRow("hexadecimal largest 32-bit value")
        << QStringLiteral("&H7FFFFFFF") << WidestMaximum;
    // &HFFFFFFFF is read as the magnitude 4294967295, not as the 32-bit pattern for -1, so it
    // clamps to the largest value.
    QTest::newRow("hexadecimal is never negative") << QStringLiteral("&HFFFFFFFF") << WidestMaximum;
    QTest::newRow("hexadecimal 64-bit sign pattern")
        << QStringLiteral("&HFFFFFFFFFFFFFFFF") << WidestMaximum;
    // &O17777777777 is 2^31 - 1, and &O37777777777 is 2^32 - 1.
    QTest::newRow("octal largest 32-bit value") << QStringLiteral("&O17777777777") << WidestMaximum;
    QTest::newRow("octal is never negative") << QStringLiteral("&O37777777777") << WidestMaximum;
    // The thousand leading zeros drop out, which leaves &H2A, or 42.
    QTest::newRow("hexadecimal with leading zeros")
        << QStringLiteral("&H") + repeated(u'0', 1000) + QStringLiteral("2A") << 42;
}

void tst_LeadingNumber::readsAcrossWholeRange()
{
    QFETCH(QString, text);
    QFETCH(qint32, expected);

    QCOMPARE(readLeadingNumber(text, WidestMinimum, WidestMaximum), expected);
}

// No QApplication is created, because readLeadingNumber needs no widgets.
QTEST_APPLESS_MAIN(tst_LeadingNumber)
#include "tst_leadingnumber.moc"
