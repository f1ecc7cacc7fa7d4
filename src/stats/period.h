#pragma once

#include "base/money_sum.h"
#include "store/record_store.h"

#include <QDate>
#include <QString>
#include <QStringView>

// Period matching works on date texts: a record is in a month when the leading part of its
// date text up to the first "月" equals the month key, and in a year when its first four
// characters equal the year key. Both keys are built from the selector texts the user sees.

QString MonthKey(QStringView yearText, QStringView monthText);
QString YearKey(QStringView yearText);
QString MonthPrefix(QStringView dateText);
QString YearPrefix(QStringView dateText);

// The text rules above, evaluated for one date. Equivalent to comparing the date's texts
// with the keys, but without building a text per record.
class MonthMatcher {
public:
    MonthMatcher(QStringView yearText, QStringView monthText);
    bool Matches(const QDate& date) const
    {
        return valid_ && date.isValid() && date.year() == year_ && date.month() == month_;
    }
    RecordCondition Condition(const QString& dateField) const;

private:
    bool valid_ = false; // a key that no date text can produce matches nothing
    int year_ = 0;
    int month_ = 0;
};

class YearMatcher {
public:
    explicit YearMatcher(QStringView yearText);
    bool Matches(const QDate& date) const;
    RecordCondition Condition(const QString& dateField) const;

private:
    bool matchesUndated_ = false; // the empty key equals the empty date text of a record without date
    bool valid_ = false;
    int year_ = 0;
};

bool InMonth(const QDate& date, QStringView yearText, QStringView monthText);
bool InYear(const QDate& date, QStringView yearText);

// A period for the totals: all time, one month or one year, with the selector texts.
struct Period {
    enum class Span { AllTime, Month, Year };
    Span span = Span::AllTime;
    QString yearText;
    QString monthText;

    static Period AllTime() { return {}; }
    static Period Month(const QString& year, const QString& month) { return {Span::Month, year, month}; }
    static Period Year(const QString& year) { return {Span::Year, year, {}}; }
};

// The per-record condition of the period on the given date field.
RecordCondition PeriodCondition(const Period& period, const QString& dateField);

// The exact sum of the amount field over the open file's records that meet the condition (all
// of them without one), in one pass; 0 when none qualifies or no file is open.
MoneySum LedgerSum(RecordStore& store, const QString& amountField,
                   const RecordCondition& condition = RecordCondition::All());
