#pragma once

#include <QDate>
#include <QString>

#include "web/phone_entry.h"

class RecordStore;

// After an expense of this month, its category's line of the month's budget, as the page
// shows it ("餐饮本月已用 85%：1700 / 2000 元"); empty when the category has no budget.
QString BudgetLineAfter(RecordStore& store, const PhoneEntry& entry, const QDate& today);
