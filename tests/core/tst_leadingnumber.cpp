#include "leadingnumber.h"
#include "saverules.h"
#include "testmain.h"

#include <QTest>

#include <limits>

namespace {

// A range the reader limits its number to, as a caller passes it.
struct Range
{
    const char *name;
    qint32 minimum;
    qint32 maximum;
};

// The ranges the editors read in; rows at their edges are written from them.
constexpr Range Funds{"funds", SaveRules::Funds.lowest, SaveRules::Funds.highest};
constexpr Range Level{"level", SaveRules::TechLevel.lowest, SaveRules::TechLevel.highest};
// With the widest range, nothing is clamped away and signs and magnitudes show through.
constexpr Range Widest{"32-bit", std::numeric_limits<qint32>::min(),
                       std::numeric_limits<qint32>::max()};

QString number(qint64 value, int base = 10)
{
    return QString::number(value, base).toUpper();
}

QString repeated(QChar c, qsizetype count)
{
    return QString(count, c);
}

void row(const Range &range, const char *name, const QString &text, qint32 expected)
{
    QTest::addRow("%s: %s", range.name, name) << text << range.minimum << range.maximum << expected;
}

} // namespace

// One table for every caller's range: the range is part of each row.
class tst_LeadingNumber : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
};

void tst_LeadingNumber::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("minimum");
    QTest::addColumn<qint32>("maximum");
    QTest::addColumn<qint32>("expected");

    // Plain numbers and the limits of each range.
    row(Funds, "plain amount", QStringLiteral("5000"), 5000);
    row(Funds, "maximum", number(Funds.maximum), Funds.maximum);
    row(Funds, "one past maximum", number(Funds.maximum + 1), Funds.maximum);
    row(Funds, "leading zeros", QStringLiteral("007"), 7);
    row(Funds, "zero", QStringLiteral("0"), 0);
    row(Funds, "negative amount", QStringLiteral("-500"), 0);
    row(Funds, "minus one", QStringLiteral("-1"), 0);
    row(Funds, "explicit plus sign", QStringLiteral("+42"), 42);
    row(Funds, "negative zero", QStringLiteral("-0"), 0);
    row(Level, "maximum", number(Level.maximum), Level.maximum);
    row(Level, "one past maximum", number(Level.maximum + 1), Level.maximum);
    row(Level, "level from the save above range", number(Level.maximum + 10), Level.maximum);
    row(Level, "funds maximum", number(Funds.maximum), Level.maximum);
    row(Level, "minimum", number(Level.minimum), Level.minimum);
    row(Level, "below the minimum", number(Level.minimum - 1), Level.minimum);
    row(Level, "negative level", QStringLiteral("-7"), 1);
    row(Level, "negative zero", QStringLiteral("-0"), 1);
    row(Widest, "negative number", QStringLiteral("-5"), -5);
    row(Widest, "largest 32-bit value", QStringLiteral("2147483647"), Widest.maximum);
    row(Widest, "one past largest 32-bit value", QStringLiteral("2147483648"), Widest.maximum);
    row(Widest, "smallest 32-bit value", QStringLiteral("-2147483648"), Widest.minimum);
    row(Widest, "one below smallest 32-bit value", QStringLiteral("-2147483649"), Widest.minimum);

    // Texts without a number give 0, which is then limited.
    row(Funds, "empty text", QString(), 0);
    row(Funds, "blanks only", QStringLiteral("  \t "), 0);
    row(Funds, "letters", QStringLiteral("abc"), 0);
    row(Funds, "point alone", QStringLiteral("."), 0);
    row(Funds, "minus alone", QStringLiteral("-"), 0);
    row(Funds, "plus alone", QStringLiteral("+"), 0);
    row(Funds, "two signs", QStringLiteral("+-5"), 0);
    row(Funds, "sign then point", QStringLiteral("-."), 0);
    row(Funds, "exponent without mantissa", QStringLiteral("e5"), 0);
    row(Funds, "Arabic-Indic digit is no digit", QStringLiteral("٣"), 0);
    row(Level, "empty text", QString(), 1);
    row(Level, "letters", QStringLiteral("abc"), 1);
    row(Level, "point alone", QStringLiteral("."), 1);
    row(Level, "minus alone", QStringLiteral("-"), 1);
    row(Level, "hexadecimal without digits", QStringLiteral("&H"), 1);
    row(Level, "octal without octal digits", QStringLiteral("&O9"), 1);

    // Blanks, tabs and line feeds are ignored wherever they stand.
    row(Funds, "blanks between digits", QStringLiteral("1 2 3"), 123);
    row(Funds, "leading and trailing blanks", QStringLiteral("  42  "), 42);
    row(Funds, "tab and line feed inside", QStringLiteral("4\t5\n6"), 456);
    row(Funds, "blank inside fraction", QStringLiteral("12 . 5 1"), 13);
    row(Funds, "blank inside exponent", QStringLiteral("1 e 3"), 1000);
    row(Funds, "carriage return ends number", QStringLiteral("4\r2"), 4);
    row(Level, "blank between digits", QStringLiteral("1 2"), 12);
    row(Level, "line feed between digits", QStringLiteral("2\n5"), 25);
    row(Widest, "negative with blank after sign", QStringLiteral("- 5"), -5);

    // Reading stops at the first character that cannot continue the number.
    row(Funds, "letters after digits", QStringLiteral("123abc"), 123);
    row(Funds, "second point", QStringLiteral("1.2.3"), 1);
    row(Funds, "digit group comma", QStringLiteral("1,000"), 1);
    row(Funds, "minus after digits", QStringLiteral("12-3"), 12);
    row(Funds, "point with no fraction", QStringLiteral("5."), 5);
    row(Funds, "fraction with no integer part", QStringLiteral(".5"), 0);
    row(Funds, "fraction with no integer part above half", QStringLiteral(".6"), 1);
    row(Level, "letters after digits", QStringLiteral("12abc"), 12);
    row(Level, "second point", QStringLiteral("1.2.3"), 1);
    row(Level, "point with no fraction", QStringLiteral("5."), 5);

    // Exponents, E or D in either case.
    row(Funds, "E exponent clamps", QStringLiteral("1e10"), Funds.maximum);
    row(Funds, "capital E exponent", QStringLiteral("1E3"), 1000);
    row(Funds, "D exponent", QStringLiteral("1D3"), 1000);
    row(Funds, "small d exponent", QStringLiteral("2d2"), 200);
    row(Funds, "exponent with plus", QStringLiteral("3e+2"), 300);
    row(Funds, "negative exponent", QStringLiteral("12345e-2"), 123);
    row(Funds, "exponent shifts fraction", QStringLiteral("1.5e2"), 150);
    row(Funds, "negative exponent gives half", QStringLiteral("25e-1"), 2);
    row(Funds, "letter without exponent digits", QStringLiteral("1e"), 1);
    row(Funds, "exponent sign without digits", QStringLiteral("1e+"), 1);
    row(Funds, "exponent minus without digits", QStringLiteral("7e-x"), 7);
    row(Funds, "exponent ends at point", QStringLiteral("2e2.9"), 200);
    row(Funds, "huge exponent", QStringLiteral("1e400"), Funds.maximum);
    row(Funds, "tiny exponent", QStringLiteral("1e-400"), 0);
    row(Funds, "exponent beyond 64 bits", QStringLiteral("1e99999999999999999999999"),
        Funds.maximum);
    row(Funds, "negative exponent beyond 64 bits", QStringLiteral("9e-99999999999999999999999"), 0);
    row(Funds, "zero with huge exponent", QStringLiteral("0e400"), 0);
    row(Level, "E exponent", QStringLiteral("1e1"), 10);
    row(Level, "D exponent", QStringLiteral("4D1"), 40);
    row(Level, "negative exponent gives half", QStringLiteral("35E-1"), 4);
    row(Level, "letter without exponent digits", QStringLiteral("1e"), 1);
    row(Level, "exponent sign without digits", QStringLiteral("3e+"), 3);
    row(Level, "huge exponent", QStringLiteral("1e400"), Level.maximum);
    row(Level, "huge negative number", QStringLiteral("-1e400"), Level.minimum);
    row(Level, "tiny exponent", QStringLiteral("1e-400"), 1);
    row(Widest, "negative exponent on negative number", QStringLiteral("-15e-1"), -2);
    row(Widest, "huge positive", QStringLiteral("1e400"), Widest.maximum);
    row(Widest, "huge negative", QStringLiteral("-1e400"), Widest.minimum);
    row(Widest, "huge negative D exponent", QStringLiteral("-9d99"), Widest.minimum);

    // &H and &O numbers, which are never negative.
    row(Funds, "hexadecimal", QStringLiteral("&H1F"), 31);
    row(Funds, "hexadecimal in small letters", QStringLiteral("&hff"), 255);
    row(Funds, "hexadecimal E is a digit, not an exponent", QStringLiteral("&H1E2"), 482);
    row(Funds, "hexadecimal maximum", "&H" + number(Funds.maximum, 16), Funds.maximum);
    row(Funds, "hexadecimal past maximum", "&H" + number(Funds.maximum + 1, 16), Funds.maximum);
    row(Funds, "hexadecimal beyond 64 bits", QStringLiteral("&HFFFFFFFFFFFFFFFFFF"), Funds.maximum);
    row(Funds, "hexadecimal stops at point", QStringLiteral("&H1.9"), 1);
    row(Funds, "hexadecimal stops at G", QStringLiteral("&H1G"), 1);
    row(Funds, "hexadecimal without digits", QStringLiteral("&H"), 0);
    row(Funds, "hexadecimal with blanks", QStringLiteral("& H 1 0"), 16);
    row(Funds, "octal", QStringLiteral("&O17"), 15);
    row(Funds, "octal in small letters", QStringLiteral("&o777"), 511);
    row(Funds, "octal stops at 8", QStringLiteral("&O18"), 1);
    row(Funds, "octal without octal digits", QStringLiteral("&O9"), 0);
    row(Funds, "ampersand alone", QStringLiteral("&"), 0);
    row(Funds, "ampersand with other letter", QStringLiteral("&X12"), 0);
    row(Funds, "ampersand before digits", QStringLiteral("&12"), 0);
    row(Funds, "sign before hexadecimal", QStringLiteral("-&H10"), 0);
    row(Funds, "sign after base letter", QStringLiteral("&H-10"), 0);
    row(Level, "hexadecimal", QStringLiteral("&H20"), 32);
    row(Level, "hexadecimal zero", QStringLiteral("&H0"), 1);
    row(Level, "hexadecimal beyond 64 bits", QStringLiteral("&HFFFFFFFFFFFFFFFF"), Level.maximum);
    row(Level, "octal maximum", "&O" + number(Level.maximum, 8), Level.maximum);
    row(Level, "octal past maximum", "&O" + number(Level.maximum + 1, 8), Level.maximum);
    row(Widest, "hexadecimal largest 32-bit value", QStringLiteral("&H7FFFFFFF"), Widest.maximum);
    row(Widest, "hexadecimal is never negative", QStringLiteral("&HFFFFFFFF"), Widest.maximum);
    row(Widest, "hexadecimal 64-bit sign pattern", QStringLiteral("&HFFFFFFFFFFFFFFFF"),
        Widest.maximum);
    row(Widest, "octal largest 32-bit value", QStringLiteral("&O17777777777"), Widest.maximum);
    row(Widest, "octal is never negative", QStringLiteral("&O37777777777"), Widest.maximum);

    // Rounding to the nearest whole number, halves to the even neighbour.
    row(Funds, "half rounds down to even 12", QStringLiteral("12.5"), 12);
    row(Funds, "half rounds up to even 14", QStringLiteral("13.5"), 14);
    row(Funds, "half rounds up to even 100", QStringLiteral("99.5"), 100);
    row(Funds, "half with trailing zeros", QStringLiteral("2.500"), 2);
    row(Funds, "just below half", QStringLiteral("0.49999999999999999999"), 0);
    row(Funds, "just above half", QStringLiteral("2.5000000000000000001"), 3);
    row(Funds, "above half", QStringLiteral("7.6"), 8);
    row(Funds, "below half", QStringLiteral("7.4"), 7);
    row(Funds, "half at the top of the field", number(Funds.maximum) + ".5", Funds.maximum);
    row(Funds, "half below the top of the field", number(Funds.maximum - 1) + ".5",
        Funds.maximum - 1 + (Funds.maximum - 1) % 2);
    row(Funds, "negative half", QStringLiteral("-0.5"), 0);
    row(Level, "half rounds up to even 40", QStringLiteral("39.5"), 40);
    row(Level, "half rounds up to even 2", QStringLiteral("1.5"), 2);
    row(Level, "half rounds down to even 2", QStringLiteral("2.5"), 2);
    row(Level, "half rounds up to even 4", QStringLiteral("3.5"), 4);
    row(Level, "half rounds down to even 38", QStringLiteral("38.5"), 38);
    row(Level, "half rounds to zero then raised", QStringLiteral("0.5"), 1);
    row(Level, "half past maximum", number(Level.maximum) + ".5", Level.maximum);
    row(Level, "just below half", QStringLiteral("39.4999"), 39);
    row(Level, "fraction with no integer part", QStringLiteral(".5"), 1);
    row(Widest, "negative half rounds to even -2", QStringLiteral("-2.5"), -2);
    row(Widest, "negative half rounds to even -4", QStringLiteral("-3.5"), -4);
    row(Widest, "negative just above half", QStringLiteral("-2.5000000000000000001"), -3);
    row(Widest, "half below largest rounds down to even", QStringLiteral("2147483646.5"),
        2147483646);
    row(Widest, "half above largest clamps", QStringLiteral("2147483647.5"), Widest.maximum);
    row(Widest, "scaled half rounds to even", QStringLiteral("0.21474836465e10"), 2147483646);

    // Very long texts are read exactly and never overflow.
    row(Funds, "thousand nines", repeated(u'9', 1000), Funds.maximum);
    row(Funds, "thousand leading zeros", repeated(u'0', 1000) + QStringLiteral("42"), 42);
    row(Funds, "thousand-digit fraction just above half",
        QStringLiteral("0.5") + repeated(u'0', 1000) + QStringLiteral("1"), 1);
    row(Funds, "thousand-digit fraction just below five",
        QStringLiteral("4.") + repeated(u'9', 1000), 5);
    row(Funds, "tiny fraction scaled back up",
        QStringLiteral("0.") + repeated(u'0', 998) + QStringLiteral("5e999"), 5);
    row(Funds, "long integer scaled back down",
        QStringLiteral("35") + repeated(u'0', 1000) + QStringLiteral("e-1001"), 4);
    row(Level, "thousand digits", repeated(u'7', 1000), Level.maximum);
    row(Widest, "thousand-digit negative", QStringLiteral("-") + repeated(u'9', 1000),
        Widest.minimum);
    row(Widest, "hexadecimal with leading zeros",
        QStringLiteral("&H") + repeated(u'0', 1000) + QStringLiteral("2A"), 42);

    // Full-width characters count as their ASCII counterparts.
    row(Funds, "full-width digits", QStringLiteral("１２３"), 123);
    row(Funds, "full-width minus", QStringLiteral("－５"), 0);
    row(Funds, "full-width exponent", QStringLiteral("１ｅ１０"), Funds.maximum);
    row(Funds, "full-width D exponent", QStringLiteral("２Ｄ３"), 2000);
    row(Funds, "full-width point and half", QStringLiteral("１２．５"), 12);
    row(Funds, "full-width hexadecimal", QStringLiteral("＆Ｈ１Ｆ"), 31);
    row(Funds, "full-width octal", QStringLiteral("＆ｏ１７"), 15);
    row(Funds, "ideographic space between digits", QStringLiteral("１　２"), 12);
    row(Funds, "full-width digits then letters", QStringLiteral("１２ａｂｃ"), 12);
    row(Funds, "mixed widths", QStringLiteral("1２3"), 123);
    row(Level, "full-width digits", QStringLiteral("２５"), 25);
    row(Level, "full-width minus", QStringLiteral("－７"), 1);
    row(Level, "full-width half", QStringLiteral("４９．５"), 50);
    row(Widest, "full-width negative", QStringLiteral("－５"), -5);
    row(Widest, "full-width exponent", QStringLiteral("１ｅ７"), 10000000);
}

void tst_LeadingNumber::reads()
{
    QFETCH(QString, text);
    QFETCH(qint32, minimum);
    QFETCH(qint32, maximum);
    QFETCH(qint32, expected);

    QCOMPARE(readLeadingNumber(text, minimum, maximum), expected);
}

TALVERO_APPLESS_TEST_MAIN(tst_LeadingNumber)
#include "tst_leadingnumber.moc"
