/*
 * Tests the budget tool from outside, running it as a separate process over a temporary base
 * directory and comparing exit status, printed table and budget file. Each data row gets its own
 * base from init, while runs inside one case build on each other through what the previous one
 * saved. Ledgers and categories are put in place by helpers, without going through the tool.
 */
#include <QDate>
#include <QTest>

#include "budget/budget_file.h"
#include "store/record_store.h"
#include "support/temp_base.h"
#include "support/tool_run.h"

namespace {

ToolRun Budget(const QStringList& arguments) { return RunTool(QStringLiteral(QINGHE_BUDGET_TOOL), arguments); }

} // namespace

class BudgetToolTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void helpIsChinese();
    void wrongUsageExitsWithTwo_data();
    void wrongUsageExitsWithTwo();
    void setsAndPrintsTheMonth();
    void aForeignBudgetFileExitsWithOne();
    void aCategoryHoldingALineBreakKeepsOneRow();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void BudgetToolTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    QVERIFY(base_->valid());
}

// Qt Test calls this after a failed row too, so no base lives on into the next one.
void BudgetToolTest::cleanup() { base_.reset(); }

void BudgetToolTest::helpIsChinese()
{
    const ToolRun help = Budget({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains(QStringLiteral("沿用上月预算")));
    QVERIFY(help.out.contains(QStringLiteral("--copy-last")));
}

void BudgetToolTest::wrongUsageExitsWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{"--bogus"};
    QTest::newRow("two changes") << QStringList{"--set-total", "10", "--copy-last"};
    QTest::newRow("set without amount") << QStringList{"--set", "餐饮"};
    QTest::newRow("three decimals") << QStringList{"--set", "餐饮", "1.234"};
    QTest::newRow("negative amount") << QStringList{"--set-total", "-5"};
    QTest::newRow("bad month") << QStringList{"--month", "2026-13"};
    QTest::newRow("rollover neither on nor off") << QStringList{"--rollover", "餐饮", "yes"};
    // A category missing from the list counts as wrong usage, not as failed work, hence 2 and not
    // 1.
    QTest::newRow("category not on the list") << QStringList{"--set", "宠物", "100"};
}

void BudgetToolTest::wrongUsageExitsWithTwo()
{
    QFETCH(QStringList, arguments);
    const ToolRun run = Budget(arguments);
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.contains(QStringLiteral("qinghe-budget --help")));
    // Wrong arguments must be refused before anything is saved, even in "two changes", where each
    // option is valid alone.
    QVERIFY(!QFile::exists(BudgetPath()));
}

void BudgetToolTest::setsAndPrintsTheMonth()
{
    // In doubles 0.1 + 0.2 gives 0.30000000000000004, so the expected 0.3 for 交通 shows that sums
    // are rounded for printing.
    WriteLedger(LedgerKind::Expense, {Record(1700, QDate(2026, 3, 2), QStringLiteral("妈妈"), QStringLiteral("餐饮")),
                                      Record(0.1, QDate(2026, 3, 3), QStringLiteral("妈妈"), QStringLiteral("交通")),
                                      Record(0.2, QDate(2026, 3, 4), QStringLiteral("妈妈"), QStringLiteral("交通"))});
    QCOMPARE(Budget({"--month", "2026-03", "--set", "餐饮", "2000"}).status, 0);
    QCOMPARE(Budget({"--month", "2026-03", "--set", "交通", "0.5"}).status, 0);
    const ToolRun run = Budget({"--month", "2026-03", "--set-total", "2500"});
    QCOMPARE(run.status, 0);
    // For 餐饮, 2000 - 1700 leaves 300 and 1700 / 2000 is 85%. For the total, 1700.3 / 2500 is
    // 68.012%, printed as 68%. The total is a figure of its own, not the 2000.5 the categories add
    // up to.
    QCOMPARE(run.out, QStringLiteral("类别 预算 已用 剩余 占比\n"
                                     "餐饮 2000 1700 300 85%\n"
                                     "交通 0.5 0.3 0.2 60%\n"
                                     "全部支出 2500 1700.3 799.7 68%\n"));
    const ToolRun copied = Budget({"--month", "2026-04", "--copy-last"});
    QCOMPARE(copied.status, 0);
    QCOMPARE(copied.out, QStringLiteral("类别 预算 已用 剩余 占比\n"
                                        "餐饮 2000 0 2000 0%\n"
                                        "交通 0.5 0 0.5 0%\n"
                                        "全部支出 2500 0 2500 0%\n"));
    // April has budgets by now, so a second copy must fail.
    QCOMPARE(Budget({"--month", "2026-04", "--copy-last"}).status, 1);
    QCOMPARE(Budget({"--rollover", "餐饮", "on"}).status, 0);
    const ToolRun rolled = Budget({"--month", "2026-04", "--unset", "交通"});
    // March left 300 of 餐饮, so with rollover on April's 2000 becomes 2300, while the total stays
    // at 2500.
    QCOMPARE(rolled.out, QStringLiteral("类别 预算 已用 剩余 占比\n"
                                        "餐饮 2300 0 2300 0%\n"
                                        "全部支出 2500 0 2500 0%\n"));
}

void BudgetToolTest::aForeignBudgetFileExitsWithOne()
{
    QFile foreign(BudgetPath());
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a record file");
    foreign.close();
    const ToolRun run = Budget({"--set-total", "100"});
    QCOMPARE(run.status, 1);
    QFile again(BudgetPath());
    QVERIFY(again.open(QIODevice::ReadOnly));
    // The exit status is not enough: a file the tool cannot read must also keep its bytes.
    QCOMPARE(again.readAll(), QByteArray("not a record file"));
}

void BudgetToolTest::aCategoryHoldingALineBreakKeepsOneRow()
{
    // The name has to be on the list first, or --set would end with 2.
    WriteCategories(LedgerKind::Expense, {QStringLiteral("餐饮"), QStringLiteral("早\n午饭")});
    const ToolRun run = Budget({"--month", "2026-03", "--set", "早\n午饭", "100"});
    QCOMPARE(run.status, 0);
    // The line break is printed as ↵ to keep the row whole. No total was set, so its budget,
    // remainder and share show a dash, while the amount spent is still 0.
    QCOMPARE(run.out, QStringLiteral("类别 预算 已用 剩余 占比\n"
                                     "早↵午饭 100 0 100 0%\n"
                                     "全部支出 — 0 — —\n"));
}

QTEST_GUILESS_MAIN(BudgetToolTest)
#include "test_budget_tool.moc"
