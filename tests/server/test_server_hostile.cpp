/*
 * Starts one PostgreSQL cluster for the whole run, sets up databases in it with the server tool,
 * changes them with SQL and checks that connecting fails with a message naming the difference.
 * Each row of the data function gives three things: whether init runs first, the statements that
 * change the database, and a piece of the expected message. The test then tries the library's
 * ConnectToFamily() and three tool commands, and last counts log entries and roles on the server
 * to see that the refused commands left nothing behind.
 */
#include <QTest>

#include <memory>

#include "server/server_connect.h"
#include "support/pg_cluster.h"
#include "support/server_tool.h"
#include "support/temp_base.h"

// Servers that are not exactly ours: each is refused at connect, by the tools and the library,
// and nothing is written to it.
class ServerHostileTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void anUntouchedServerIsAccepted();
    void aServerThatDiffersIsRefused_data();
    void aServerThatDiffersIsRefused();

private:
    std::unique_ptr<PgCluster> cluster_;
    std::unique_ptr<TempBaseDirectory> base_;
    // Numbers the databases, so that a row does not meet the changes of the one before it.
    int databases_ = 0;
};

void ServerHostileTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    base_ = std::make_unique<TempBaseDirectory>();
    QVERIFY(base_->valid());
    // Gives push a record to send, so that an empty change log afterwards says something.
    WriteLedger(LedgerKind::Income, {Record(3000, QDate(2024, 1, 5), QStringLiteral("妈妈"))});
}

void ServerHostileTest::anUntouchedServerIsAccepted()
{
    QVERIFY(cluster_->CreateDatabase(QStringLiteral("plain")));
    QCOMPARE(RunServerTool({QStringLiteral("init"), cluster_->Uri(QStringLiteral("plain"))}).status, 0);
    const ServerToolRun status = RunServerTool({QStringLiteral("status"), cluster_->Uri(QStringLiteral("plain"))});
    QCOMPARE(status.status, 0);
    QVERIFY2(status.out.contains(QStringLiteral("结构版本：3")), qPrintable(status.out));
    // init again on our own schema of this version changes nothing and succeeds.
    QCOMPARE(RunServerTool({QStringLiteral("init"), cluster_->Uri(QStringLiteral("plain"))}).status, 0);
}

