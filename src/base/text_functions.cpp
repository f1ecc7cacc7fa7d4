/*
 * Converts numbers, dates and counts to text and text to numbers, and trims, cuts or measures
 * text, keeping no state between calls. IsSpace and IsLineBreak settle what counts as a space or a
 * line end; a tab is neither. NumberToText and TextToNumber belong together: what the first writes
 * for a finite value, the second reads back as an equal double.
 */
#include "base/text_functions.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr char16_t kIdeographicSpace = u'\u3000';

bool IsSpace(QChar c) { return c == u' ' || c == kIdeographicSpace; }

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

QString CountText(qint64 count)
{
    // The C locale with its group separator: the same commas whatever the user's locale.
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(count);
}

QString NumberToText(double value)
{
    // -0.0 compares equal to 0.0, so it ends here too and loses its sign.
    if (!std::isfinite(value) || value == 0.0)
        return QStringLiteral("0");
    // Fixed notation of a double never needs more than 310 digits plus sign and point.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

double TextToNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    // from_chars takes neither leading spaces nor a plus sign, so only a minus, the digits and the
    // first point are copied: "+1.2.3" becomes "1.2".
    std::string digits;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            digits += '-';
        ++i;
    }
    bool seenPoint = false;
    bool seenDigit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digits += char(c.unicode());
            seenDigit = true;
        } else if (c == u'.' && !seenPoint) {
            digits += '.';
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0.0;
    double value = 0.0;
    const char* first = digits.data();
    const auto result = std::from_chars(first, first + digits.size(), value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range)
        return digits.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    // Adding 0.0 turns -0.0 into 0.0, so "-0" reads as plain zero.
    return result.ec == std::errc() ? value + 0.0 : 0.0;
}

QString Trim(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

QString DateText(const QDate& date)
{
    if (!date.isValid())
        return {};
    return QStringLiteral("%1年%2月%3日").arg(date.year(), 4, 10, QLatin1Char('0')).arg(date.month()).arg(date.day());
}

QString FirstLine(QStringView text, qsizetype limit)
{
    // The ellipsis comes on top of the limit: "abcdef" with limit 4 gives "abcd…", while "abcd" is
    // returned whole because end reaches its size.
    const qsizetype end =
        std::find_if(text.begin(), text.begin() + std::min(text.size(), limit), IsLineBreak) - text.begin();
    if (end == text.size())
        return text.toString();
    return text.left(end).toString() + u'…';
}

qsizetype LongestUnbreakableRun(const QString& text)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype longest = 0;
    qsizetype previous = 0;
    // toNextBoundary gives -1 when no boundary is left. "to banana" has boundaries at 3 and 9, so
    // runs of 3 and 6, and the result is 6.
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        longest = std::max(longest, at - previous);
        previous = at;
    }
    return longest;
}
