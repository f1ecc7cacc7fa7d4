/*
 * Keeps computed figures beside the record tables they came from and reuses them while a fresh
 * snapshot holds the same records. Person and year figures come from the ledger summaries when
 * those answer, and otherwise from the kept result or a new computation. The ledger sum works in
 * finer steps, keeping one sum per run of records and adding up only the runs it has not seen.
 */
#include "stats/kept_sums.h"

#include <cmath>

#include "stats/summary_figures.h"
#include "store/record_store.h"

PersonFigures KeptPersonSums::Sums(RecordStore& store, LedgerKind kind)
{
    // A summary's answer leaves the kept table and sums alone. They may be older by then, but the
    // comparison below checks them before they are used again.
    if (const std::optional<PersonFigures> kept = SummaryPersonSums(store, kind))
        return *kept;
    Outcome<RecordTable> ledger = SnapshotOf(store, LedgerPath(kind));
    if (!ledger)
        return PersonFigures{};
    if (!computed_ || !ledger_.SameRecords(*ledger)) {
        // The sums are computed before Take() moves the table out of the outcome.
        sums_ = PersonSumsOf(*ledger, kind);
        ledger_ = ledger.Take();
        computed_ = true;
    }
    return sums_;
}

namespace {

std::optional<RecordTable> TableOf(Outcome<RecordTable>& ledger)
{
    return ledger ? std::optional<RecordTable>(ledger.Take()) : std::nullopt;
}

// Two ledgers that both failed to open count as the same; one that opened and one that did not
// differ, which forces a new computation.
bool SameRecords(const std::optional<RecordTable>& kept, const std::optional<RecordTable>& now)
{
    return kept.has_value() == now.has_value() && (!kept || kept->SameRecords(*now));
}

} // namespace

YearFigures KeptYearFigures::Figures(RecordStore& store, const QString& yearText)
{
    store.CloseAll();
    if (const std::optional<YearFigures> kept = SummaryYearFigures(store, yearText))
        return *kept;
    Outcome<RecordTable> incomeRead = SnapshotOf(store, LedgerPath(LedgerKind::Income));
    Outcome<RecordTable> expenseRead = SnapshotOf(store, LedgerPath(LedgerKind::Expense));
    std::optional<RecordTable> income = TableOf(incomeRead);
    std::optional<RecordTable> expense = TableOf(expenseRead);
    // The year is compared as text, and a change in either ledger recomputes both halves of the
    // chart.
    if (!computed_ || yearText != year_ || !SameRecords(income_, income) || !SameRecords(expense_, expense)) {
        figures_ = YearByMonthOf(income ? &*income : nullptr, expense ? &*expense : nullptr, yearText);
        income_ = std::move(income);
        expense_ = std::move(expense);
        year_ = yearText;
        computed_ = true;
    }
    return figures_;
}

MoneySum KeptLedgerSum::Sum(const RecordTable& ledger, const QString& amountField)
{
    const int column = ledger.ColumnOf(amountField);
    if (column < 0)
        return MoneySum(); // as a pass over no amounts
    // A new map is filled instead of changing the old one, so sums of runs no longer in the ledger
    // drop out. With three runs of which one changed, two sums are found and one is added up.
    std::unordered_map<const double*, MoneySum> runSums;
    MoneySum total;
    for (int run = 0; run < ledger.RunCount(); ++run) {
        // A run shared with the records summed before is the same run, unchanged: a change
        // copies a run that another table holds before it touches it.
        const std::span<const double> amounts = ledger.Numbers(run, column);
        MoneySum sum;
        if (const auto kept = runSums_.find(amounts.data()); kept != runSums_.end()) {
            sum = kept->second;
        } else {
            for (const double amount : amounts)
                if (!std::isnan(amount)) // no value counts as 0
                    sum.Add(amount);
        }
        total.Add(sum);
        runSums.emplace(amounts.data(), sum);
    }
    // Inexact sums depend on how the additions are grouped, so the run sums are dropped and all
    // amounts are added in one sequence. The next call then starts with no kept runs.
    if (!total.IsExact()) {
        runSums_.clear();
        summed_ = RecordTable();
        MoneySum pass;
        ledger.VisitNumbers(amountField, RecordCondition::All(),
                            [&pass](std::span<const qint64>, std::span<const double> numbers) {
                                for (const double amount : numbers)
                                    pass.Add(amount);
                            });
        return pass;
    }
    runSums_ = std::move(runSums);
    // Holding the table keeps its runs alive, so an address used as a key cannot be reused for
    // other amounts while the map refers to it.
    summed_ = ledger;
    return total;
}
