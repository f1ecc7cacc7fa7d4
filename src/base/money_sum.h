#pragma once

#include <QString>

#include <optional>

// A sum of money amounts added exactly as decimals: each amount counts as the shortest decimal
// that reads back as the same double (the form NumberToText shows), held as a whole number of
// ten-thousandths of a yuan in 128 bits. So 0.1 + 0.2 is 0.3, and 0.3 - 0.3 is 0.
//
// Exact for amounts of up to four decimal places, in any number and order, for sums far beyond
// 10^14 yuan. An amount of more places, or too large for the scaled integer, is added as a
// double; the sum is then the nearest double to the exact part plus those (files written by
// other programs). A NaN or infinite amount, or a sum beyond the doubles, leaves the sum not
// finite for good.
class MoneySum final {
public:
    MoneySum() = default;
    explicit MoneySum(double amount) { Add(amount); }

    void Add(double amount)
    {
        // Most amounts: scale to ten-thousandths, round, and check that this decimal reads back
        // as the amount. Below 2^37 two decimals of four places never read as the same double
        // (the doubles there lie at most 2^-16 apart), so the check is exact; adding a large
        // constant and taking it away rounds to a whole number without a library call.
        if (amount > -kFastLimit && amount < kFastLimit) {
            const double scaled = (amount * kScale + kRounding) - kRounding;
            Units total = 0;
            if (scaled / kScale == amount &&
                !__builtin_add_overflow(units_, Units(static_cast<long long>(scaled)), &total)) {
                units_ = total;
                return;
            }
        }
        AddSlowly(amount);
    }
    void Add(const MoneySum& other);
    // Takes away another sum as the two read when shown: exactly when both are exact, else as
    // the difference of their doubles.
    void Subtract(const MoneySum& other);

    // The nearest double (the correctly rounded value of an exact sum).
    double Sum() const;
    bool IsFinite() const;
    bool IsExact() const { return !inexact_; }
    // The plain figure, no exponent, no grouping, no unit: "0.3", "1749.5", "-200", "0". An
    // exact sum gives all its digits; another the NumberToText form of Sum(); one that is not
    // finite gives "溢出".
    QString Text() const;
    // The whole yuan, the fraction dropped (toward zero); none when not finite or beyond qint64.
    std::optional<qint64> Truncated() const;

private:
    using Units = __int128; // ten-thousandths of a yuan
    static constexpr double kScale = 10000.0;
    static constexpr double kFastLimit = 137438953472.0;    // 2^37
    static constexpr double kRounding = 6755399441055744.0; // 1.5 * 2^52

    void AddSlowly(double amount);
    void Fold();

    Units units_ = 0;
    double rest_ = 0.0; // what was added as doubles
    bool inexact_ = false;
};
