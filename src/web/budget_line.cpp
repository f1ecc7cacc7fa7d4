/*
 * Passes the entry through checks that cost more as they go: its kind and month, then the budgets,
 * then the month's figures. An empty string from any stage means there is nothing to tell.
 */
#include "web/budget_line.h"

#include "budget/budget_file.h"
#include "budget/budget_reading.h"

QString BudgetLineAfter(RecordStore& store, const PhoneEntry& entry, const QDate& today)
{
    const BudgetMonth month = BudgetMonth::Of(today);
    if (entry.kind != LedgerKind::Expense || BudgetMonth::Of(entry.record.date) != month)
        return {};
    // Most categories have no budget: the ledger is read only for one that has.
    if (!LoadBudgets(store).contains(entry.record.category))
        return {};
    const BudgetFigures figures = ReadBudgetFigures(store, month);
    for (const BudgetRow& row : figures.rows)
        if (row.category == entry.record.category && row.budget && row.percent)
            return QStringLiteral("%1本月已用 %2%：%3 / %4 元")
                .arg(row.category)
                .arg(*row.percent)
                .arg(row.spent.Text(), row.budget->Text());
    // Reached when no row of the category has both a budget and a percentage.
    return {};
}
