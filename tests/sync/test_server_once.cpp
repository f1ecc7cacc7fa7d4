#include <QTest>

#include <memory>

#include "bills/bill_fixtures.h"
#include "budget/budget_file.h"
#include "recurring/recurring_file.h"
#include "support/pg_cluster.h"
#include "support/server_tool.h"
#include "support/temp_base.h"
#include "sync/family_computer.h"

namespace {

const QString kFamily = QStringLiteral("qian_family");
const QDate kRentDay(2026, 12, 1);

// A table's rows in a cache file as "row id:number field".
QStringList CacheRows(const QString& path, const QString& field)
{
    RecordStore store;
    const Outcome<RecordTable> table = store.Snapshot(path);
    if (!table)
        return {QStringLiteral("ERROR: ") + table.Reason()};
    QStringList rows;
    const int column = table->ColumnOf(field);
    for (qint64 index = 0; index < table->Count(); ++index)
        rows << QStringLiteral("%1:%2").arg(table->Image()->RowId(index)).arg(AsNumber(table->Value(index, column)));
    return rows;
}

} // namespace

// What may be booked only once (a due recurring occurrence, a bill's row, a month's budget of a
// category) is booked once when two computers offer it from caches that do not show the other's
// booking yet: the second's set is refused by the server's key and decided again from its
// caught-up cache, and its cache then equals the server.
class ServerOnceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theSameDueRentOfferedOnTwoComputersIsBookedOnce();
    void theSameBillImportedOnTwoComputersBringsEachRowInOnce();
    void twoBudgetsForOneMonthAndCategoryLeaveTheLaterOne();

private:
    QString Uri() const { return cluster_->Uri(kFamily); }
    QStringList ServerRows(const QString& table, const QString& field) const
    {
        return ServerColumn(
            Uri(),
            QStringLiteral("SELECT id || ':' || \"%1\"::float8 FROM qinghe.\"%2\" ORDER BY id").arg(field, table));
    }

    std::unique_ptr<PgCluster> cluster_;
    std::unique_ptr<TempBaseDirectory> base_;
};

void ServerOnceTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY2(cluster_->CreateDatabase(kFamily), qPrintable(cluster_->Error()));
    const ServerToolRun init = RunServerTool({QStringLiteral("init"), Uri()});
    QVERIFY2(init.status == 0, qPrintable(init.err));
}

void ServerOnceTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    QVERIFY(cluster_->Execute(
        kFamily,
        {QStringLiteral("DELETE FROM qinghe.\"支出数据库\""), QStringLiteral("DELETE FROM qinghe.\"收入数据库\""),
         QStringLiteral("DELETE FROM qinghe.\"周期记账\""), QStringLiteral("DELETE FROM qinghe.\"账单导入记录\""),
         QStringLiteral("DELETE FROM qinghe.\"预算\""), QStringLiteral("DELETE FROM qinghe.\"支出项\""),
         QStringLiteral("INSERT INTO qinghe.\"支出项\" (\"支出项内容\") VALUES ('房租')")}));
}

void ServerOnceTest::cleanup()
{
    UseDataFolder(QString());
    base_.reset();
}

void ServerOnceTest::theSameDueRentOfferedOnTwoComputersIsBookedOnce()
{
    FamilyComputer mama(Uri());
    RecurringRule rent;
    rent.ledger = LedgerKind::Expense;
    rent.amount = 2500;
    rent.person = QStringLiteral("妈妈");
    rent.category = QStringLiteral("房租");
    rent.first = kRentDay;
    const Outcome<qint64> ruleId = AddRule(mama.Use(), rent);
    QVERIFY2(ruleId, qPrintable(ruleId.Reason()));
    rent.id = *ruleId;

    // Both start after the rule is made and before either has booked the rent.
    FamilyComputer baba(Uri());
    const std::vector<Occurrence> due = RecurringBook::Load(baba.Use()).Due(kToday);
    QCOMPARE(due.size(), size_t(1));
    QCOMPARE(due.front().date, kRentDay);
    const std::vector<OccurrenceChoice> choice{{due.front(), true}};

    const Outcome<HandledOccurrences> first = HandleOccurrences(mama.Use(), choice, kToday);
    QVERIFY2(first, qPrintable(first.Reason()));
    QCOMPARE(first->appended.size(), size_t(1));
    const Outcome<HandledOccurrences> second = HandleOccurrences(baba.Use(), choice, kToday);
    QVERIFY2(second, qPrintable(second.Reason()));
    QVERIFY(second->appended.empty()); // nothing new to tell

    const QStringList booked = ServerRows(QStringLiteral("支出数据库"), QStringLiteral("本次支出"));
    QCOMPARE(booked.size(), 1);
    QVERIFY(booked.front().endsWith(QStringLiteral(":2500")));
    QCOMPARE(ServerColumn(Uri(), QStringLiteral("SELECT count(*) FROM qinghe.\"周期记账\" WHERE \"种类\" <> '规则'")),
             QStringList{QStringLiteral("1")});
    QCOMPARE(CacheRows(baba.Path(QStringLiteral("支出数据库.edb")), QStringLiteral("本次支出")), booked);
    QCOMPARE(RecurringBook::Load(baba.Use()).Due(kToday).size(), size_t(0));
}

