#pragma once

#include <QString>

#include "base/outcome.h"
#include "budget/budget_month.h"
#include "budget/budget_table.h"
#include "store/field_value.h"

class RecordStore;

// data/预算.edb: one record per category and month with its amount (the empty category for
// all expenses), and one per category with no month that holds its 结转 switch (1 or 0).
// Where records repeat a category and month, the last one counts.
QString BudgetPath();
Layout BudgetLayout();

// The budgets of the file; none when it is missing or not a budget file. The store's open
// file and current record are the same afterwards.
BudgetBook LoadBudgets(RecordStore& store);

// Changes to the budget file, each durable at once; the file is created when missing. The
// store's open file and current record are the same afterwards. A failure, with the reason,
// when nothing could be written.
Outcome<> SetBudget(RecordStore& store, const QString& category, BudgetMonth month, double amount);
Outcome<> UnsetBudget(RecordStore& store, const QString& category, BudgetMonth month);
Outcome<> SetRollover(RecordStore& store, const QString& category, bool on);
// 沿用上月预算: the previous month's own budgets into a month that has none.
Outcome<> CopyLastMonth(RecordStore& store, BudgetMonth month);

// An amount as a budget takes it: at least 0, at most two decimals. None for other text.
std::optional<double> BudgetAmount(const QString& text);
