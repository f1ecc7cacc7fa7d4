/*
 * Turns the rows of a find result into money figures: the totals, the category report and the
 * month report. TotalsOf works straight from the rows, while both reports are built from a
 * ReportSums that SumForReports fills beforehand, one ledger per thread. CategoryReport and
 * MonthReport then only pick from those sums, so one ReportSums can serve both, and the overloads
 * taking rows do the summing first. Category slots are numbered by the ledger's own category
 * texts, so a ReportSums must be used with the data it was made from.
 */
#include "find/find_sums.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "base/packed_date.h"
#include "base/text_functions.h"

MoneySum SumAmounts(const LedgerColumns& ledger, std::span<const qint32> indexes)
{
    MoneySum sum;
    for (const qint32 index : indexes) {
        const double amount = ledger.Amount(index);
        sum.Add(std::isnan(amount) ? 0.0 : amount);
    }
    return sum;
}

MoneySum SurplusOf(const MoneySum& income, const MoneySum& expense)
{
    MoneySum surplus = income;
    surplus.Subtract(expense);
    return surplus;
}

namespace {

// Whether the rows are in record order: the income records ascending, then the expense ones.
bool InRecordOrder(const std::vector<RowRef>& rows)
{
    // Looks for a neighbour that is not strictly greater, so a repeated record counts as out of
    // order too. Empty and single-row results pass.
    return std::adjacent_find(rows.cbegin(), rows.cend(), [](RowRef a, RowRef b) { return a.packed >= b.packed; }) ==
           rows.cend();
}

} // namespace

FindTotals TotalsOf(const FindData& data, const std::vector<RowRef>& rows)
{
    FindTotals totals;
    totals.count = qint64(rows.size());
    if (InRecordOrder(rows)) { // each ledger's amounts added in record order, as below, in one pass
        for (const RowRef row : rows) {
            const double amount = data.Ledger(row.Kind()).Amount(row.Index());
            (row.Kind() == LedgerKind::Income ? totals.income : totals.expense).Add(std::isnan(amount) ? 0.0 : amount);
        }
    } else {
        totals.income = SumAmounts(data.Ledger(LedgerKind::Income), IndexesOf(rows, data.Ledger(LedgerKind::Income)));
        totals.expense =
            SumAmounts(data.Ledger(LedgerKind::Expense), IndexesOf(rows, data.Ledger(LedgerKind::Expense)));
    }
    totals.surplus = SurplusOf(totals.income, totals.expense);
    return totals;
}

namespace {

// Counts months without gaps across years: March 2024 is 2024 * 12 + 2 = 24290, and 24290 / 12 and
// 24290 % 12 + 1 give back 2024 and 3.
int MonthNumber(int year, int month) { return year * 12 + month - 1; }
int MonthOf(qint32 date) { return MonthNumber(PackedYear(date), PackedMonth(date)); }

// One ledger's part of the report sums, and its earliest and latest date.
ReportSums::LedgerSums SumLedger(const LedgerColumns& ledger, const std::vector<RowRef>& rows, qint32& firstDate,
                                 qint32& lastDate)
{
    const std::vector<qint32> indexes = IndexesOf(rows, ledger);
    ReportSums::LedgerSums sums;
    firstDate = 0;
    lastDate = 0;
    // A first pass for the dates alone, since byMonth can be sized only once both ends are known.
    // 0 stands for no date yet, which the minimum has to test for and the maximum does not.
    ledger.ForEachAscending(indexes, [&](const LedgerColumns::Run& run, qint32 at) {
        const qint32 date = run.dates ? run.dates[at] : kNoPackedDate;
        if (date == kNoPackedDate)
            return;
        firstDate = firstDate == 0 ? date : std::min(firstDate, date);
        lastDate = std::max(lastDate, date);
    });
    const qint64 texts = ledger.CategoryTexts().size();
    // One slot more than there are texts: with 3 texts, slots 0 to 2 are theirs and slot 3 takes
    // the records without a category.
    sums.byCategory.resize(size_t(texts) + 1);
    sums.countByCategory.resize(size_t(texts) + 1);
    sums.firstMonth = firstDate ? MonthOf(firstDate) : 0;
    // Both end months count: November 2023 to February 2024 is 24289 - 24286 + 1 = 4 slots.
    // Without a dated record there are none.
    sums.byMonth.resize(firstDate ? size_t(MonthOf(lastDate) - sums.firstMonth + 1) : 0);
    ledger.ForEachAscending(indexes, [&](const LedgerColumns::Run& run, qint32 at) {
        // The position is relative to the run for the run's own arrays, but the ledger's lookup
        // needs the record index, hence run.start is added.
        const quint32 id = run.categories ? run.categories[at] : ledger.CategoryId(run.start + at);
        const size_t slot = id == LedgerColumns::kNoText ? size_t(texts) : size_t(id);
        const double amount = run.amounts && !std::isnan(run.amounts[at]) ? run.amounts[at] : 0.0;
        sums.byCategory[slot].Add(amount);
        sums.all.Add(amount);
        ++sums.countByCategory[slot];
        // An undated record is already in its category and in the overall sum but enters no month,
        // so the months can add up to less than the whole.
        const qint32 date = run.dates ? run.dates[at] : kNoPackedDate;
        if (date != kNoPackedDate)
            sums.byMonth[size_t(MonthOf(date) - sums.firstMonth)].Add(amount);
    });
    return sums;
}

} // namespace

