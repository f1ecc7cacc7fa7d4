/*
 * Checks one recurring rule against the limits a kept rule must meet, one after another, and gives
 * back the first that fails as a reason for the user, so a rule with several faults reports one of
 * them at a time.
 */
#include "recurring/rule_check.h"

#include <cmath>

#include "base/text_functions.h"

namespace {

constexpr double kMostAmount = 999999999999.99;

// The product is rarely exact in binary, so a tiny distance from a whole number is let through:
// 0.07 gives 7.000000000000001 and passes, 12.345 gives about 1234.5 and is refused.
bool WholeCents(double amount)
{
    const double cents = amount * 100.0;
    return std::abs(cents - std::round(cents)) < 1e-6;
}

} // namespace

Outcome<> CheckRule(const RecurringRule& rule, const QStringList& categories)
{
    if (!std::isfinite(rule.amount) || rule.amount <= 0.0 || rule.amount > kMostAmount || !WholeCents(rule.amount))
        return FailureReason{QStringLiteral("金额 %1 不是大于 0、最多两位小数的数").arg(NumberToText(rule.amount))};
    if (!Persons().contains(rule.person))
        return FailureReason{QStringLiteral("“%1”不是家庭成员（爸爸、妈妈 或 乖乖）").arg(rule.person)};
    if (!categories.contains(rule.category))
        return FailureReason{QStringLiteral("“%1”不是%2的类别").arg(rule.category, KindName(rule.ledger))};
    if (!rule.first.isValid() || rule.first < EarliestRuleDate())
        return FailureReason{QStringLiteral("起始日期 %1 早于 2000-01-01").arg(rule.first.toString(Qt::ISODate))};
    if (rule.interval < 1 || rule.interval > 1000)
        return FailureReason{QStringLiteral("间隔 %1 不在 1 到 1000 之间").arg(rule.interval)};
    // 0 passes and means no count, although the message speaks of 1 and up.
    if (rule.count < 0 || rule.count > 100000)
        return FailureReason{QStringLiteral("次数 %1 不在 1 到 100000 之间").arg(rule.count)};
    // An invalid date means no end; an end on the first day itself passes.
    if (rule.until.isValid() && rule.until < rule.first)
        return FailureReason{QStringLiteral("结束日期 %1 早于起始日期").arg(rule.until.toString(Qt::ISODate))};
    return {};
}
