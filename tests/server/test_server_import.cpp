/*
 * Runs four imports against one PostgreSQL database at the same moment and checks that each bill
 * row is booked once, however the imports interleave. PreviewOf builds the input of one import
 * from row numbers, so two bills that name the same number hold the same row. initTestCase starts
 * the cluster and writes the password file that each round needs to make its member. The checks
 * read the totals only after the threads have joined.
 */
#include <QTemporaryDir>
#include <QTest>

#include <latch>
#include <memory>
#include <thread>

#include "server/server_import.h"
#include "support/pg_cluster.h"
#include "support/server_tool.h"

namespace {

const QString kPassword = QStringLiteral("import-test");

// Bill row n of one Alipay bill: order A01…A12, 1.25 yuan times n on 2023-02-n at noon, an
// expense for odd n and an income for even n. Rows 13 and 14 are two expenses of 9.99 at the
// same moment, told apart only by their order numbers.
PreviewRow RowOf(int n)
{
    const bool twin = n > 12;
    PreviewRow preview;
    preview.bill = 0;
    preview.row.line = n + 1;
    preview.row.readable = true;
    preview.row.date = QDate(2023, 2, twin ? 13 : n);
    preview.row.time = QTime(12, 0, 0);
    preview.row.direction = n % 2 || twin ? Direction::Expense : Direction::Income;
    preview.row.cents = twin ? 999 : 125 * n;
    preview.row.counterpart = QStringLiteral("商户%1").arg(n);
    preview.row.orderNumber = QStringLiteral("A%1").arg(n, 2, 10, QChar(u'0'));
    preview.fate = Fate::Import;
    preview.kind = n % 2 || twin ? LedgerKind::Expense : LedgerKind::Income;
    preview.category = n % 2 || twin ? QStringLiteral("餐饮") : QStringLiteral("其他收入");
    preview.note = preview.row.counterpart;
    preview.ticked = true;
    return preview;
}

ImportPreview PreviewOf(const std::vector<int>& rows)
{
    ImportPreview preview;
    // The only bill, at index 0, which is the number RowOf puts into each row's bill.
    Bill bill;
    bill.source = BillSource::Alipay;
    preview.bills.push_back(bill);
    preview.person = QStringLiteral("妈妈");
    for (const int n : rows)
        preview.rows.push_back(RowOf(n));
    return preview;
}

} // namespace

class ServerImportTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fourImportsAtOnceBringEachRowInOnce_data();
    void fourImportsAtOnceBringEachRowInOnce();

private:
    std::unique_ptr<PgCluster> cluster_;
    QTemporaryDir files_;
};

void ServerImportTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY(files_.isValid());
    QFile password(files_.filePath(QStringLiteral("password")));
    QVERIFY(password.open(QIODevice::WriteOnly));
    password.write(kPassword.toUtf8());
    // A password file is the person's own: readable by nobody else.
    QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

void ServerImportTest::fourImportsAtOnceBringEachRowInOnce_data()
{
    QTest::addColumn<int>("round");
    for (int round = 1; round <= 4; ++round)
        QTest::newRow(qPrintable(QStringLiteral("round %1").arg(round))) << round;
}

void ServerImportTest::fourImportsAtOnceBringEachRowInOnce()
{
    QFETCH(int, round);
    // A new database gives each round empty ledgers. Roles belong to the whole cluster, so the
    // member's name carries the round's number as well; otherwise add-member would meet the role
    // of the round before.
    const QString database = QStringLiteral("family_%1").arg(round);
    QVERIFY(cluster_->CreateDatabase(database));
    QCOMPARE(RunServerTool({QStringLiteral("init"), cluster_->Uri(database)}).status, 0);
    const QString member = QStringLiteral("member_%1").arg(round);
    QCOMPARE(RunServerTool({QStringLiteral("add-member"), cluster_->Uri(database), member,
                            QStringLiteral("--password-file"), files_.filePath(QStringLiteral("password"))})
                 .status,
             0);

    // Four computers, four overlapping bills; the last one in reverse order.
    const std::vector<std::vector<int>> bills{
        {1, 2, 3, 4, 5, 6, 13}, {4, 5, 6, 7, 8, 9, 14}, {7, 8, 9, 10, 11, 12}, {14, 13, 11, 9, 7, 5, 3, 1}};
    // Sized before the threads start, so each thread writes an element of its own and no lock is
    // needed. An element begins as a failure, so an import that left no result fails the check
    // below.
    std::vector<Outcome<ServerImportMade>> outcomes(bills.size(), FailureReason{QStringLiteral("没有导入")});
    // The count must equal the number of threads: each arrives once and waits until all four have
    // constructed their connections. A larger count would block them forever.
    std::latch start(qsizetype(bills.size()));
    std::vector<std::thread> computers;
    for (size_t i = 0; i < bills.size(); ++i)
        computers.emplace_back([&, i] {
            PgConnection connection(cluster_->Uri(database, member, kPassword));
            start.arrive_and_wait();
            outcomes[i] = ImportToServer(connection, PreviewOf(bills[i]), QDate(2023, 3, 1));
        });
    // Joined before the outcomes are checked: a failed check returns from the function, and
    // destroying a thread that is still joinable ends the program.
    for (std::thread& computer : computers)
        computer.join();

    // The bills hold 7 + 7 + 6 + 8 = 28 rows, 14 of them distinct. Which import books a shared row
    // can change from run to run, so only the sums are fixed: 14 added, the other 14 found already
    // imported.
    qint64 added = 0;
    qint64 already = 0;
    for (const Outcome<ServerImportMade>& outcome : outcomes) {
        QVERIFY2(outcome, qPrintable(outcome.Reason()));
        added += outcome->added[0] + outcome->added[1];
        already += outcome->alreadyImported;
    }
    QCOMPARE(added, 14);
    QCOMPARE(already, 14);
    const QString uri = cluster_->Uri(database);
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT string_agg(\"订单号\", ',' ORDER BY \"订单号\") FROM "
                                              "qinghe.\"账单导入记录\"")),
             QStringList{"A01,A02,A03,A04,A05,A06,A07,A08,A09,A10,A11,A12,A13,A14"});
    // Odd n up to 11 sum to 36, and 36 × 1.25 = 45.00; the twins add 2 × 9.99 = 19.98, which makes
    // 64.98 in eight rows. The incomes below are even n: 42 × 1.25 = 52.50 in six rows.
    QCOMPARE(
        ServerColumn(uri, QStringLiteral("SELECT count(*) || ' ' || sum(\"本次支出\") FROM qinghe.\"支出数据库\"")),
        QStringList{"8 64.9800"});
    QCOMPARE(
        ServerColumn(uri, QStringLiteral("SELECT count(*) || ' ' || sum(\"本次进帐\") FROM qinghe.\"收入数据库\"")),
        QStringList{"6 52.5000"});
    // Each note holds its row's number, so eight different notes show that neither twin was taken
    // for the other.
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT count(DISTINCT \"支出备注\") FROM qinghe.\"支出数据库\"")),
             QStringList{"8"});
    QCOMPARE(ServerColumn(
                 uri, QStringLiteral("SELECT DISTINCT \"账本\" FROM qinghe.\"账单导入记录\" WHERE \"收支\" = '收入'")),
             QStringList{"收入数据库.edb"});
}

QTEST_GUILESS_MAIN(ServerImportTest)
#include "test_server_import.moc"
