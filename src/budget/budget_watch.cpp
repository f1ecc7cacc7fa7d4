/*
 * Keeps this month's spending as a baseline and, when the expense ledger changes, reports the
 * crossings since then and takes a new baseline. A change of the budget file alone renews the
 * baseline without a signal.
 */
#include "budget/budget_watch.h"

#include "budget/budget_file.h"
#include "budget/budget_reading.h"
#include "store/change_notices.h"
#include "store/record_store.h"

BudgetWatch::BudgetWatch(RecordStore& store, Clock clock, QObject* parent)
    : QObject(parent), store_(store), clock_(std::move(clock))
{
    TakeSpending();
    connect(&store_.Notices(), &ChangeNotices::filesChanged, this, &BudgetWatch::Follow);
}

void BudgetWatch::Follow(const QStringList& paths)
{
    if (paths.contains(LedgerPath(LedgerKind::Expense))) {
        // The comparison needs the old baseline, so it comes before TakeSpending replaces it.
        const BudgetWarning warning = CrossingsSince(store_, clock_().date(), spending_);
        TakeSpending();
        emit crossed(warning);
    } else if (paths.contains(BudgetPath())) {
        // A budget set now is measured from the expenses it was set over.
        TakeSpending();
    }
}

void BudgetWatch::TakeSpending()
{
    spending_ = LoadBudgets(store_).isEmpty() ? SpendingByMonth() : ThisMonthSpending(store_, clock_().date());
}
