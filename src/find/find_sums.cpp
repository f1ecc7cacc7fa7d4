/*
 * Adds up the rows found into totals, shares by category and figures by month. Amounts gather in
 * MoneySum and become doubles through Sum only for shares, sorting and the month figures. Rows may
 * arrive in any sorted order, so the reports go through IndexesOf to get each ledger's records
 * back in record order before adding. A missing amount is NaN in the columns and counts as 0 here,
 * though its record is still counted.
 */
#include "find/find_sums.h"

#include <algorithm>
#include <cmath>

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

// Works on a copy of the income. TotalsOf and MonthReport both come here, so their surpluses are
// formed alike.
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
    // The ledger kind is the top bit of packed, so one ascending comparison covers both the kind
    // and the index. It is strict, so a repeated row also gives false; no rows at all give true.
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
        // The indexes are a temporary that the span only points into; it lives until SumAmounts
        // returns, so the span must not be kept longer.
        totals.income = SumAmounts(data.Ledger(LedgerKind::Income), IndexesOf(rows, data.Ledger(LedgerKind::Income)));
        totals.expense =
            SumAmounts(data.Ledger(LedgerKind::Expense), IndexesOf(rows, data.Ledger(LedgerKind::Expense)));
    }
    totals.surplus = SurplusOf(totals.income, totals.expense);
    return totals;
}

std::vector<CategoryShare> CategoryReport(const FindData& data, const std::vector<RowRef>& rows, LedgerKind kind)
{
    const LedgerColumns& ledger = data.Ledger(kind);
    const qsizetype texts = ledger.CategoryTexts().size();
    // Summed in record order, category by category; the last: records without one.
    std::vector<MoneySum> sums(size_t(texts) + 1);
    // Counts decide which categories appear, not sums: a category whose amounts are missing or
    // cancel out is still listed.
    std::vector<qint64> counts(size_t(texts) + 1);
    MoneySum all;
    for (const qint32 index : IndexesOf(rows, ledger)) {
        const quint32 id = ledger.CategoryId(index);
        const size_t slot = id == LedgerColumns::kNoText ? size_t(texts) : size_t(id);
        const double amount = ledger.Amount(index);
        sums[slot].Add(std::isnan(amount) ? 0.0 : amount);
        all.Add(std::isnan(amount) ? 0.0 : amount);
        ++counts[slot];
    }
    std::vector<CategoryShare> report;
    // Goes by ascending id, the order the stable sort below keeps for equal amounts. The extra
    // last slot is reported under a null name.
    for (size_t id = 0; id < sums.size(); ++id) {
        if (counts[id] == 0)
            continue;
        const QString name = id < size_t(texts) ? ledger.CategoryTexts()[qsizetype(id)] : QString();
        report.push_back({name, sums[id], 0.0, counts[id]});
    }
    // Amounts of 30 and 10 give a total of 40 and shares of 0.75 and 0.25. A total of 0 gives
    // shares of 0 instead of a division by zero.
    const double total = all.Sum();
    for (CategoryShare& c : report)
        c.share = total != 0.0 ? c.amount.Sum() / total : 0.0;
    std::stable_sort(report.begin(), report.end(),
                     [](const CategoryShare& a, const CategoryShare& b) { return a.amount.Sum() > b.amount.Sum(); });
    return report;
}

namespace {

// Numbers months consecutively across years: December 2023 is 24287 and January 2024 is 24288.
// Dividing by 12 gives the year back, and the remainder plus 1 the month.
int MonthNumber(int year, int month) { return year * 12 + month - 1; }

// The earliest and latest packed date among the rows; {0, 0} when none has a date.
std::pair<qint32, qint32> DateSpan(const FindData& data, const std::vector<RowRef>& rows)
{
    qint32 first = 0;
    qint32 last = 0;
    for (const RowRef row : rows) {
        const qint32 date = data.Ledger(row.Kind()).PackedDate(row.Index());
        if (date == 0)
            continue;
        // 0 means nothing found yet, so it must not enter the minimum; for the maximum it does no
        // harm.
        first = first == 0 ? date : std::min(first, date);
        last = std::max(last, date);
    }
    return {first, last};
}

} // namespace

std::vector<MonthFigures> MonthReport(const FindData& data, const std::vector<RowRef>& rows, const QDate& from,
                                      const QDate& to)
{
    const auto [firstDate, lastDate] = DateSpan(data, rows);
    const int first = from.isValid() ? MonthNumber(from.year(), from.month())
                      : firstDate    ? MonthNumber(PackedYear(firstDate), PackedMonth(firstDate))
                                     : -1;
    const int last = to.isValid() ? MonthNumber(to.year(), to.month())
                     : lastDate   ? MonthNumber(PackedYear(lastDate), PackedMonth(lastDate))
                                  : -1;
    // Empty when a bound is open and no row has a date to stand in for it, or when the range runs
    // backwards.
    if (first < 0 || last < first)
        return {};
    // The cut drops the oldest months: January 2000 to December 2024 is 24000 to 24299, so start
    // becomes 24180, January 2015.
    const int start = std::max(first, last - kMaxReportMonths + 1);
    const size_t months = size_t(last - start + 1);

    std::vector<MonthFigures> report(months);
    std::vector<MoneySum> incomes(months);
    std::vector<MoneySum> expenses(months);
    for (const LedgerKind kind : kLedgerKinds) {
        const LedgerColumns& ledger = data.Ledger(kind);
        std::vector<MoneySum>& sums = kind == LedgerKind::Income ? incomes : expenses;
        for (const qint32 index : IndexesOf(rows, ledger)) { // each month's amounts in record order
            const qint32 date = ledger.PackedDate(index);
            // An undated record gets -1, which is below any start, so the range check drops it
            // along with the months cut off above.
            const int month = date != kNoPackedDate ? MonthNumber(PackedYear(date), PackedMonth(date)) : -1;
            if (month >= start && month <= last) {
                const double amount = ledger.Amount(index);
                sums[size_t(month - start)].Add(std::isnan(amount) ? 0.0 : amount);
            }
        }
    }
    for (size_t m = 0; m < months; ++m) {
        report[m].year = (start + int(m)) / 12;
        report[m].month = (start + int(m)) % 12 + 1;
        report[m].income = incomes[m].Sum();
        report[m].expense = expenses[m].Sum();
        // Taken from the MoneySums rather than from the two doubles just stored.
        report[m].surplus = SurplusOf(incomes[m], expenses[m]).Sum();
    }
    return report;
}
