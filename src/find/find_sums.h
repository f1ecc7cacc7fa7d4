#pragma once

#include "base/money_sum.h"
#include "find/find_filter.h"

#include <QString>

#include <array>
#include <span>
#include <vector>

// The one place where the find window adds money up: the amounts of the ledger's records at
// the indexes, in the order given (record order for every figure), a missing amount as 0,
// exactly (as decimals), as the statistics page sums a ledger.
MoneySum SumAmounts(const LedgerColumns& ledger, std::span<const qint32> indexes);

// 收入, 支出 and 盈余 of the rows, formed as the statistics page forms its figures: each
// ledger's sum in record order, and the surplus as the difference of the two figures as shown.
struct FindTotals {
    qint64 count = 0;
    MoneySum income;
    MoneySum expense;
    MoneySum surplus;
};
FindTotals TotalsOf(const FindData& data, const std::vector<RowRef>& rows);

// The surplus as the statistics page shows it: the shown expense taken from the shown income.
MoneySum SurplusOf(const MoneySum& income, const MoneySum& expense);

// What both reports are made from, summed once per result in one pass over each ledger's
// records among the rows, in record order: the amounts by category and by month.
struct ReportSums {
    struct LedgerSums {
        std::vector<MoneySum> byCategory; // by category number; the last: records without one
        std::vector<qint64> countByCategory;
        MoneySum all;
        int firstMonth = 0;            // the month number (year * 12 + month - 1) of byMonth[0]
        std::vector<MoneySum> byMonth; // each month from the first to the last dated record
    };
    std::array<LedgerSums, 2> ledgers;
    qint32 firstDate = 0; // the earliest and latest date among the rows, 0 when none has one
    qint32 lastDate = 0;
};
ReportSums SumForReports(const FindData& data, const std::vector<RowRef>& rows);

// One category of the category report.
struct CategoryShare {
    QString category;
    MoneySum amount;
    double share = 0.0; // of the report's total, 0 to 1
    qint64 count = 0;
};
// The rows of one ledger by category, the largest amount first (equal amounts by first
// appearance in the ledger).
std::vector<CategoryShare> CategoryReport(const FindData& data, const ReportSums& sums, LedgerKind kind);
std::vector<CategoryShare> CategoryReport(const FindData& data, const std::vector<RowRef>& rows, LedgerKind kind);

// One month of the month report.
struct MonthFigures {
    int year = 0;
    int month = 0;
    double income = 0.0;
    double expense = 0.0;
    double surplus = 0.0;
};
constexpr int kMaxReportMonths = 120;
// Every month from the first to the last day given (or, where a bound is open, of the rows'
// dates), at most the last 120 of them; months without records show 0.
std::vector<MonthFigures> MonthReport(const ReportSums& sums, const QDate& from, const QDate& to);
std::vector<MonthFigures> MonthReport(const FindData& data, const std::vector<RowRef>& rows, const QDate& from,
                                      const QDate& to);