ReportSums SumForReports(const FindData& data, const std::vector<RowRef>& rows)
{
    ReportSums sums;
    std::array<std::pair<qint32, qint32>, 2> spans;
    auto& [expenseFirst, expenseLast] = spans[size_t(LedgerKind::Expense)];
    // Each thread writes only its own pair in spans. The future is declared after spans, so should
    // the income sum throw, its destructor waits for the thread before spans goes away.
    std::future<ReportSums::LedgerSums> expense = std::async(std::launch::async, [&] {
        return SumLedger(data.Ledger(LedgerKind::Expense), rows, expenseFirst, expenseLast);
    });
    auto& [incomeFirst, incomeLast] = spans[size_t(LedgerKind::Income)];
    sums.ledgers[size_t(LedgerKind::Income)] =
        SumLedger(data.Ledger(LedgerKind::Income), rows, incomeFirst, incomeLast);
    // Must come before the loop below, which reads the dates the other thread writes.
    sums.ledgers[size_t(LedgerKind::Expense)] = expense.get();
    for (const auto& [first, last] : spans) {
        if (first == 0)
            continue;
        sums.firstDate = sums.firstDate == 0 ? first : std::min(sums.firstDate, first);
        sums.lastDate = std::max(sums.lastDate, last);
    }
    return sums;
}

std::vector<CategoryShare> CategoryReport(const FindData& data, const ReportSums& sums, LedgerKind kind)
{
    const LedgerColumns& ledger = data.Ledger(kind);
    const ReportSums::LedgerSums& own = sums.ledgers[size_t(kind)];
    const size_t texts = size_t(ledger.CategoryTexts().size());
    std::vector<CategoryShare> report;
    for (size_t id = 0; id < own.byCategory.size(); ++id) {
        // Tested by count, not amount, so a category whose records add up to 0 still appears.
        if (own.countByCategory[id] == 0)
            continue;
        const QString name = id < texts ? ledger.CategoryTexts()[qsizetype(id)] : QString();
        report.push_back({name, own.byCategory[id], 0.0, own.countByCategory[id]});
    }
    const double total = own.all.Sum();
    for (CategoryShare& c : report)
        c.share = total != 0.0 ? c.amount.Sum() / total : 0.0;
    // Stable, so equal amounts stay in slot order, with the records without a category last among
    // them.
    std::stable_sort(report.begin(), report.end(),
                     [](const CategoryShare& a, const CategoryShare& b) { return a.amount.Sum() > b.amount.Sum(); });
    return report;
}

std::vector<CategoryShare> CategoryReport(const FindData& data, const std::vector<RowRef>& rows, LedgerKind kind)
{
    return CategoryReport(data, SumForReports(data, rows), kind);
}

std::vector<MonthFigures> MonthReport(const ReportSums& sums, const QDate& from, const QDate& to)
{
    // A given bound wins over the rows' dates; -1 means neither exists, which, like a reversed
    // range, gives an empty report.
    const int first = from.isValid()   ? MonthNumber(from.year(), from.month())
                      : sums.firstDate ? MonthOf(sums.firstDate)
                                       : -1;
    const int last = to.isValid() ? MonthNumber(to.year(), to.month()) : sums.lastDate ? MonthOf(sums.lastDate) : -1;
    if (first < 0 || last < first)
        return {};
    // Keeps the latest months when the range is too long: 24000 to 24200 starts at 24081, which
    // leaves 120.
    const int start = std::max(first, last - kMaxReportMonths + 1);
    const size_t months = size_t(last - start + 1);
    const auto monthSum = [&](LedgerKind kind, int month) {
        const ReportSums::LedgerSums& own = sums.ledgers[size_t(kind)];
        // Each ledger's months start at its own firstMonth, so the same month can sit at different
        // positions, or outside one ledger's range, where it counts as zero.
        const int at = month - own.firstMonth;
        return at >= 0 && at < int(own.byMonth.size()) ? own.byMonth[size_t(at)] : MoneySum();
    };
    std::vector<MonthFigures> report(months);
    for (size_t m = 0; m < months; ++m) {
        const int month = start + int(m);
        const MoneySum income = monthSum(LedgerKind::Income, month);
        const MoneySum expense = monthSum(LedgerKind::Expense, month);
        report[m].year = month / 12;
        report[m].month = month % 12 + 1;
        report[m].income = income.Sum();
        report[m].expense = expense.Sum();
        report[m].surplus = SurplusOf(income, expense).Sum();
    }
    return report;
}

std::vector<MonthFigures> MonthReport(const FindData& data, const std::vector<RowRef>& rows, const QDate& from,
                                      const QDate& to)
{
    return MonthReport(SumForReports(data, rows), from, to);
}
