#include "stats/kept_sums.h"

#include "stats/summary_figures.h"
#include "store/record_store.h"

PersonFigures KeptPersonSums::Sums(RecordStore& store, LedgerKind kind)
{
    if (const std::optional<PersonFigures> kept = SummaryPersonSums(store, kind))
        return *kept;
    Outcome<RecordTable> ledger = SnapshotOf(store, LedgerPath(kind));
    if (!ledger)
        return PersonFigures{};
    if (!computed_ || !ledger_.SameRecords(*ledger)) {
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
    if (!computed_ || yearText != year_ || !SameRecords(income_, income) || !SameRecords(expense_, expense)) {
        figures_ = YearByMonthOf(income ? &*income : nullptr, expense ? &*expense : nullptr, yearText);
        income_ = std::move(income);
        expense_ = std::move(expense);
        year_ = yearText;
        computed_ = true;
    }
    return figures_;
}
