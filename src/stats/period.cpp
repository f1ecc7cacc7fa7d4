/*
 * Translates the year and month texts of the selectors into record conditions and date tests.
 * MonthMatcher and YearMatcher parse a text once into numbers, so that testing a record needs no
 * text. PeriodCondition picks the matcher for a period's span, and LedgerSum applies such a
 * condition to the store's open file. A text that no date could produce selects nothing.
 */
#include "stats/period.h"

#include "base/text_functions.h"

namespace {

const QChar kMonthSign = u'月';

// A run of ASCII digits as a number; -1 when the text is empty or holds anything else.
int DigitsValue(QStringView text)
{
    // At most four digits are accepted, so the value stays within 9999 and cannot overflow.
    if (text.isEmpty() || text.size() > 4)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QString MonthKey(QStringView yearText, QStringView monthText)
{
    // Trims the joined key, not its parts, so a space between the year and 年 is not removed and
    // MonthMatcher rejects the key.
    return Trim(yearText.toString() + u'年' + monthText.toString() + kMonthSign);
}

QString YearKey(QStringView yearText) { return Trim(yearText); }

QString MonthPrefix(QStringView dateText)
{
    // 2024年3月15日 gives 2024年3月; a text without 月, such as the empty one, gives an empty prefix.
    const qsizetype at = dateText.indexOf(kMonthSign);
    return at < 0 ? QString() : dateText.first(at + 1).toString();
}

// first() must not be asked for more characters than there are, hence the minimum for short texts.
QString YearPrefix(QStringView dateText) { return dateText.first(std::min<qsizetype>(4, dateText.size())).toString(); }

MonthMatcher::MonthMatcher(QStringView yearText, QStringView monthText)
{
    // A date text's month prefix is always four year digits, 年, the month without a leading
    // zero, 月; only a key of exactly that form can equal one.
    const QString key = MonthKey(yearText, monthText);
    // The shortest valid key, such as 2024年3月, has seven characters; testing the size first also
    // keeps key[4] in range.
    if (key.size() < 7 || key[4] != u'年' || key.back() != kMonthSign)
        return;
    // Six characters are not the month: four year digits, 年 and 月. For 2024年12月 that leaves two,
    // the 12.
    const QStringView month = QStringView(key).sliced(5, key.size() - 6);
    year_ = DigitsValue(QStringView(key).first(4));
    month_ = DigitsValue(month);
    // DigitsValue reads 03 as 3, so the leading zero needs its own test. Its -1 for bad text fails
    // the range checks.
    valid_ = year_ > 0 && month_ >= 1 && month_ <= 12 && !month.startsWith(u'0');
}

YearMatcher::YearMatcher(QStringView yearText)
{
    const QString key = YearKey(yearText);
    matchesUndated_ = key.isEmpty();
    year_ = key.size() == 4 ? DigitsValue(key) : -1;
    valid_ = year_ > 0;
}

bool YearMatcher::Matches(const QDate& date) const
{
    // Undated records are settled here, because a null QDate would otherwise be compared as year
    // 0.
    if (!date.isValid())
        return matchesUndated_;
    return valid_ && date.year() == year_;
}

bool InMonth(const QDate& date, QStringView yearText, QStringView monthText)
{
    // Parses the texts on every call; a loop over records should keep one MonthMatcher instead.
    return MonthMatcher(yearText, monthText).Matches(date);
}

bool InYear(const QDate& date, QStringView yearText) { return YearMatcher(yearText).Matches(date); }

RecordCondition MonthMatcher::Condition(const QString& dateField) const
{
    // Nothing, not All: a malformed month must sum to 0 instead of taking in the whole ledger.
    return valid_ ? RecordCondition::DateInMonth(dateField, year_, month_) : RecordCondition::Nothing();
}

RecordCondition YearMatcher::Condition(const QString& dateField) const
{
    if (matchesUndated_)
        return RecordCondition::DateMissing(dateField);
    return valid_ ? RecordCondition::DateInYear(dateField, year_) : RecordCondition::Nothing();
}

RecordCondition PeriodCondition(const Period& period, const QString& dateField)
{
    switch (period.span) {
    case Period::Span::Month:
        return MonthMatcher(period.yearText, period.monthText).Condition(dateField);
    case Period::Span::Year:
        return YearMatcher(period.yearText).Condition(dateField);
    case Period::Span::AllTime:
        break;
    }
    return RecordCondition::All();
}

MoneySum LedgerSum(RecordStore& store, const QString& amountField, const RecordCondition& condition)
{
    MoneySum sum;
    store.VisitNumbers(amountField, condition, [&sum](std::span<const qint64>, std::span<const double> amounts) {
        for (const double amount : amounts)
            sum.Add(amount);
    });
    return sum;
}
