#pragma once

#include <QObject>

#include "base/clock.h"
#include "budget/budget_table.h"

class RecordStore;

// The budget warnings of the status line: after each change of the expense ledger, made here or
// by another program, the 80 % and 100 % crossings of this month's budgets it made. A change is
// measured against this month's expenses as the change before left them.
class BudgetWatch final : public QObject {
    Q_OBJECT
public:
    // Follows the store's change notices from now on.
    BudgetWatch(RecordStore& store, Clock clock, QObject* parent = nullptr);

signals:
    // After each change of the expense ledger; a warning without lines crosses nothing.
    void crossed(const BudgetWarning& warning);

private:
    void Follow(const QStringList& paths);
    // This month's expenses as they are now; none are read while there is no budget.
    void TakeSpending();

    RecordStore& store_;
    Clock clock_;
    SpendingByMonth spending_;
};
