#pragma once

#include "find/find_data.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

enum class LedgerChoice { All, Income, Expense };

// The find window's filters, all combined with AND. An empty or unset filter takes every record.
struct FindFilter {
    LedgerChoice ledger = LedgerChoice::All;
    QDate from; // invalid: no lower bound
    QDate to;   // invalid: no upper bound; a record without a date passes only when both are open
    QString person;
    QStringList categories; // any of these, compared as whole texts
    std::optional<double> amountFrom;
    std::optional<double> amountTo;
    QString text; // contained in the note or the category; Latin letters in either case

    bool NeedsNotes() const { return !text.isEmpty(); }
    bool operator==(const FindFilter&) const = default;
};

// The quick picks of the date range, relative to today.
enum class QuickRange { ThisMonth, LastMonth, ThisYear, LastYear, Last12Months, All };
// The first and last day of the range; both invalid for All. 最近12个月 is the current month
// and the eleven before it, whole months.
std::pair<QDate, QDate> DatesOf(QuickRange range, const QDate& today);
QString QuickRangeText(QuickRange range);

// One result row: a record of a ledger by its index (from 0) in that ledger's table.
struct RowRef {
    quint32 packed = 0;
    static RowRef Of(LedgerKind kind, qint32 index)
    {
        return {quint32(index) | (kind == LedgerKind::Expense ? 0x80000000u : 0u)};
    }
    LedgerKind Kind() const { return packed & 0x80000000u ? LedgerKind::Expense : LedgerKind::Income; }
    qint32 Index() const { return qint32(packed & 0x7FFFFFFFu); }
    friend bool operator==(RowRef, RowRef) = default;
};

// The records that pass the filters: the income records in record order, then the expense ones.
std::vector<RowRef> FindRows(const FindData& data, const FindFilter& filter);

// The indexes of one ledger's records among the rows, in record order.
std::vector<qint32> IndexesOf(const std::vector<RowRef>& rows, const LedgerColumns& ledger);
