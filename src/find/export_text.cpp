/*
 * Formats text, dates and numbers straight into the byte buffer of an export. Both text functions
 * walk UTF-16 through ForEachCodePoint and encode with AppendCodePoint, but treat unpaired
 * surrogates differently: AppendUtf8 replaces them, AppendXmlText drops them. Numbers are
 * formatted in a stack buffer and then appended.
 */
#include "find/export_text.h"

#include <array>
#include <charconv>
#include <cmath>

#include "base/packed_date.h"

namespace {

// The lead byte carries the top bits and each further byte six more: U+20AC becomes E2 82 AC.
// Surrogates are not checked here, so callers must replace or drop them first.
void AppendCodePoint(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        const char bytes[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        out.append(bytes, 2);
    } else if (c < 0x10000) {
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
        // The p < end test keeps a high surrogate at the end of the view from reading past it.
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000)
            each(0x10000 + ((unit - 0xD800) << 10) + (char32_t(*p++) - 0xDC00));
        else
            each(unit);
    }
}

} // namespace

void AppendUtf8(QByteArray& out, QStringView text)
{
    ForEachCodePoint(text, [&](char32_t c) { AppendCodePoint(out, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c); });
}

void AppendIsoDate(QByteArray& out, qint32 packed)
{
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
    // Negative zero compares equal to 0.0 and so loses its sign here. NaN and infinity also become
    // 0, so a caller that wants an empty cell must test for NaN first.
    if (!std::isfinite(value) || value == 0.0) {
        out += '0';
        return;
    }
    // Fixed notation of a double never needs more than 310 digits plus sign and point.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    out.append(buffer.data(), result.ptr - buffer.data());
}

void AppendShortest(QByteArray& out, double value)
{
    std::array<char, 32> buffer{};
    // Replaces negative zero with 0.0, which would otherwise print as -0.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value == 0.0 ? 0.0 : value);
    out.append(buffer.data(), result.ptr - buffer.data());
}

void AppendInteger(QByteArray& out, qint64 value)
{
    // The longest qint64 takes 20 characters, sign included.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr - buffer.data());
}

bool AppendXmlText(QByteArray& out, QStringView text, qsizetype limit)
{
    qsizetype kept = 0;
    bool cut = false;
    ForEachCodePoint(text, [&](char32_t c) {
        // The walk cannot be stopped early, so once cut is set the remaining characters are
        // skipped. Dropped characters do not count towards the limit and never cause a cut.
        if (cut || !XmlAllows(c))
            return;
        // Counts UTF-16 units of the source, not bytes written: & counts 1 though it becomes five
        // bytes. With a limit of 3, two letters and an emoji reach 4, so the emoji is left out
        // whole.
        kept += c >= 0x10000 ? 2 : 1;
        if (kept > limit) {
            cut = true;
            return;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            AppendCodePoint(out, c);
        }
    });
    return cut;
}
