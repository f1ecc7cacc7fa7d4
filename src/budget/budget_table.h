#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

#include "base/money_sum.h"
#include "budget/budget_month.h"

// The budgets of one category, or of all expenses (the empty category): each month's own
// amount, and whether what is left of a month carries into the next.
struct CategoryBudgets {
    std::map<BudgetMonth, double> own;
    bool rollover = false;
};

// Every budget of the budget file, by category; the empty name stands for all expenses.
using BudgetBook = QHash<QString, CategoryBudgets>;

// The expenses of one month: per category, and all of them.
struct MonthSpending {
    QHash<QString, MoneySum> byCategory;
    MoneySum total;
    MoneySum Of(const QString& category) const { return category.isEmpty() ? total : byCategory.value(category); }
    void Add(const QString& category, double amount);
    void Remove(const QString& category, double amount);
};
using SpendingByMonth = std::map<BudgetMonth, MonthSpending>;

// How far a budget is used: below 80 %, from 80 % up to 100 %, past 100 %.
enum class BudgetLevel { Green, Amber, Red };

struct BudgetRow {
    QString category;               // empty for all expenses
    std::optional<MoneySum> budget; // with what was carried into the month; none without a budget
    MoneySum spent;
    std::optional<MoneySum> left;
    // 占比 in whole percent (rounded down); none where the budget is not above zero.
    std::optional<qint64> percent;
    BudgetLevel level = BudgetLevel::Green;
};

// The budget in effect for a category in a month: its own amount; with rollover on, the chain
// from the category's first budgeted month, where a month without its own amount keeps the
// previous month's, and what was left (or overspent) of each month adds to the next.
std::optional<MoneySum> BudgetInEffect(const CategoryBudgets& budgets, BudgetMonth month,
                                       const SpendingByMonth& spending, const QString& category);

// The first month whose spending the budgets in effect for the month depend on.
BudgetMonth FirstMonthNeeded(const BudgetBook& book, BudgetMonth month);

// The table of a month: one row per category of the list that has a budget in effect, sorted
// by 占比, highest first (no budget above zero before any), then the row of all expenses.
QList<BudgetRow> BudgetTable(const BudgetBook& book, const QStringList& categories, BudgetMonth month,
                             const SpendingByMonth& spending);

// The level and percent of spending against a budget.
BudgetLevel LevelOf(const MoneySum& spent, const MoneySum& budget);
std::optional<qint64> PercentOf(const MoneySum& spent, const MoneySum& budget);

// The status lines for each row whose level rose from `before` to `after` in the month
// ("餐饮本月已用 85%：1700 / 2000 元", past 100 % "餐饮本月超支 70.5 元（已用 114%：570.5 / 500 元）"),
// and the highest level they reached: the status line shows an overspend in red, else in amber.
struct BudgetWarning {
    QStringList lines;
    BudgetLevel level = BudgetLevel::Green;
};
BudgetWarning BudgetCrossings(const BudgetBook& book, const QStringList& categories, BudgetMonth month,
                              const SpendingByMonth& before, const SpendingByMonth& after);

// The name a row shows: the category, or 全部支出.
QString RowName(const QString& category);
