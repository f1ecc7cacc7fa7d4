#pragma once

#include <QDate>
#include <QStringList>

#include "base/outcome.h"
#include "recurring/recurring_rule.h"

// No rule starts before this day: the ledgers keep no record before 2000.
inline QDate EarliestRuleDate() { return QDate(2000, 1, 1); }
// Booking more occurrences than this at once is asked about first.
inline constexpr size_t kOccurrencesWithoutQuestion = 100;

// Whether the rule can be kept: an amount above 0 of at most twelve digits and two decimals, a
// family member, a category of its ledger's list (`categories`), a first date from 2000 on, an
// interval of 1 to 1000, a count of 0 (none) to 100000 and an end date not before the first.
// A failure says what is wrong, in words for the user.
Outcome<> CheckRule(const RecurringRule& rule, const QStringList& categories);