void ServerOnceTest::theSameBillImportedOnTwoComputersBringsEachRowInOnce()
{
    const QString bill =
        WriteWeChatBill(base_->File(QStringLiteral("wechat.csv")),
                        {QStringLiteral("2026-12-05 12:00:00,商户消费,面馆,面,支出,¥18.00,零钱,支付成功,901,,/"),
                         QStringLiteral("2026-12-06 19:30:00,商户消费,超市,菜,支出,¥64.50,零钱,支付成功,902,,/")});
    FamilyComputer mama(Uri());
    FamilyComputer baba(Uri());
    const ImportPreview mamas = BuildPreview(mama.Use(), kToday, Bills({bill}));
    const ImportPreview babas = BuildPreview(baba.Use(), kToday, Bills({bill}));
    QCOMPARE(Outcomes(mamas), QStringLiteral("导入|导入"));
    QCOMPARE(Outcomes(babas), QStringLiteral("导入|导入"));

    const Outcome<ImportMade> first = RunImport(mama.Use(), mamas, kToday);
    QVERIFY2(first && first->Succeeded(), qPrintable(first ? first->Message() : first.Reason()));
    const Outcome<ImportMade> second = RunImport(baba.Use(), babas, kToday);
    QVERIFY2(second && second->Succeeded(), qPrintable(second ? second->Message() : second.Reason()));
    QCOMPARE(second->ledgers[size_t(LedgerKind::Expense)].count, qint64(0));
    QCOMPARE(second->notImported, qint64(2));

    const QStringList rows = ServerRows(QStringLiteral("支出数据库"), QStringLiteral("本次支出"));
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[0].endsWith(QStringLiteral(":18")));
    QVERIFY(rows[1].endsWith(QStringLiteral(":64.5")));
    QCOMPARE(ServerColumn(Uri(), QStringLiteral("SELECT count(*) FROM qinghe.\"账单导入记录\"")),
             QStringList{QStringLiteral("2")});
    QCOMPARE(CacheRows(baba.Path(QStringLiteral("支出数据库.edb")), QStringLiteral("本次支出")), rows);
}

void ServerOnceTest::twoBudgetsForOneMonthAndCategoryLeaveTheLaterOne()
{
    FamilyComputer mama(Uri());
    FamilyComputer baba(Uri());
    const BudgetMonth december = BudgetMonth::Parse(QStringLiteral("2026-12"));
    QVERIFY(SetBudget(mama.Use(), QStringLiteral("餐饮"), december, 1500));
    // Baba's cache has no budget for the month yet: his is written over mama's, as a later
    // setting on one computer would be.
    const Outcome<> later = SetBudget(baba.Use(), QStringLiteral("餐饮"), december, 1800);
    QVERIFY2(later, qPrintable(later.Reason()));

    const QStringList budgets = ServerRows(QStringLiteral("预算"), QStringLiteral("金额"));
    QCOMPARE(budgets.size(), 1);
    QVERIFY(budgets.front().endsWith(QStringLiteral(":1800")));
    QCOMPARE(CacheRows(baba.Path(QStringLiteral("预算.edb")), QStringLiteral("金额")), budgets);
    QCOMPARE(LoadBudgets(baba.Use())[QStringLiteral("餐饮")].own[december], 1800.0);
}

QTEST_GUILESS_MAIN(ServerOnceTest)
#include "test_server_once.moc"
