/*
 * Turns UTF-16 text, dates and numbers into the bytes of an export. Every function here appends to
 * the caller's array without clearing it, so a whole row can be built in one buffer, and none
 * keeps changing state, so several threads can format at once into buffers of their own. Text goes
 * out in two ways: AppendUtf8 as it is, AppendXmlText escaped and cut to a limit.
 */
#include "find/export_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "base/packed_date.h"

namespace {

void AppendCodePoint(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        const char bytes[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        out.append(bytes, 2);
    } else if (c < 0x10000) {
        // U+5143 comes out as E5 85 83: its top 4 bits, then twice 6 bits.
        const char bytes[3] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        out.append(bytes, 3);
    } else {
        const char bytes[4] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                               char(0x80 | (c & 0x3F))};
        out.append(bytes, 4);
    }
}

// Calls `each` with every code point of the text; an unpaired surrogate is given as itself.
template <typename Each> void ForEachCodePoint(QStringView text, Each each)
{
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p < end) {
        const char32_t unit = *p++;
        // A pair is joined only when a low half really follows, and p is checked against end
        // before it is read. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000)
            each(0x10000 + ((unit - 0xD800) << 10) + (char32_t(*p++) - 0xDC00));
        else
            each(unit);
    }
}

} // namespace

void AppendUtf8(QByteArray& out, QStringView text)
{
    // A lone surrogate has no valid UTF-8 form, so the replacement character U+FFFD stands in for
    // it; AppendXmlText drops it instead.
    ForEachCodePoint(text, [&](char32_t c) { AppendCodePoint(out, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c); });
}

void AppendIsoDate(QByteArray& out, qint32 packed)
{
    // No date adds nothing, which leaves an empty CSV cell.
    if (packed == kNoPackedDate)
        return;
    const int year = PackedYear(packed);
    const int month = PackedMonth(packed);
    const int day = PackedDay(packed);
    const char text[10] = {char('0' + year / 1000 % 10),
                           char('0' + year / 100 % 10),
                           char('0' + year / 10 % 10),
                           char('0' + year % 10),
                           '-',
                           char('0' + month / 10),
                           char('0' + month % 10),
                           '-',
                           char('0' + day / 10),
                           char('0' + day % 10)};
    out.append(text, 10);
}

void AppendFixed(QByteArray& out, double value)
{
    // The zero test also catches -0.0, which would otherwise be written as -0.
    if (!std::isfinite(value) || value == 0.0) {
        out += '0';
        return;
    }
    // Fixed notation of a double never needs more than 310 digits plus sign and point.
    std::array<char, 400> buffer{};
    // Without a precision, to_chars gives the fewest digits that read back as the same double, so
    // 0.1 stays 0.1; fixed keeps exponents out.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    out.append(buffer.data(), result.ptr - buffer.data());
}

void AppendShortest(QByteArray& out, double value)
{
    std::array<char, 32> buffer{};
    // Here an exponent may appear where that is shorter. The value must be finite to come out as a
    // number, as this is not tested.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value == 0.0 ? 0.0 : value);
    out.append(buffer.data(), result.ptr - buffer.data());
}

void AppendInteger(QByteArray& out, qint64 value)
{
    // The longest value, the lowest qint64, takes 20 characters.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr - buffer.data());
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Whether the text at `p` reads as the sheet's escape of one character, x0041_ after a _.
bool LooksLikeEscape(const char16_t* p, const char16_t* end)
{
    // p stands just after the underscore, so six more characters are needed: x, four hex digits
    // and the closing underscore.
    if (end - p < 6 || (p[0] != u'x' && p[0] != u'X') || p[5] != u'_')
        return false;
    // isxdigit is defined only for unsigned char values and EOF, so characters beyond ASCII are
    // passed as 0, which is no digit.
    return std::all_of(p + 1, p + 5, [](char16_t c) { return std::isxdigit(c < 0x80 ? int(c) : 0) != 0; });
}

void AppendEscape(QByteArray& out, char32_t c)
{
    // Holds four hex digits, so c must not exceed 0xFFFF.
    const char text[7] = {'_',
                          'x',
                          kHexDigits[(c >> 12) & 0xF],
                          kHexDigits[(c >> 8) & 0xF],
                          kHexDigits[(c >> 4) & 0xF],
                          kHexDigits[c & 0xF],
                          '_'};
    out.append(text, 7);
}

} // namespace

// Returns true when the text was cut. The limit counts UTF-16 units of the source, not the bytes
// or escapes written: &amp; counts as 1 and a surrogate pair as 2. With limit 3, two letters and a
// pair keep only the letters, as a pair is never split.
bool AppendXmlText(QByteArray& out, QStringView text, qsizetype limit)
{
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    qsizetype kept = 0;
    while (p < end) {
        char32_t c = *p++;
        if (c >= 0xD800 && c < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            continue; // an unpaired surrogate is no character at all
        kept += c >= 0x10000 ? 2 : 1;
        if (kept > limit)
            return true;
        // Text that merely looks like an escape has its underscore escaped, so that it is read
        // back literally: _x0041_ becomes _x005F_x0041_ and does not turn into A.
        if (c == '_' && LooksLikeEscape(p, end))
            AppendEscape(out, c);
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '\r')
            out += "&#13;";
        else if (!XmlAllows(c))
            AppendEscape(out, c);
        else
            AppendCodePoint(out, c);
    }
    return false;
}
