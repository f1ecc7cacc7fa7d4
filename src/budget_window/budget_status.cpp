/*
 * Turns the crossings of a BudgetWatch into one joined line and an overspent flag for a callback;
 * the watch is a child of owner and is destroyed with it.
 */
#include "budget_window/budget_status.h"

#include "budget/budget_watch.h"

void FollowBudgetCrossings(QObject* owner, RecordStore& store, Clock clock,
                           std::function<void(const QString& line, bool overspent)> show)
{
    auto* watch = new BudgetWatch(store, std::move(clock), owner);
    QObject::connect(watch, &BudgetWatch::crossed, owner, [show = std::move(show)](const BudgetWarning& warning) {
        show(warning.lines.join(QStringLiteral("；")), warning.level == BudgetLevel::Red);
    });
}
