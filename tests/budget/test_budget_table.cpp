/*
 * Checks the budget arithmetic without a window or a file: which budget is in effect in a month,
 * how the table rows are built and ordered, and which warning level a share of spending gets. The
 * helpers build a few own budgets and a matching run of spending in memory, and the tests hand
 * both to the budget functions. Cases for the data-driven tests come from the slot of the same
 * name ending in _data, which Qt Test runs first.
 */
#include <QTest>

#include "budget/budget_table.h"

namespace {

BudgetMonth M(int year, int month) { return BudgetMonth::Of(year, month); }

// 餐饮 from January 2025: own budgets in January (1000), April (1200) and October (800) only;
// what the family spent each month, overspends in February, June and October.
CategoryBudgets Dining(bool rollover)
{
    CategoryBudgets b;
    b.rollover = rollover;
    b.own = {{M(2025, 1), 1000.0}, {M(2025, 4), 1200.0}, {M(2025, 10), 800.0}};
    return b;
}

// May 2025 has no entry, so the chain must treat an absent month as one with nothing spent: its
// whole 1400 moves on into June.
SpendingByMonth DiningSpending()
{
    const std::vector<std::pair<BudgetMonth, double>> spent{
        {M(2025, 1), 900.0},   {M(2025, 2), 1300.0}, {M(2025, 3), 800.0},  {M(2025, 4), 1000.0},
        {M(2025, 6), 3000.0},  {M(2025, 7), 500.0},  {M(2025, 8), 1500.0}, {M(2025, 9), 100.5},
        {M(2025, 10), 2000.0}, {M(2025, 11), 699.5}, {M(2025, 12), 0.1},   {M(2026, 1), 0.2}};
    SpendingByMonth spending;
    for (const auto& [month, amount] : spent)
        spending[month].Add(QStringLiteral("餐饮"), amount);
    return spending;
}

// Keeps a missing budget ("none") apart from a budget of zero ("0"), which the table treats
// differently.
QString Text(const std::optional<MoneySum>& sum) { return sum ? sum->Text() : QStringLiteral("none"); }

} // namespace

class BudgetTableTest final : public QObject {
    Q_OBJECT
private slots:
    void rolloverChain_data();
    void rolloverChain();
    void withoutRolloverOnlyOwnMonths_data();
    void withoutRolloverOnlyOwnMonths();
    void tableSortsByShareAndKeepsTheTotalLast();
    void removedCategoryCountsInTheTotalOnly();
    void levels_data();
    void levels();
};

void BudgetTableTest::rolloverChain_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("inEffect");
    // Worked out by hand: own or carried base, plus what was left (or minus the overspend).
    QTest::newRow("before the chain starts") << 2024 << 12 << "none";
    QTest::newRow("first month: its own") << 2025 << 1 << "1000";
    QTest::newRow("carried base plus 100 left") << 2025 << 2 << "1100";
    QTest::newRow("overspend of 200 taken") << 2025 << 3 << "800";
    QTest::newRow("new own budget, nothing left") << 2025 << 4 << "1200";
    QTest::newRow("200 left") << 2025 << 5 << "1400";
    QTest::newRow("a month without spending carries all") << 2025 << 6 << "2600";
    // June had 2600 and spent 3000. The 400 comes off the base of 1200, not off June's 2600, which
    // gives 800.
    QTest::newRow("overspend of 400 taken") << 2025 << 7 << "800";
    QTest::newRow("300 left") << 2025 << 8 << "1500";
    QTest::newRow("spent it all") << 2025 << 9 << "1200";
    // A new own budget replaces the base but does not wipe the remainder: September's 1200 less
    // 100.5 leaves 1099.5, added to 800.
    QTest::newRow("own 800 plus 1099.5 left") << 2025 << 10 << "1899.5";
    QTest::newRow("overspend of 100.5 taken") << 2025 << 11 << "699.5";
    QTest::newRow("spent exactly") << 2025 << 12 << "800";
    QTest::newRow("0.1 spent") << 2026 << 1 << "1599.9";
    // January 2026 has 1599.9 and spends 0.2, so 1599.7 is left; with the base of 800 that makes
    // 2399.7. The text must show no binary rounding digits after this many sums.
    QTest::newRow("fourteenth month, 0.2 spent") << 2026 << 2 << "2399.7";
}

void BudgetTableTest::rolloverChain()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(QString, inEffect);
    QCOMPARE(Text(BudgetInEffect(Dining(true), M(year, month), DiningSpending(), QStringLiteral("餐饮"))), inEffect);
}

void BudgetTableTest::withoutRolloverOnlyOwnMonths_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("inEffect");
    QTest::newRow("own month") << 1 << "1000";
    // With rollover off, January's own budget does not reach February, although the spending is
    // the same as in the chain.
    QTest::newRow("month without its own budget") << 2 << "none";
    QTest::newRow("another own month") << 4 << "1200";
}

void BudgetTableTest::withoutRolloverOnlyOwnMonths()
{
    QFETCH(int, month);
    QFETCH(QString, inEffect);
    QCOMPARE(Text(BudgetInEffect(Dining(false), M(2025, month), DiningSpending(), QStringLiteral("餐饮"))), inEffect);
}

