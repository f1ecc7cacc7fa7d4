/*
 * Runs the recurring tool with command-line arguments, then checks its exit status, its error text
 * and what it left in the stored rules and the expense ledger. A valid daily rule is the common
 * starting point: one test damages it in the file, one swaps its first date, one applies it over a
 * long span. Each data row gets its own temporary base directory from init, so ids and counts
 * start afresh.
 */
#include <QTest>

#include "recurring/recurring_file.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"
#include "support/tool_run.h"

namespace {

ToolRun Recurring(const QStringList& arguments) { return RunTool(QStringLiteral(QINGHE_RECURRING_TOOL), arguments); }

// The date must stay last, because firstDateBefore2000IsRefused replaces arguments.last(). The
// start day and the daily step also fix the counts of 100 and 101 due dates further down.
const QStringList kDailyMeal{"--add",      "--ledger", "支出",    "--amount", "10",     "--person",  "妈妈",
                             "--category", "餐饮",     "--every", "day",      "--from", "2026-01-01"};

} // namespace

// Rules are checked wherever they come from, and a large booking is asked about first.
class RecurringChecksTest final : public QObject {
    Q_OBJECT
private slots:
    void init() { base_ = std::make_unique<TempBaseDirectory>(); }
    // Resetting here destroys the old directory before init makes the next. Assigning over it
    // would create the new one first and destroy the old one afterwards.
    void cleanup() { base_.reset(); }
    void ruleChangedByAnotherProgramIsRefused_data();
    void ruleChangedByAnotherProgramIsRefused();
    void firstDateBefore2000IsRefused_data();
    void firstDateBefore2000IsRefused();
    void moreThanAHundredAtOnceNeedsYes_data();
    void moreThanAHundredAtOnceNeedsYes();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void RecurringChecksTest::ruleChangedByAnotherProgramIsRefused_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("reason");
    QTest::newRow("amount -5") << QByteArray("\"金额\"=-5") << QStringLiteral("金额 -5 不是大于 0");
    QTest::newRow("amount 1e308") << QByteArray("\"金额\"=1e308") << QStringLiteral("不是大于 0、最多两位小数的数");
    // A NULL amount is reported as 0, so it is refused with the same "greater than 0" reason as
    // -5.
    QTest::newRow("amount NaN, stored as nothing")
        << QByteArray("\"金额\"=NULL") << QStringLiteral("金额 0 不是大于 0");
    QTest::newRow("amount 0.001") << QByteArray("\"金额\"=0.001") << QStringLiteral("金额 0.001 不是");
    QTest::newRow("person 外人") << QByteArray("\"人\"='外人'") << QStringLiteral("“外人”不是家庭成员");
    QTest::newRow("an unknown category") << QByteArray("\"类别\"='宠物'") << QStringLiteral("“宠物”不是支出的类别");
    QTest::newRow("count -1") << QByteArray("\"次数\"=-1") << QStringLiteral("次数 -1 不在 1 到 100000 之间");
    QTest::newRow("first date 0001-01-01")
        << QByteArray("\"起始日期\"='0001-01-01'") << QStringLiteral("起始日期 0001-01-01 早于 2000-01-01");
}

void RecurringChecksTest::ruleChangedByAnotherProgramIsRefused()
{
    QFETCH(QByteArray, change);
    QFETCH(QString, reason);
    QCOMPARE(Recurring(kDailyMeal).status, 0);
    // The tool accepts the sound rule first, then SQL edits the stored row. That goes round the
    // check made on adding, so loading has to catch the bad value.
    QVERIFY(RunSql(RecurringPath(), ("UPDATE \"记录\" SET " + change + " WHERE \"种类\"='规则'").constData()));
    RecordStore store;
    const RecurringBook book = RecurringBook::Load(store);
    QVERIFY(book.rules.empty());
    QCOMPARE(book.refused.size(), size_t(1));
    QCOMPARE(book.refused[0].id, qint64(1));
    QVERIFY2(book.refused[0].reason.contains(reason), qPrintable(book.refused[0].reason));
    // Unchanged, the rule would have five dates due, 1 to 5 January. A refused rule is reported in
    // the error text but does not fail the run: the status is 0 and the ledger stays empty.
    const ToolRun apply = Recurring({"--apply", "--date", "2026-01-05"});
    QCOMPARE(apply.status, 0);
    QVERIFY2(apply.err.contains(QStringLiteral("规则 1 有误，没有用它：")), qPrintable(apply.err));
    QVERIFY2(apply.err.contains(reason), qPrintable(apply.err));
    QVERIFY(ReadLedger(LedgerKind::Expense).empty());
}

void RecurringChecksTest::firstDateBefore2000IsRefused_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("status");
    QTest::newRow("0001-01-01") << "0001-01-01" << 2;
    QTest::newRow("1999-12-31") << "1999-12-31" << 2;
    QTest::newRow("2000-01-01") << "2000-01-01" << 0;
}

void RecurringChecksTest::firstDateBefore2000IsRefused()
{
    QFETCH(QString, first);
    QFETCH(int, status);
    QStringList arguments = kDailyMeal;
    arguments.last() = first;
    const ToolRun run = Recurring(arguments);
    QCOMPARE(run.status, status);
    RecordStore store;
    QCOMPARE(RecurringBook::Load(store).rules.size(), size_t(status == 0 ? 1 : 0));
    if (status != 0)
        QVERIFY2(run.err.contains(QStringLiteral("起始日期 %1 早于 2000-01-01").arg(first)), qPrintable(run.err));
}

void RecurringChecksTest::moreThanAHundredAtOnceNeedsYes_data()
{
    QTest::addColumn<QString>("upTo");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("booked");
    // From 1 January, 31 + 28 + 31 + 10 = 100 days are due up to 10 April, exactly the limit; 11
    // April is the first day over it.
    QTest::newRow("100 due") << "2026-04-10" << false << 100;
    QTest::newRow("101 due") << "2026-04-11" << false << 0;
    QTest::newRow("101 due, with --yes") << "2026-04-11" << true << 101;
}

void RecurringChecksTest::moreThanAHundredAtOnceNeedsYes()
{
    QFETCH(QString, upTo);
    QFETCH(bool, yes);
    QFETCH(int, booked);
    QCOMPARE(Recurring(kDailyMeal).status, 0);
    QStringList arguments{"--apply", "--date", upTo};
    if (yes)
        arguments << "--yes";
    const ToolRun run = Recurring(arguments);
    // Over the limit without --yes, the run ends with status 2 and books nothing at all, not the
    // first 100.
    QCOMPARE(run.status, booked > 0 ? 0 : 2);
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(booked));
    // The fixed 101 in the message fits because the one row that books nothing has 101 dates due;
    // another such row would need its own number.
    if (booked == 0)
        QVERIFY2(
            run.err.contains(QStringLiteral("到期的有 101 笔，超过 100 笔；什么也没有记。确认要全部记账请加 --yes。")),
            qPrintable(run.err));
}

QTEST_GUILESS_MAIN(RecurringChecksTest)
#include "test_recurring_checks.moc"
