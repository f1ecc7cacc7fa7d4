/*
 * Turns a repetition rule into calendar dates and into the text that describes it. DateOf works
 * out the date of one index straight from the first date; DatesBetween and DatesFrom walk that
 * index upwards, dropping dates before their window and stopping at the rule's count, its end date
 * or an invalid date. The index counts from the rule's first date, not from the window, so the
 * count limit covers the dates already past as well.
 */
#include "recurring/recurring_rule.h"

#include <algorithm>

namespace {

// Cuts the day to the month's length: day 31 in February 2026 gives the 28th.
QDate MonthDate(int year, int month, int day)
{
    const QDate firstDay(year, month, 1);
    return QDate(year, month, std::min(day, firstDay.daysInMonth()));
}

} // namespace

QString RepeatName(Repeat repeat)
{
    switch (repeat) {
    case Repeat::Day:
        return QStringLiteral("天");
    case Repeat::Week:
        return QStringLiteral("周");
    case Repeat::Month:
        return QStringLiteral("月");
    case Repeat::Year:
        return QStringLiteral("年");
    }
    return {};
}

std::optional<Repeat> RepeatOfName(const QString& name)
{
    for (const Repeat repeat : {Repeat::Day, Repeat::Week, Repeat::Month, Repeat::Year})
        if (RepeatName(repeat) == name)
            return repeat;
    return std::nullopt;
}

QDate RecurringRule::DateOf(qint64 n) const
{
    const qint64 step = n * interval;
    switch (every) {
    case Repeat::Day:
        return first.addDays(step);
    case Repeat::Week:
        return first.addDays(7 * step);
    case Repeat::Month: {
        // Months are counted from year 0. For 2026-01-31 and a step of 1 this is 24313: year 2026,
        // remainder 1, so February, cut to the 28th. A step of 2 starts from the first date again
        // and gives 31 March, so the cut never carries over.
        const qint64 months = qint64(first.year()) * 12 + first.month() - 1 + step;
        // The invalid date returned past year 9999 is what ends the loops of the callers.
        if (months / 12 > 9999)
            return {};
        return MonthDate(int(months / 12), int(months % 12) + 1, first.day());
    }
    case Repeat::Year:
        if (first.year() + step > 9999)
            return {};
        return MonthDate(int(first.year() + step), first.month(), first.day());
    }
    return {};
}

bool RecurringRule::IsValid() const
{
    // An end date equal to the first date is allowed and leaves a single date.
    return first.isValid() && interval >= 1 && count >= 0 && (!until.isValid() || until >= first) &&
           std::isfinite(amount);
}

std::vector<QDate> RecurringRule::DatesBetween(const QDate& after, const QDate& upTo) const
{
    std::vector<QDate> dates;
    if (!IsValid())
        return dates;
    // Daily and weekly dates are evenly spaced: start near `after` instead of at the first.
    qint64 n = 0;
    if (after.isValid() && after > first && (every == Repeat::Day || every == Repeat::Week)) {
        // Every 2 weeks from 2026-01-01 with `after` 2026-02-01: 31 days / 14 gives n = 2,
        // 2026-01-29, which the loop drops, then 2026-02-12. Rounding down means no date is jumped
        // over.
        const qint64 spacing = qint64(interval) * (every == Repeat::Week ? 7 : 1);
        n = first.daysTo(after) / spacing;
    }
    for (;; ++n) {
        if (count > 0 && n >= count)
            break;
        const QDate date = DateOf(n);
        if (!date.isValid() || date > upTo || (until.isValid() && date > until))
            break;
        if (!after.isValid() || date > after)
            dates.push_back(date);
    }
    return dates;
}

std::vector<QDate> RecurringRule::DatesFrom(const QDate& from, int limit) const
{
    std::vector<QDate> dates;
    if (!IsValid())
        return dates;
    qint64 n = 0;
    if (from > first && (every == Repeat::Day || every == Repeat::Week)) {
        const qint64 spacing = qint64(interval) * (every == Repeat::Week ? 7 : 1);
        n = first.daysTo(from) / spacing;
    }
    for (; int(dates.size()) < limit; ++n) {
        if (count > 0 && n >= count)
            break;
        const QDate date = DateOf(n);
        if (!date.isValid() || (until.isValid() && date > until))
            break;
        // `from` itself counts here, while DatesBetween leaves out `after`.
        if (date >= from)
            dates.push_back(date);
    }
    return dates;
}

LedgerRecord RecurringRule::RecordOn(const QDate& date) const { return {amount, date, person, category, note}; }

QString RepetitionText(const RecurringRule& rule)
{
    QString text = rule.interval == 1 ? QStringLiteral("每%1").arg(RepeatName(rule.every))
                                      : QStringLiteral("每%1%2").arg(rule.interval).arg(RepeatName(rule.every));
    text += QStringLiteral("，从%1起").arg(rule.first.toString(Qt::ISODate));
    if (rule.until.isValid())
        text += QStringLiteral("，到%1止").arg(rule.until.toString(Qt::ISODate));
    if (rule.count > 0)
        text += QStringLiteral("，共%1次").arg(rule.count);
    return text;
}