void ServerHostileTest::aServerThatDiffersIsRefused_data()
{
    QTest::addColumn<bool>("initFirst");
    QTest::addColumn<QStringList>("hostile");
    QTest::addColumn<QString>("message");
    const QString income = QStringLiteral("qinghe.\"收入数据库\"");
    QTest::newRow("column added") << true << QStringList{"ALTER TABLE " + income + " ADD COLUMN extra text"}
                                  << QStringLiteral("多了列 收入数据库 10 extra text");
    QTest::newRow("column renamed")
        << true << QStringList{"ALTER TABLE qinghe.\"支出数据库\" RENAME COLUMN \"支出备注\" TO 备注"}
        << QStringLiteral("的结构与青禾账本的不同（多了列 支出数据库 9 备注 text");
    // Here the name stays and the type differs, so comparing names alone would not tell.
    QTest::newRow("column type changed") << true
                                         << QStringList{"ALTER TABLE " + income +
                                                        " ALTER COLUMN \"本次进帐\" TYPE double precision"}
                                         << QStringLiteral("多了列 收入数据库 5 本次进帐 double precision");
    // This trigger hands the row on unchanged and is refused all the same: what counts is that it
    // is there.
    QTest::newRow("someone else's trigger")
        << true
        << QStringList{"CREATE FUNCTION public.spy() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$",
                       "CREATE TRIGGER spy BEFORE INSERT ON " + income + " FOR EACH ROW EXECUTE FUNCTION public.spy()"}
        << QStringLiteral("多了触发器 收入数据库 CREATE TRIGGER spy");
    // A BEFORE INSERT trigger that returns NULL makes PostgreSQL drop the row, so changes would go
    // through without reaching the log.
    QTest::newRow("someone else's trigger on the change log")
        << true
        << QStringList{"CREATE FUNCTION public.forget() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$",
                       "CREATE TRIGGER forget BEFORE INSERT ON qinghe.change_log FOR EACH ROW EXECUTE FUNCTION "
                       "public.forget()"}
        << QStringLiteral("多了触发器 change_log CREATE TRIGGER forget");
    // Name, table and event are those of the trigger just dropped; the function behind it differs.
    QTest::newRow("our trigger replaced by another function")
        << true
        << QStringList{"CREATE FUNCTION public.quiet() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$",
                       "DROP TRIGGER log_insert ON " + income,
                       "CREATE TRIGGER log_insert AFTER INSERT ON " + income +
                           " FOR EACH ROW EXECUTE FUNCTION public.quiet()"}
        << QStringLiteral("触发器");
    // A disabled trigger keeps its name and definition, so whether it is enabled has to be looked
    // at as well.
    QTest::newRow("our trigger disabled")
        << true << QStringList{"ALTER TABLE " + income + " DISABLE TRIGGER log_delete"}
        << QStringLiteral("触发器 log_delete 被停用");
    // The name stays, but the body now returns the row as it came. The message reports this as a
    // function too many, not as a changed one.
    QTest::newRow("our function rewritten")
        << true
        << QStringList{"CREATE OR REPLACE FUNCTION qinghe.stamp_row() RETURNS trigger LANGUAGE plpgsql SET search_path "
                       "= pg_catalog AS $$BEGIN RETURN NEW; END$$"}
        << QStringLiteral("多了函数 stamp_row");
    // DO INSTEAD NOTHING lets an INSERT succeed and stores no row.
    QTest::newRow("a rule on a table")
        << true
        << QStringList{"CREATE RULE swallow AS ON INSERT TO qinghe.\"收入项\" DO INSTEAD "
                       "NOTHING"}
        << QStringLiteral("多了 rule swallow");
    // With row security on and no policy, PostgreSQL hides the rows from ordinary roles that do
    // not own the table, and reading gives no error.
    QTest::newRow("row security policy") << true << QStringList{"ALTER TABLE " + income + " ENABLE ROW LEVEL SECURITY"}
                                         << QStringLiteral("row security 收入数据库");
    QTest::newRow("a table of someone else's")
        << true << QStringList{"CREATE TABLE qinghe.extra (x integer)"} << QStringLiteral("多了表 extra");
    // Without the unique key the table would accept the same entry twice.
    QTest::newRow("the import log's unique key dropped")
        << true << QStringList{"ALTER TABLE qinghe.\"账单导入记录\" DROP CONSTRAINT \"账单导入记录_key\""}
        << QStringLiteral("少了约束 账单导入记录");
    QTest::newRow("the phone entries' unique key dropped")
        << true << QStringList{"ALTER TABLE qinghe.\"手机记账\" DROP CONSTRAINT \"手机记账_key\""}
        << QStringLiteral("少了约束 手机记账");
    QTest::newRow("a stamp's default dropped")
        << true << QStringList{"ALTER TABLE " + income + " ALTER COLUMN changed_by DROP DEFAULT"}
        << QStringLiteral("少了默认值 收入数据库 changed_by");
    QTest::newRow("a stamp's default changed")
        << true << QStringList{"ALTER TABLE qinghe.\"支出数据库\" ALTER COLUMN version SET DEFAULT 1"}
        << QStringLiteral("多了默认值 支出数据库 version 1");
    // A row inserted without this column would be given a name nobody entered.
    QTest::newRow("a default on a field")
        << true << QStringList{"ALTER TABLE " + income + " ALTER COLUMN \"进帐人\" SET DEFAULT '爸爸'"}
        << QStringLiteral("多了默认值 收入数据库 进帐人");
    QTest::newRow("the update stamp dropped")
        << true << QStringList{"DROP TRIGGER stamp_row ON " + income}
        << QStringLiteral("少了触发器 收入数据库 CREATE TRIGGER stamp_row BEFORE UPDATE");
    // The marker is still there under its own name, so the refusal names both versions and not a
    // missing marker.
    QTest::newRow("another schema version") << true << QStringList{"UPDATE qinghe.schema_marker SET version = 4"}
                                            << QStringLiteral("结构版本是 4，这个程序只能使用版本 3");
    // This row and the next two expect the same message: a marker with another name, no marker
    // table, and a qinghe schema that did not come from init.
    QTest::newRow("someone else's marker") << true << QStringList{"UPDATE qinghe.schema_marker SET name = '别的程序'"}
                                           << QStringLiteral("没有青禾账本的标记");
    QTest::newRow("no marker") << true << QStringList{"DROP TABLE qinghe.schema_marker"}
                               << QStringLiteral("没有青禾账本的标记");
    QTest::newRow("a qinghe schema of someone else's")
        << false << QStringList{"CREATE SCHEMA qinghe", "CREATE TABLE qinghe.\"收入数据库\" (x integer)"}
        << QStringLiteral("没有青禾账本的标记");
    // No qinghe schema at all, and no statements: executing the empty list must count as success
    // for the test to get as far as connecting.
    QTest::newRow("a database never set up")
        << false << QStringList{} << QStringLiteral("还不是青禾账本的家庭服务器数据库");
}

void ServerHostileTest::aServerThatDiffersIsRefused()
{
    QFETCH(bool, initFirst);
    QFETCH(QStringList, hostile);
    QFETCH(QString, message);
    const QString database = QStringLiteral("hostile_%1").arg(++databases_);
    QVERIFY(cluster_->CreateDatabase(database));
    const QString uri = cluster_->Uri(database);
    if (initFirst)
        QCOMPARE(RunServerTool({QStringLiteral("init"), uri}).status, 0);
    QVERIFY2(cluster_->Execute(database, hostile), qPrintable(cluster_->Error()));

    const Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri);
    QVERIFY(!connected);
    const QString refusal = connected.Reason();
    QVERIFY2(refusal.contains(message), qPrintable(refusal));
    QVERIFY2(refusal.contains(QStringLiteral("没有连接")), qPrintable(refusal));
    for (const QStringList& command :
         {QStringList{QStringLiteral("status"), uri},
          QStringList{QStringLiteral("push"), QStringLiteral("--home"), base_->Path(), uri},
          QStringList{QStringLiteral("add-member"), uri, database + QStringLiteral("_x"),
                      QStringLiteral("--no-password")}}) {
        // All three must stop at the same check, though they want different things: status only
        // reads, push would write records and add-member a role.
        const ServerToolRun run = RunServerTool(command);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }
    // Rows without init have no change_log to count.
    if (initFirst)
        QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT count(*) FROM qinghe.change_log")), QStringList{"0"});
    // Roles belong to the cluster, not to one database, so the role is named after the row's
    // database to keep the rows apart.
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = $1"),
                          {database + QStringLiteral("_x")}),
             QStringList{"0"});
}

QTEST_GUILESS_MAIN(ServerHostileTest)
#include "test_server_hostile.moc"
