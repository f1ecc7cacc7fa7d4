#pragma once

#include <QDate>
#include <QStringList>

#include <vector>

#include "budget/budget_table.h"
#include "store/ledger_files.h"

class RecordStore;
class RecordTable;

// The expenses of the months from `from` to `to` by category, in one pass over the records.
SpendingByMonth ReadSpending(const RecordTable& expenses, BudgetMonth from, BudgetMonth to);

// What the budget window and the budget command show for a month, read from the files.
struct BudgetFigures {
    BudgetBook book;
    QStringList categories; // the expense categories of the settings page, in its order
    QList<BudgetRow> rows;
};

// Reads the budget file, the expense categories and the expense ledger; the store's open file
// and current record are the same afterwards.
BudgetFigures ReadBudgetFigures(RecordStore& store, BudgetMonth month);

// The 80 % and 100 % crossings of this month's budgets that a change of the expense ledger
// made. The ledger as it is now is read from the store; `undo` holds the records the change
// added (+1) and took away (-1), so that the month as it was before is the month now without
// them. The store's open file and current record are the same afterwards.
struct LedgerChange {
    LedgerRecord record;
    int sign = 1;
};
BudgetWarning CrossingsOfChange(RecordStore& store, const QDate& today, const std::vector<LedgerChange>& undo);

// This month's expenses as they are now, for a later comparison with CrossingsSince.
SpendingByMonth ThisMonthSpending(RecordStore& store, const QDate& today);
BudgetWarning CrossingsSince(RecordStore& store, const QDate& today, const SpendingByMonth& before);
