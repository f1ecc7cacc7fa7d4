/*
 * Adds amounts as a 128-bit count of ten-thousandths and keeps what does not fit that form in a
 * double beside it. AddSlowly takes the amounts the inline Add passes on, UnitsOf scales them from
 * their shortest decimal form, and Fold moves the integer part into the double when it would
 * overflow. No method clears inexact_ once it is set, and Sum, Text and Truncated choose their
 * path by it.
 */
#include "base/money_sum.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/text_functions.h"

namespace {

using Units = __int128;
constexpr int kPlaces = 4;
constexpr Units kUnitsPerYuan = 10000;
// The largest power of ten an amount's digits are scaled by; keeps one amount far below 2^127.
constexpr int kMaxScaling = 20;
constexpr double kInt64Bound = 9223372036854775808.0; // 2^63

// The amount as a whole number of ten-thousandths, when its shortest decimal form has at most
// four places and the number fits (amounts the fast path of Add did not take).
std::optional<Units> UnitsOf(double amount)
{
    // Read the shortest form's digits and exponent.
    std::array<char, 40> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), amount, std::chars_format::scientific);
    const std::string_view form(text.data(), size_t(written.ptr - text.data()));
    const size_t exponentAt = form.find('e');
    int exponent = 0;
    // from_chars accepts a minus but no plus, so the plus of "e+01" is stepped over.
    std::from_chars(form.data() + exponentAt + 1 + (form[exponentAt + 1] == '+'), form.data() + form.size(), exponent);
    Units digits = 0;
    int count = 0;
    for (const char c : form.substr(0, exponentAt))
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
            ++count;
        }
    // 12.5 is written "1.25e+01": digits 125, count 3, exponent 1, so scaling is 3 and the result
    // 125000. 0.00001 gives -1, a fifth decimal place, and is refused.
    const int scaling = kPlaces - (count - 1 - exponent);
    if (scaling < 0 || scaling > kMaxScaling)
        return std::nullopt;
    for (int i = 0; i < scaling; ++i)
        digits *= 10;
    return amount < 0 ? -digits : digits;
}

// "1749.5", "-0.0003", "0": the decimal form of a number of ten-thousandths.
std::string DecimalText(Units units)
{
    const bool negative = units < 0;
    std::string digits;
    // At least five digits are made so that one stands before the point: -3 becomes "00003" and
    // then "-0.0003".
    for (Units rest = negative ? -units : units; rest != 0 || digits.size() <= size_t(kPlaces); rest /= 10)
        digits.insert(digits.begin(), char('0' + int(rest % 10)));
    std::string text = digits.substr(0, digits.size() - kPlaces);
    std::string fraction = digits.substr(digits.size() - kPlaces);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += '.' + fraction;
    return negative ? '-' + text : text;
}

// Reading the decimal text rounds once, to the nearest double; converting the integer and then
// dividing by 10000 could round twice.
double ToDouble(Units units)
{
    const std::string text = DecimalText(units);
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

void MoneySum::Fold()
{
    rest_ += ToDouble(units_);
    units_ = 0;
    inexact_ = true;
}

void MoneySum::AddSlowly(double amount)
{
    const std::optional<Units> units = std::isfinite(amount) ? UnitsOf(amount) : std::nullopt;
    if (!units) {
        rest_ += amount;
        inexact_ = true;
        return;
    }
    Units total = 0;
    // On overflow the old total moves to rest_ and the new amount alone starts the integer part
    // again.
    if (__builtin_add_overflow(units_, *units, &total)) {
        Fold();
        total = *units;
    }
    units_ = total;
}

void MoneySum::Add(const MoneySum& other)
{
    Units total = 0;
    if (__builtin_add_overflow(units_, other.units_, &total)) {
        Fold();
        total = other.units_;
    }
    units_ = total;
    rest_ += other.rest_;
    inexact_ = inexact_ || other.inexact_;
}

void MoneySum::Subtract(const MoneySum& other)
{
    Units difference = 0;
    if (IsExact() && other.IsExact() && !__builtin_sub_overflow(units_, other.units_, &difference)) {
        units_ = difference;
        return;
    }
    // Both sums must be read before units_ is cleared.
    rest_ = Sum() - other.Sum();
    units_ = 0;
    inexact_ = true;
}

double MoneySum::Sum() const { return inexact_ ? ToDouble(units_) + rest_ : ToDouble(units_); }

bool MoneySum::IsFinite() const { return std::isfinite(Sum()); }

QString MoneySum::Text() const
{
    if (!IsFinite())
        return QStringLiteral("溢出");
    if (inexact_)
        return NumberToText(Sum());
    return QString::fromStdString(DecimalText(units_));
}

std::optional<qint64> MoneySum::Truncated() const
{
    if (!IsFinite())
        return std::nullopt;
    if (!inexact_) {
        const Units whole = units_ / kUnitsPerYuan;
        if (whole > std::numeric_limits<qint64>::max() || whole < std::numeric_limits<qint64>::min())
            return std::nullopt;
        return qint64(whole);
    }
    const double whole = std::trunc(Sum());
    // 2^63 itself is one past the largest qint64, while -2^63 still fits, hence the uneven
    // comparisons.
    if (whole >= kInt64Bound || whole < -kInt64Bound)
        return std::nullopt;
    return qint64(whole);
}
