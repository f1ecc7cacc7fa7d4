#pragma once

#include <QDate>
#include <QString>

#include <vector>

#include "store/ledger_files.h"

enum class Repeat { Day, Week, Month, Year };

// 天, 周, 月, 年; and back (none for other text).
QString RepeatName(Repeat repeat);
std::optional<Repeat> RepeatOfName(const QString& name);

// An entry that repeats by itself: the record it appends and when.
struct RecurringRule {
    qint64 id = 0;
    LedgerKind ledger = LedgerKind::Expense;
    double amount = 0.0;
    QString person;
    QString category;
    QString note;
    Repeat every = Repeat::Month;
    int interval = 1;
    QDate first;
    QDate until;   // none without an end date
    int count = 0; // 0 without a count

    // The n-th date (from 0) of the repetition, its end not regarded. A monthly date on a day
    // the month lacks falls on the month's last day, as does a yearly 29 February.
    QDate DateOf(qint64 n) const;
    // The dates of the rule after `after` (none: from the first date) up to `upTo`, in order.
    std::vector<QDate> DatesBetween(const QDate& after, const QDate& upTo) const;
    // Up to `limit` dates of the rule from `from` on, in order.
    std::vector<QDate> DatesFrom(const QDate& from, int limit) const;
    // The ledger record one occurrence appends.
    LedgerRecord RecordOn(const QDate& date) const;
    bool IsValid() const;
    friend bool operator==(const RecurringRule&, const RecurringRule&) = default;
};

// "每月，从2026-01-31起，共12次": the repetition as the rules list shows it, without spaces.
QString RepetitionText(const RecurringRule& rule);