void BudgetTableTest::tableSortsByShareAndKeepsTheTotalLast()
{
    BudgetBook book;
    book[QStringLiteral("餐饮")].own[M(2026, 3)] = 2000.0;
    book[QStringLiteral("交通")].own[M(2026, 3)] = 300.0;
    book[QStringLiteral("服饰")].own[M(2026, 3)] = 0.0;
    book[QStringLiteral("医疗")].own[M(2026, 3)] = 1000.0;
    // The entry without a category name holds the budget for all expenses and comes out as the
    // last row.
    book[QString()].own[M(2026, 3)] = 5000.0;
    SpendingByMonth spending;
    MonthSpending& march = spending[M(2026, 3)];
    march.Add(QStringLiteral("餐饮"), 1700.0);
    march.Add(QStringLiteral("交通"), 330.0);
    march.Add(QStringLiteral("服饰"), 10.0);
    march.Add(QStringLiteral("教育"), 60.0);
    // 医疗 has a budget but no spending and still gets a row; 教育 has spending but no budget and gets
    // none.
    const QStringList categories{QStringLiteral("餐饮"), QStringLiteral("交通"), QStringLiteral("服饰"),
                                 QStringLiteral("医疗"), QStringLiteral("教育")};
    const QList<BudgetRow> rows = BudgetTable(book, categories, M(2026, 3), spending);
    QStringList lines;
    for (const BudgetRow& row : rows)
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(RowName(row.category), Text(row.budget), row.spent.Text(), Text(row.left),
                          row.percent ? QString::number(*row.percent) : QStringLiteral("-"));
    // 服饰 with a budget of 0 is past every share; 教育 has no budget and counts in the total only.
    const QStringList expected{QStringLiteral("服饰 0 10 -10 -"), QStringLiteral("交通 300 330 -30 110"),
                               QStringLiteral("餐饮 2000 1700 300 85"), QStringLiteral("医疗 1000 0 1000 0"),
                               QStringLiteral("全部支出 5000 2100 2900 42")};
    // Rows run from the highest share down: no share for the zero budget, then 110, 85 and 0. The
    // total stays last although its 2100 / 5000 = 42 % would rank above 医疗.
    QCOMPARE(lines, expected);
    QCOMPARE(rows[0].level, BudgetLevel::Red);
    QCOMPARE(rows[1].level, BudgetLevel::Red);
    QCOMPARE(rows[2].level, BudgetLevel::Amber);
    QCOMPARE(rows[3].level, BudgetLevel::Green);
}

void BudgetTableTest::removedCategoryCountsInTheTotalOnly()
{
    BudgetBook book;
    book[QStringLiteral("服饰")].own[M(2026, 3)] = 100.0;
    book[QStringLiteral("餐饮")].own[M(2026, 3)] = 100.0;
    SpendingByMonth spending;
    spending[M(2026, 3)].Add(QStringLiteral("服饰"), 90.0);
    spending[M(2026, 3)].Add(QStringLiteral("餐饮"), 10.0);
    // 服饰 was taken off the settings page's list: its budget is kept but not shown.
    const QList<BudgetRow> rows = BudgetTable(book, {QStringLiteral("餐饮")}, M(2026, 3), spending);
    // The total row is there even without a budget of its own, and its 100 still includes the 90
    // spent on 服饰.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].category, QStringLiteral("餐饮"));
    QCOMPARE(rows[1].category, QString());
    QCOMPARE(rows[1].spent.Text(), QStringLiteral("100"));
    QCOMPARE(Text(rows[1].budget), QStringLiteral("none"));
}

void BudgetTableTest::levels_data()
{
    QTest::addColumn<double>("spent");
    QTest::addColumn<double>("budget");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("percent");
    // The shown percent is cut, not rounded: 1599.8 / 2000 is 79.99 %, shown as 79 and still
    // green.
    QTest::newRow("79.99 %") << 1599.8 << 2000.0 << int(BudgetLevel::Green) << "79";
    QTest::newRow("exactly 80 %") << 1600.0 << 2000.0 << int(BudgetLevel::Amber) << "80";
    QTest::newRow("80 % of a fractional budget") << 0.8 << 1.0 << int(BudgetLevel::Amber) << "80";
    QTest::newRow("exactly 100 %") << 2000.0 << 2000.0 << int(BudgetLevel::Amber) << "100";
    // The level must come from the sums, not from the shown percent: 100.0005 % is cut to 100, the
    // same text as the amber row above, yet it is red.
    QTest::newRow("a cent past 100 %") << 2000.01 << 2000.0 << int(BudgetLevel::Red) << "100";
    // A budget of 0 gives no percent. Nothing spent has reached that limit but not passed it,
    // hence amber; the 10 spent on 服饰 in the table test is past it, hence red.
    QTest::newRow("nothing of nothing") << 0.0 << 0.0 << int(BudgetLevel::Amber) << "-";
}

void BudgetTableTest::levels()
{
    QFETCH(double, spent);
    QFETCH(double, budget);
    QFETCH(int, level);
    QFETCH(QString, percent);
    QCOMPARE(int(LevelOf(MoneySum(spent), MoneySum(budget))), level);
    const std::optional<qint64> shown = PercentOf(MoneySum(spent), MoneySum(budget));
    QCOMPARE(shown ? QString::number(*shown) : QStringLiteral("-"), percent);
}

// No widgets are used, so the guiless main is enough and the test needs no display.
QTEST_GUILESS_MAIN(BudgetTableTest)
#include "test_budget_table.moc"
