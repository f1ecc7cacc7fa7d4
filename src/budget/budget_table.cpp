/*
 * Works out budgets, rows and warnings from a budget book and the spending by month, without
 * touching files. RowsWithBudget asks BudgetInEffect for the budget of a category and passes it
 * with the spending to RowOf, which derives what is left, the percent and the level. BudgetTable
 * sorts those rows by share, and BudgetCrossings compares two sets of them, made from the spending
 * before and after a change. Ratios are compared as whole 128-bit units by cross-multiplying, so
 * no rounded quotient decides a level or a place in the table.
 */
#include "budget/budget_table.h"

#include <algorithm>
#include <cmath>

namespace {

using Units = __int128; // ten-thousandths of a yuan

// The sum as a whole number of ten-thousandths: exactly from its decimal text when it is exact.
Units UnitsOf(const MoneySum& sum)
{
    // An inexact sum has no decimal text to rely on, so it is rounded to the nearest unit.
    if (!sum.IsExact() || !sum.IsFinite())
        return Units(std::llround(sum.Sum() * 10000.0));
    const QString text = sum.Text();
    const bool negative = text.startsWith(u'-');
    Units whole = 0;
    Units fraction = 0;
    int places = 0;
    bool inFraction = false;
    for (const QChar c : text) {
        if (c == u'.') {
            inFraction = true;
        } else if (c.isDigit()) {
            if (inFraction) {
                fraction = fraction * 10 + c.digitValue();
                ++places;
            } else {
                whole = whole * 10 + c.digitValue();
            }
        }
    }
    // Pads the fraction to four places: "35.5" gives whole 35 and fraction 5, padded to 5000, so
    // 355000 units.
    for (; places < 4; ++places)
        fraction *= 10;
    const Units units = whole * 10000 + fraction;
    // The sign is read from the text and applied last, because "-0.5" has a whole part of 0 that
    // could not carry it.
    return negative ? -units : units;
}

// The row must have a budget, which is dereferenced here; BudgetCrossings checks that first. The
// percent can still be missing, when the budget is not above zero, and then shows as a dash.
QString CrossingLine(const BudgetRow& row)
{
    const QString percent = row.percent ? QStringLiteral("%1%").arg(*row.percent) : QStringLiteral("—");
    if (row.level == BudgetLevel::Red) {
        MoneySum over = row.spent;
        over.Subtract(*row.budget);
        return QStringLiteral("%1本月超支 %2 元（已用 %3：%4 / %5 元）")
            .arg(RowName(row.category), over.Text(), percent, row.spent.Text(), row.budget->Text());
    }
    return QStringLiteral("%1本月已用 %2：%3 / %4 元")
        .arg(RowName(row.category), percent, row.spent.Text(), row.budget->Text());
}

// Without a budget, left and percent stay empty and the level stays Green. An overspent budget
// gives a negative left.
BudgetRow RowOf(const QString& category, const std::optional<MoneySum>& budget, const MoneySum& spent)
{
    BudgetRow row;
    row.category = category;
    row.budget = budget;
    row.spent = spent;
    if (budget) {
        MoneySum left = *budget;
        left.Subtract(spent);
        row.left = left;
        row.percent = PercentOf(spent, *budget);
        row.level = LevelOf(spent, *budget);
    }
    return row;
}

// Whether a row appears depends on the book, the month and the categories, not on the spending.
// Two calls that differ in spending alone therefore return the same rows in the same order, which
// BudgetCrossings needs to pair them by index.
QList<BudgetRow> RowsWithBudget(const BudgetBook& book, const QStringList& categories, BudgetMonth month,
                                const SpendingByMonth& spending)
{
    QList<BudgetRow> rows;
    const auto spentIn = [&](const QString& category) {
        const auto found = spending.find(month);
        return found == spending.end() ? MoneySum() : found->second.Of(category);
    };
    QStringList names = categories;
    names.removeDuplicates();
    // The empty name is taken out and put back at the end, so the row of all expenses comes last
    // and exactly once; BudgetTable takes it off from there.
    names.removeAll(QString());
    names << QString();
    for (const QString& category : names) {
        const auto budgets = book.constFind(category);
        std::optional<MoneySum> budget;
        if (budgets != book.cend())
            budget = BudgetInEffect(*budgets, month, spending, category);
        // The row of all expenses is kept even without a budget; a category without one is left
        // out.
        if (budget || category.isEmpty())
            rows << RowOf(category, budget, spentIn(category));
    }
    return rows;
}

} // namespace

void MonthSpending::Add(const QString& category, double amount)
{
    byCategory[category].Add(amount);
    total.Add(amount);
}

void MonthSpending::Remove(const QString& category, double amount)
{
    const MoneySum taken(amount);
    byCategory[category].Subtract(taken);
    total.Subtract(taken);
}

QString RowName(const QString& category) { return category.isEmpty() ? QStringLiteral("全部支出") : category; }

