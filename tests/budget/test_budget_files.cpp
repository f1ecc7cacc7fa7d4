/*
 * Checks the budget functions against real files in a temporary base directory that is made anew
 * for each test. A test sets budgets through the shared store_, writes ledgers beside them, and
 * compares the figures, the stored records or the warning lines with texts worked out by hand.
 * BudgetRecords() reads the budget file through a store of its own, so it does not lean on what
 * store_ holds open. The crossing rows run through two functions that must agree: one is given the
 * change, the other the spending before it.
 */
#include <QTest>

#include "budget/budget_file.h"
#include "budget/budget_reading.h"
#include "store/record_store.h"
#include "support/temp_base.h"

namespace {

const QDate kToday(2026, 3, 20);

LedgerRecord Expense(double amount, const QString& category, QDate date = kToday)
{
    return Record(amount, date, QStringLiteral("妈妈"), category);
}

// One text for all rows, so a single comparison covers their order too; a row without a budget
// shows "-" in its place.
QString RowsText(const QList<BudgetRow>& rows)
{
    QStringList lines;
    for (const BudgetRow& row : rows)
        lines << QStringLiteral("%1 %2 %3")
                     .arg(RowName(row.category), row.budget ? row.budget->Text() : "-", row.spent.Text());
    return lines.join(u'|');
}

// The budget file read back record by record, as another program would.
QStringList BudgetRecords()
{
    RecordStore store;
    QStringList records;
    // A file that cannot be opened gives an empty list, which then fails the caller's comparison.
    if (!store.Open(BudgetPath(), BudgetLayout()))
        return records;
    // The expected lists depend on the scan order. An empty category leaves a leading space, as in
    // " 2026-02 4000 0"; an empty month leaves two spaces, as in "餐饮  0 1".
    store.Scan([&](const RecordView& r) {
        records << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.Text(QStringLiteral("类别")), r.Text(QStringLiteral("月份")))
                       .arg(r.Number(QStringLiteral("金额")))
                       .arg(r.Number(QStringLiteral("结转")));
    });
    return records;
}

} // namespace

// QTest keeps column values in QVariants, so both vector types must be known to the meta-type
// system, and the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<LedgerRecord>)
Q_DECLARE_METATYPE(std::vector<LedgerChange>)

class BudgetFilesTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fractionalAmountsSumExactly();
    void changesReachTheFile();
    void copyLastMonthOnlyIntoAMonthWithout();
    void crossings_data();
    void crossings();
    void storeKeepsItsOpenFileAndRecord();

private:
    std::unique_ptr<TempBaseDirectory> base_;
    // QTest runs all tests on one object, so this store outlives a single test and cleanup() has
    // to empty it.
    RecordStore store_;
};

void BudgetFilesTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    QVERIFY(base_->valid());
}

void BudgetFilesTest::cleanup()
{
    // The store lets go of its files before their directory is dropped; Windows does not remove
    // files that are still open.
    store_.CloseAll();
    base_.reset();
}

// In plain doubles 0.1 + 0.2 + 0.3 gives 0.6000000000000001, which would put 餐饮 over its 0.6 and
// turn it red. Exact sums leave 0 and 100 %.
void BudgetFilesTest::fractionalAmountsSumExactly()
{
    QVERIFY(SetBudget(store_, QStringLiteral("餐饮"), BudgetMonth::Of(kToday), 0.6));
    QVERIFY(SetBudget(store_, QString(), BudgetMonth::Of(kToday), 1));
    WriteLedger(LedgerKind::Expense, {Expense(0.1, QStringLiteral("餐饮")), Expense(0.2, QStringLiteral("餐饮")),
                                      Expense(0.3, QStringLiteral("餐饮")), Expense(0.7, QStringLiteral("交通")),
                                      Expense(99, QStringLiteral("餐饮"), QDate(2026, 2, 28))});
    const QList<BudgetRow> rows = ReadBudgetFigures(store_, BudgetMonth::Of(kToday)).rows;
    // The 99 of February is left out. 交通 has no budget and so no row, yet its 0.7 counts in the
    // total: 0.6 + 0.7 = 1.3.
    QCOMPARE(RowsText(rows), QStringLiteral("餐饮 0.6 0.6|全部支出 1 1.3"));
    QCOMPARE(rows[0].left->Text(), QStringLiteral("0"));
    QCOMPARE(*rows[0].percent, 100);
    // Exactly 100 % is still amber; red starts above the budget.
    QCOMPARE(rows[0].level, BudgetLevel::Amber);
    QCOMPARE(rows[1].left->Text(), QStringLiteral("-0.3"));
    QCOMPARE(rows[1].level, BudgetLevel::Red);
}

