// Holds readLeadingNumber against the plain reader in referencereader.cpp on generated texts.
//
// The input bytes are read twice: as UTF-8 (what a user types, full-width forms included;
// malformed sequences become U+FFFD) and as UTF-16 code units in little-endian order, which
// reaches every code unit, lone surrogates included. Each text is read with the ranges of the
// editor's fields and a few others; the result must lie in the range and equal the reference.

#include "leadingnumber.h"
#include "referencereader.h"
#include "saverules.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

struct Range
{
    std::int32_t minimum;
    std::int32_t maximum;
};

constexpr Range Ranges[] = {
    {SaveRules::Funds.lowest, SaveRules::Funds.highest},
    {SaveRules::TechLevel.lowest, SaveRules::TechLevel.highest},
    {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
    {-1000, -10}, // entirely below zero
    {7, 3},       // minimum above maximum: the minimum wins
};

void printText(const std::u16string &text)
{
    std::fputs("text: \"", stderr);
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\')
            std::fputc(char(c), stderr);
        else
            std::fprintf(stderr, "\\u%04X", unsigned(c));
    }
    std::fprintf(stderr, "\" (%zu code units)\n", text.size());
}

[[noreturn]] void fail(const char *what, const std::u16string &text, const Range &range,
                       std::int32_t got, std::int32_t expected)
{
    std::fprintf(stderr, "\n%s for range [%d, %d]: readLeadingNumber gave %d, expected %d\n", what,
                 range.minimum, range.maximum, got, expected);
    printText(text);
    __builtin_trap();
}

void check(const std::u16string &text)
{
    const QStringView view(text.data(), qsizetype(text.size()));
    for (const Range &range : Ranges) {
        const std::int32_t got = readLeadingNumber(view, range.minimum, range.maximum);
        const std::int32_t expected
            = Reference::readLeadingNumber(text, range.minimum, range.maximum);
        if (range.minimum <= range.maximum && (got < range.minimum || got > range.maximum))
            fail("result out of range", text, range, got, expected);
        if (got != expected)
            fail("mismatch with the reference reader", text, range, got, expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString utf8 = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    check(
        std::u16string(reinterpret_cast<const char16_t *>(utf8.utf16()), std::size_t(utf8.size())));

    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    check(units);
    return 0;
}