std::optional<MoneySum> BudgetInEffect(const CategoryBudgets& budgets, BudgetMonth month,
                                       const SpendingByMonth& spending, const QString& category)
{
    // Without rollover a month counts by itself: no amount of its own means no budget, whatever
    // earlier months had.
    if (!budgets.rollover) {
        const auto own = budgets.own.find(month);
        if (own == budgets.own.end())
            return std::nullopt;
        return MoneySum(own->second);
    }
    // Before the first budgeted month the chain has not begun; this also keeps begin() below from
    // being read on an empty map.
    if (budgets.own.empty() || budgets.own.begin()->first > month)
        return std::nullopt;
    auto next = budgets.own.begin();
    MoneySum base;
    MoneySum inEffect;
    // With 500 set in March, 400 spent in March and 650 in April, April gets 500 + 100 = 600 and
    // May 500 - 50 = 450. The overspend is carried as a negative amount.
    for (BudgetMonth m = next->first; m <= month; m = m.Next()) {
        MoneySum carried;
        // Nothing is carried into the first month of the chain, even if money was spent before it.
        if (m != budgets.own.begin()->first) {
            carried = inEffect;
            const auto spent = spending.find(m.Previous());
            if (spent != spending.end())
                carried.Subtract(spent->second.Of(category));
        }
        // next walks the months with own amounts in step with m; between them base keeps the last
        // amount. The carried sum is added to base, not stored in it, or it would count again in
        // later months.
        if (next != budgets.own.end() && next->first == m) {
            base = MoneySum(next->second);
            ++next;
        }
        inEffect = base;
        inEffect.Add(carried);
    }
    return inEffect;
}

// Without rollover the month's own spending is enough. Each chain that rolls over reaches back to
// its first own amount, so the earliest of these is taken; one that starts after the month changes
// nothing.
BudgetMonth FirstMonthNeeded(const BudgetBook& book, BudgetMonth month)
{
    BudgetMonth first = month;
    for (const CategoryBudgets& budgets : book)
        if (budgets.rollover && !budgets.own.empty())
            first = std::min(first, budgets.own.begin()->first);
    return first;
}

BudgetLevel LevelOf(const MoneySum& spent, const MoneySum& budget)
{
    const Units s = UnitsOf(spent);
    const Units b = UnitsOf(budget);
    // Spending exactly the budget is still Amber; Red needs more than that.
    if (s > b)
        return BudgetLevel::Red;
    // Tests spent / budget >= 4/5 without dividing: 1600 of 2000 gives 80000000 on both sides and
    // is Amber. A budget of zero or less is Amber even with nothing spent.
    if (b <= 0 || s * 5 >= b * 4)
        return BudgetLevel::Amber;
    return BudgetLevel::Green;
}

std::optional<qint64> PercentOf(const MoneySum& spent, const MoneySum& budget)
{
    const Units b = UnitsOf(budget);
    if (b <= 0)
        return std::nullopt;
    const Units scaled = UnitsOf(spent) * 100;
    // Rounded toward minus infinity, so that 79.99 % never reads as 80 %.
    Units percent = scaled / b;
    // Division truncates toward zero, so a negative quotient with a remainder needs one less:
    // -0.01 of 500 becomes -1, not 0. For 570.5 of 500 the quotient is 114.
    if (scaled % b != 0 && scaled < 0)
        --percent;
    return qint64(percent);
}

QList<BudgetRow> BudgetTable(const BudgetBook& book, const QStringList& categories, BudgetMonth month,
                             const SpendingByMonth& spending)
{
    QList<BudgetRow> rows = RowsWithBudget(book, categories, month, spending);
    const BudgetRow total = rows.takeLast();
    // Exact comparison of spent_a / budget_a with spent_b / budget_b; a budget not above zero
    // counts as beyond every ratio.
    std::stable_sort(rows.begin(), rows.end(), [](const BudgetRow& a, const BudgetRow& b) {
        // Dereferencing is sound here because the one row that may lack a budget was taken off
        // above.
        const Units ba = UnitsOf(*a.budget);
        const Units bb = UnitsOf(*b.budget);
        if ((ba <= 0) != (bb <= 0))
            return ba <= 0;
        // Two budgets not above zero count as equal, so the stable sort keeps them in the order of
        // the categories. Past this point both budgets are positive and cross-multiplying keeps
        // the direction of the comparison.
        if (ba <= 0)
            return false;
        return UnitsOf(a.spent) * bb > UnitsOf(b.spent) * ba;
    });
    rows << total;
    return rows;
}

BudgetWarning BudgetCrossings(const BudgetBook& book, const QStringList& categories, BudgetMonth month,
                              const SpendingByMonth& before, const SpendingByMonth& after)
{
    const QList<BudgetRow> was = RowsWithBudget(book, categories, month, before);
    const QList<BudgetRow> now = RowsWithBudget(book, categories, month, after);
    BudgetWarning warning;
    for (qsizetype i = 0; i < now.size() && i < was.size(); ++i)
        if (now[i].budget && was[i].budget && now[i].level > was[i].level) {
            warning.lines << CrossingLine(now[i]);
            warning.level = std::max(warning.level, now[i].level);
        }
    return warning;
}
