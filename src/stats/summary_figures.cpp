/*
 * Takes totals, per-person sums and year figures out of the ledgers' stored summaries instead of
 * adding up records. Each entry point first asks the store for the summaries it needs and gives
 * nullopt when one is absent. A period reaches a summary as a RecordCondition, so the rules for
 * matching dates stay with the matchers, and PeriodSum turns the condition's kind into a lookup.
 */
#include "stats/summary_figures.h"

#include "base/text_functions.h"
#include "store/ledger_summary.h"
#include "store/record_store.h"

namespace {

constexpr double kAxisHeadroom = 3000.0;

std::optional<MoneySum> PeriodSum(const LedgerSummary& summary, const RecordCondition& condition)
{
    // Nothing is a real answer, a sum of zero, while nullopt means the summary cannot answer.
    switch (condition.kind()) {
    case RecordCondition::Kind::All:
        return summary.allTime;
    case RecordCondition::Kind::Nothing:
        return MoneySum();
    case RecordCondition::Kind::DateInMonth:
        return summary.Month(condition.year(), condition.month());
    case RecordCondition::Kind::DateInYear:
        return summary.Year(condition.year());
    // Breaking out to nullopt, not to a zero sum, makes SummaryTotals give up both sides.
    case RecordCondition::Kind::DateMissing:
    case RecordCondition::Kind::TextEquals:
        break;
    }
    return std::nullopt;
}

MonthTotals YearMonths(const LedgerSummary& summary, LedgerKind kind, const QString& yearText)
{
    // As the full read: a year key that no January can match matches no month.
    const RecordCondition january = MonthMatcher(yearText, NumberToText(1)).Condition(FilesOf(kind).dateField);
    MonthTotals sums;
    if (january.kind() != RecordCondition::Kind::DateInMonth)
        return sums;
    // January goes to index 0 and December to index 11.
    for (int month = 1; month <= 12; ++month)
        sums[size_t(month - 1)] = summary.Month(january.year(), month);
    return sums;
}

} // namespace

std::optional<Totals> SummaryTotals(RecordStore& store, const Period& period)
{
    const std::shared_ptr<const LedgerSummary> income = store.CurrentSummary(LedgerPath(LedgerKind::Income));
    const std::shared_ptr<const LedgerSummary> expense = store.CurrentSummary(LedgerPath(LedgerKind::Expense));
    if (!income || !expense)
        return std::nullopt;
    const std::optional<MoneySum> incomeSum =
        PeriodSum(*income, PeriodCondition(period, FilesOf(LedgerKind::Income).dateField));
    const std::optional<MoneySum> expenseSum =
        PeriodSum(*expense, PeriodCondition(period, FilesOf(LedgerKind::Expense).dateField));
    if (!incomeSum || !expenseSum)
        return std::nullopt;
    // Surplus starts as the income and then loses the expense: 500 and 320 leave 180.
    Totals totals{*incomeSum, *expenseSum, *incomeSum};
    totals.surplus.Subtract(*expenseSum);
    return totals;
}

std::optional<PersonFigures> SummaryPersonSums(RecordStore& store, LedgerKind kind)
{
    if (const std::shared_ptr<const LedgerSummary> summary = store.CurrentSummary(LedgerPath(kind)))
        return summary->persons;
    return std::nullopt;
}

std::optional<YearFigures> SummaryYearFigures(RecordStore& store, const QString& yearText)
{
    const std::shared_ptr<const LedgerSummary> income = store.CurrentSummary(LedgerPath(LedgerKind::Income));
    const std::shared_ptr<const LedgerSummary> expense = store.CurrentSummary(LedgerPath(LedgerKind::Expense));
    if (!income || !expense)
        return std::nullopt;
    YearFigures figures;
    // A largest income of 5000 gives an axis of 8000; without income records axisMaximum keeps its
    // initial value.
    if (income->count > 0) {
        MoneySum largest(income->maximum);
        largest.Add(kAxisHeadroom);
        figures.axisMaximum = largest.Truncated().value_or(0);
    }
    figures.income = YearMonths(*income, LedgerKind::Income, yearText);
    figures.expense = YearMonths(*expense, LedgerKind::Expense, yearText);
    return figures;
}