void BudgetFilesTest::changesReachTheFile()
{
    const BudgetMonth march = BudgetMonth::Of(kToday);
    QVERIFY(SetBudget(store_, QStringLiteral("餐饮"), march, 2000));
    QVERIFY(SetBudget(store_, QStringLiteral("餐饮"), march, 1800.5));
    QVERIFY(SetRollover(store_, QStringLiteral("餐饮"), true));
    QVERIFY(SetBudget(store_, QStringLiteral("交通"), march, 300));
    // The second amount replaced the first in its record instead of adding one. Rollover has a
    // record of its own, with no month and amount 0.
    QCOMPARE(BudgetRecords(), (QStringList{QStringLiteral("餐饮 2026-03 1800.5 0"), QStringLiteral("餐饮  0 1"),
                                           QStringLiteral("交通 2026-03 300 0")}));
    // Unsetting a budget takes its record away, while switching rollover off keeps the record and
    // sets its flag to 0.
    QVERIFY(UnsetBudget(store_, QStringLiteral("交通"), march));
    QVERIFY(SetRollover(store_, QStringLiteral("餐饮"), false));
    QCOMPARE(BudgetRecords(), (QStringList{QStringLiteral("餐饮 2026-03 1800.5 0"), QStringLiteral("餐饮  0 0")}));
}

void BudgetFilesTest::copyLastMonthOnlyIntoAMonthWithout()
{
    const BudgetMonth march = BudgetMonth::Of(kToday);
    QVERIFY(SetBudget(store_, QStringLiteral("餐饮"), march.Previous(), 2000));
    QVERIFY(SetBudget(store_, QString(), march.Previous(), 4000));
    QVERIFY(CopyLastMonth(store_, march));
    // The copies come with the empty category first, unlike February's records, so this list also
    // fixes the order in which they are written.
    QCOMPARE(BudgetRecords(), (QStringList{QStringLiteral("餐饮 2026-02 2000 0"), QStringLiteral(" 2026-02 4000 0"),
                                           QStringLiteral(" 2026-03 4000 0"), QStringLiteral("餐饮 2026-03 2000 0")}));
    const Outcome<> again = CopyLastMonth(store_, march);
    QVERIFY(!again);
    QCOMPARE(again.Reason(), QStringLiteral("2026-03 已有预算，没有沿用上月预算。"));
    QCOMPARE(BudgetRecords().size(), 4);
}

