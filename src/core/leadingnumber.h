#pragma once

#include <QStringView>
#include <QtGlobal>

// Reads the number at the start of a typed text, rounds it to the nearest integer (halves to the
// even neighbour) and limits it to [minimum, maximum].
//
// Blanks, tabs and line feeds are ignored wherever they stand, and full-width characters count
// as their ASCII counterparts. The number is an optional sign, decimal digits with an optional
// decimal point and an optional exponent (E or D, optional sign, digits), or "&H" followed by
// hexadecimal digits or "&O" followed by octal digits. Reading stops at the first character that
// cannot continue the number; a text without a number gives 0, which is then limited as well.
qint32 readLeadingNumber(QStringView text, qint32 minimum, qint32 maximum);
