#pragma once

#include <QString>

#include <functional>

#include "base/clock.h"

class QObject;
class RecordStore;

// The budget warning a window's status line shows: `show` gets, after each change of the expense
// ledger (made here or by another program), the line of the budgets it took past 80 % or 100 %
// this month, and whether one is overspent; an empty line when it crossed none. Follows the
// change notices for as long as owner lives.
void FollowBudgetCrossings(QObject* owner, RecordStore& store, Clock clock,
                           std::function<void(const QString& line, bool overspent)> show);
