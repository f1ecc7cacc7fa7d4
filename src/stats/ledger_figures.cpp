/*
 * Computes period totals, sums per person and the year chart's figures from the two ledgers.
 * PeriodTotals, PersonSums and YearByMonth ask the ledger summaries first and read records only
 * when those give no answer. PeriodTotals then opens the ledgers one after the other in the store,
 * while the person and year figures use snapshots. The variants ending in Of take tables already
 * read, so callers that keep their own snapshots get the same arithmetic.
 */
#include "stats/ledger_figures.h"

#include <vector>

#include "base/text_functions.h"
#include "stats/summary_figures.h"
#include "store/record_store.h"

namespace {

constexpr double kAxisHeadroom = 3000.0;

MonthTotals MonthSums(const RecordTable& table, LedgerKind kind, const QString& yearText)
{
    const LedgerFileNames& names = FilesOf(kind);
    std::vector<MonthMatcher> months;
    // Index 0 holds January, so a date in March is checked against months[2] and added to sums[2].
    for (int month = 1; month <= 12; ++month)
        months.emplace_back(yearText, NumberToText(month));
    MonthTotals sums;
    // Every month key of the year names the same year, or none can match: one pass over the
    // records of that year, each read for its month.
    const RecordCondition january = months.front().Condition(names.dateField);
    // A year text that yields no month condition gives twelve zero sums without visiting the
    // records.
    if (january.kind() != RecordCondition::Kind::DateInMonth)
        return sums;
    const int dateColumn = table.ColumnOf(names.dateField);
    table.VisitNumbers(names.amountField, RecordCondition::DateInYear(names.dateField, january.year()),
                       [&](std::span<const qint64> indexes, std::span<const double> amounts) {
                           // Both spans run in parallel: amounts[i] belongs to the record at
                           // indexes[i], whose date has to be fetched separately.
                           for (size_t i = 0; i < indexes.size(); ++i) {
                               const QDate date = AsDate(table.Value(indexes[i], dateColumn));
                               if (months[size_t(date.month() - 1)].Matches(date))
                                   sums[size_t(date.month() - 1)].Add(amounts[i]);
                           }
                       });
    return sums;
}

Totals TotalsOf(const MoneySum& income, const MoneySum& expense)
{
    // The surplus starts as a copy of the income, and the expense is then taken off: 5000 and 3200
    // give 1800. It goes below zero when the expense is larger.
    Totals totals{income, expense, income};
    totals.surplus.Subtract(expense);
    return totals;
}

MoneySum StoreTotal(RecordStore& store, LedgerKind kind, const Period& period)
{
    const LedgerFileNames& names = FilesOf(kind);
    (void)OpenAlone(store, LedgerPath(kind)); // a ledger that does not open sums to 0
    // LedgerSum is given no ledger kind, so it depends on the open just above having made this
    // ledger the store's current one.
    return LedgerSum(store, names.amountField, PeriodCondition(period, names.dateField));
}

MoneySum TableSum(const RecordTable& table, const QString& amountField, const RecordCondition& condition)
{
    MoneySum sum;
    table.VisitNumbers(amountField, condition, [&sum](std::span<const qint64>, std::span<const double> amounts) {
        for (const double amount : amounts)
            sum.Add(amount);
    });
    return sum;
}

} // namespace

Totals PeriodTotals(RecordStore& store, const Period& period)
{
    if (const std::optional<Totals> kept = SummaryTotals(store, period)) {
        store.CloseAll();
        return *kept;
    }
    // The income is held as a value before its file is closed, because summing the expense opens
    // the other ledger in the same store.
    const MoneySum income = StoreTotal(store, LedgerKind::Income, period);
    store.CloseAll();
    const Totals totals = TotalsOf(income, StoreTotal(store, LedgerKind::Expense, period));
    if (period.span != Period::Span::AllTime)
        store.CloseAll();
    return totals;
}

Totals MonthTotalsFromFiles(RecordStore& store, const Period& month)
{
    const auto total = [&](LedgerKind kind) {
        const LedgerFileNames& names = FilesOf(kind);
        MoneySum sum;
        if (RecordStore::VisitMonthInFile(LedgerPath(kind), LedgerLayout(kind), names.amountField,
                                          PeriodCondition(month, names.dateField),
                                          [&sum](double amount) { sum.Add(amount); }))
            return sum;
        // The fallback assigns the sum instead of adding to it, so amounts gathered by an
        // unsuccessful file visit are not counted twice.
        if (const Outcome<RecordTable> ledger = SnapshotOf(store, LedgerPath(kind)))
            sum = TableSum(*ledger, names.amountField, PeriodCondition(month, names.dateField));
        return sum;
    };
    const MoneySum income = total(LedgerKind::Income);
    return TotalsOf(income, total(LedgerKind::Expense));
}

PersonFigures PersonSums(RecordStore& store, LedgerKind kind)
{
    if (const std::optional<PersonFigures> kept = SummaryPersonSums(store, kind))
        return *kept;
    const Outcome<RecordTable> ledger = SnapshotOf(store, LedgerPath(kind));
    return ledger ? PersonSumsOf(*ledger, kind) : PersonFigures{};
}

PersonFigures PersonSumsOf(const RecordTable& ledger, LedgerKind kind)
{
    const LedgerFileNames& names = FilesOf(kind);
    const QStringList& persons = Persons();
    PersonFigures sums;
    // Each person takes a separate pass over the table, and Persons() must hold at least as many
    // names as the array has places.
    for (size_t i = 0; i < sums.size(); ++i)
        sums[i] =
            TableSum(ledger, names.amountField, RecordCondition::TextEquals(names.personField, persons[qsizetype(i)]));
    return sums;
}

YearFigures YearByMonth(RecordStore& store, const QString& yearText)
{
    store.CloseAll();
    if (const std::optional<YearFigures> kept = SummaryYearFigures(store, yearText))
        return *kept;
    const Outcome<RecordTable> income = SnapshotOf(store, LedgerPath(LedgerKind::Income));
    const Outcome<RecordTable> expense = SnapshotOf(store, LedgerPath(LedgerKind::Expense));
    // The pointers refer to tables owned by the two outcomes above, which live until this call has
    // returned.
    return YearByMonthOf(income ? &*income : nullptr, expense ? &*expense : nullptr, yearText);
}

// A null table leaves its months unset, whereas an open ledger without records gives twelve zeros,
// so the chart can tell the two apart.
YearFigures YearByMonthOf(const RecordTable* income, const RecordTable* expense, const QString& yearText)
{
    YearFigures figures;
    if (income) {
        // Adding is monotonic, so the largest amount plus the headroom is the largest of the
        // sums; over no records at all the maximum is 0.
        if (income->Count() > 0) {
            // The maximum covers all income records, not just those of the year: a largest amount
            // of 12000.75 gives 15000.75 and an axis of 15000. The enclosing check keeps an empty
            // ledger at 0 rather than at the headroom alone.
            MoneySum largest(income->Maximum(FilesOf(LedgerKind::Income).amountField));
            largest.Add(kAxisHeadroom);
            figures.axisMaximum = largest.Truncated().value_or(0);
        }
        figures.income = MonthSums(*income, LedgerKind::Income, yearText);
    }
    if (expense)
        figures.expense = MonthSums(*expense, LedgerKind::Expense, yearText);
    return figures;
}