void BudgetFilesTest::crossings_data()
{
    using Records = std::vector<LedgerRecord>;
    using Changes = std::vector<LedgerChange>;
    QTest::addColumn<Records>("now");
    // Sign 1 marks a record the change put into "now", sign -1 one it took out.
    QTest::addColumn<Changes>("undo");
    QTest::addColumn<QStringList>("lines");
    const QString dining = QStringLiteral("餐饮");
    const QString transport = QStringLiteral("交通");
    // Budgets: 餐饮 2000, 交通 500, all expenses 2500.
    QTest::newRow("add takes 餐饮 past 80 %")
        << Records{Expense(1500, dining), Expense(200, dining)} << Changes{{Expense(200, dining), 1}}
        << QStringList{QStringLiteral("餐饮本月已用 85%：1700 / 2000 元")};
    QTest::newRow("add reaches exactly 80 %")
        << Records{Expense(1500, dining), Expense(100, dining)} << Changes{{Expense(100, dining), 1}}
        << QStringList{QStringLiteral("餐饮本月已用 80%：1600 / 2000 元")};
    // 1599.99 of 2000 is 79.9995 %, so the share must not be rounded up before it is held against
    // 80.
    QTest::newRow("add stays below 80 %") << Records{Expense(1500, dining), Expense(99.99, dining)}
                                          << Changes{{Expense(99.99, dining), 1}} << QStringList{};
    // 餐饮 goes from 85 % to 100 %, amber both times, and is not told again; the total goes from 68
    // % to 80 %.
    QTest::newRow("add within amber for 餐饮, the total reaches 80 %")
        << Records{Expense(1700, dining), Expense(300, dining)} << Changes{{Expense(300, dining), 1}}
        << QStringList{QStringLiteral("全部支出本月已用 80%：2000 / 2500 元")};
    QTest::newRow("add takes 餐饮 past 100 %")
        << Records{Expense(1900, dining), Expense(200, dining)} << Changes{{Expense(200, dining), 1}}
        << QStringList{QStringLiteral("餐饮本月超支 100 元（已用 105%：2100 / 2000 元）"),
                       QStringLiteral("全部支出本月已用 84%：2100 / 2500 元")};
    QTest::newRow("add of last month crosses nothing")
        << Records{Expense(1900, dining), Expense(900, dining, QDate(2026, 2, 27))}
        << Changes{{Expense(900, dining, QDate(2026, 2, 27)), 1}} << QStringList{};
    // 餐饮 falls from 85 % to 75 %, 交通 rises from 60 % to 100 %, and the total is 2000 before and
    // after: one line.
    QTest::newRow("modify moves a record from 餐饮 to 交通, the total stays")
        << Records{Expense(1500, dining), Expense(300, transport), Expense(200, transport)}
        << Changes{{Expense(200, transport), 1}, {Expense(200, dining), -1}}
        << QStringList{QStringLiteral("交通本月已用 100%：500 / 500 元")};
    QTest::newRow("modify moves a record from 餐饮 to 交通 and raises it: two crossings")
        << Records{Expense(1400, dining), Expense(300, transport), Expense(450, transport)}
        << Changes{{Expense(450, transport), 1}, {Expense(100, dining), -1}}
        << QStringList{QStringLiteral("交通本月超支 250 元（已用 150%：750 / 500 元）"),
                       QStringLiteral("全部支出本月已用 86%：2150 / 2500 元")};
}

void BudgetFilesTest::crossings()
{
    QFETCH(std::vector<LedgerRecord>, now);
    QFETCH(std::vector<LedgerChange>, undo);
    QFETCH(QStringList, lines);
    QVERIFY(SetBudget(store_, QStringLiteral("餐饮"), BudgetMonth::Of(kToday), 2000));
    QVERIFY(SetBudget(store_, QStringLiteral("交通"), BudgetMonth::Of(kToday), 500));
    QVERIFY(SetBudget(store_, QString(), BudgetMonth::Of(kToday), 2500));
    WriteLedger(LedgerKind::Expense, now);
    QCOMPARE(CrossingsOfChange(store_, kToday, undo).lines, lines);

    // The same seen as a comparison with the month read before the change.
    std::vector<LedgerRecord> before = now;
    // Turns the change back: what it took out returns, what it added goes.
    for (const LedgerChange& change : undo) {
        if (change.sign < 0) {
            before.push_back(change.record);
            continue;
        }
        const auto at = std::find(before.begin(), before.end(), change.record);
        // Erasing at end() would be undefined, so a row whose added record is missing from "now"
        // stops here.
        QVERIFY(at != before.end());
        before.erase(at);
    }
    // The earlier spending has to be read while the old ledger is on disk; only then is the new
    // one written back for the comparison.
    WriteLedger(LedgerKind::Expense, before);
    const SpendingByMonth earlier = ThisMonthSpending(store_, kToday);
    WriteLedger(LedgerKind::Expense, now);
    QCOMPARE(CrossingsSince(store_, kToday, earlier).lines, lines);
}

void BudgetFilesTest::storeKeepsItsOpenFileAndRecord()
{
    WriteLedger(LedgerKind::Income, {Record(1, kToday), Record(2, kToday), Record(3, kToday)});
    QVERIFY(OpenAlone(store_, LedgerPath(LedgerKind::Income)));
    // The middle of three records, so a store put back at the first or the last one would be
    // noticed.
    store_.GoTo(2);
    QVERIFY(SetBudget(store_, QStringLiteral("餐饮"), BudgetMonth::Of(kToday), 10));
    ReadBudgetFigures(store_, BudgetMonth::Of(kToday));
    QCOMPARE(store_.OpenPath(), LedgerPath(LedgerKind::Income));
    QCOMPARE(store_.RecordNumber(), 2);
}

// No window is needed, so this main makes no GUI application. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(BudgetFilesTest)
#include "test_budget_files.moc"
