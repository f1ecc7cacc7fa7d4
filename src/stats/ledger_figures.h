#pragma once

#include "base/money_sum.h"
#include "stats/period.h"
#include "store/ledger_files.h"

#include <array>
#include <optional>

class RecordStore;
class RecordTable;

// The figures the home page, the statistics page and the charts show, computed from the
// ledger files without any window, every sum exact (MoneySum). Each function owns the record
// store while it runs.

// Income, expense and surplus of a period. The surplus is the difference of the two figures
// as shown, not of the unconverted sums.
struct Totals {
    MoneySum income;
    MoneySum expense;
    MoneySum surplus;
};

// Both ledgers summed over the period; a ledger that does not open contributes 0. From the
// ledgers' summaries while both hold (stats/summary_figures.h), else from their records. Every
// record file is closed at the end, except that all-time totals read from the records leave the
// expense ledger open.
Totals PeriodTotals(RecordStore& store, const Period& period);

// The same figures as PeriodTotals for a month, read straight from both ledger files without
// building their images, so that they cost the month's records, not every record. A ledger
// the store itself must read (one not answered so, such as a refused file) is summed from a
// snapshot read. The store's open file and current record stay as they are.
Totals MonthTotalsFromFiles(RecordStore& store, const Period& month);

// The sums of the ledger's amounts per family member, in the order of Persons(), from a snapshot
// read of the ledger as it is now; a record whose person is none of the three texts, compared
// whole, counts for nobody. All 0 for a ledger that does not open. From the ledger's summary
// while it holds. The store's open file and current record stay as they are.
using PersonFigures = std::array<MoneySum, 3>;
PersonFigures PersonSums(RecordStore& store, LedgerKind kind);
// The same over the records of a table of the ledger.
PersonFigures PersonSumsOf(const RecordTable& ledger, LedgerKind kind);

// Each month's sum of one ledger, January first.
using MonthTotals = std::array<MoneySum, 12>;

// The year chart's figures for a year text: the month sums of both ledgers (empty for a
// ledger that did not open) and the value-axis maximum, the largest income amount of all
// time plus the headroom with its fraction dropped (0 over no records, and 0 when that is not
// finite or beyond qint64: the axis then fits the points), from snapshot reads. The chart
// closes the store's open file first, as the year chart page does.
struct YearFigures {
    std::optional<MonthTotals> income;
    std::optional<MonthTotals> expense;
    qint64 axisMaximum = 0;
};
YearFigures YearByMonth(RecordStore& store, const QString& yearText);
// The same over tables of the two ledgers; null for a ledger that did not open.
YearFigures YearByMonthOf(const RecordTable* income, const RecordTable* expense, const QString& yearText);
