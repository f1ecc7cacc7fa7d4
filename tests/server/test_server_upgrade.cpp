#include <QTest>

#include <memory>

#include "server/server_schema.h"
#include "server/server_schema_steps.h"
#include "support/pg_cluster.h"
#include "support/server_tool.h"

namespace {

const QString kFamily = QStringLiteral("old");
const QString kPassword = QStringLiteral("old-password");

} // namespace

// A family server of version 1, laid out as its init did, with a member's record in it: init
// makes it version 2 in place, keeping every row, role and login.
class ServerUpgradeTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void initUpgradesInPlace();
    void theUpgradedServerKeepsDeletedRows();
    void membersLoseWhatVersionOneLetThem();

private:
    std::unique_ptr<PgCluster> cluster_;
    QString recordId_;
};

void ServerUpgradeTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY(cluster_->CreateDatabase(kFamily));
    QStringList statements{QStringLiteral("CREATE ROLE old_owner NOLOGIN"),
                           QStringLiteral("CREATE ROLE old_members NOLOGIN"),
                           QStringLiteral("CREATE SCHEMA qinghe AUTHORIZATION old_owner"),
                           QStringLiteral("SET ROLE old_owner"), QStringLiteral("SET search_path = pg_catalog")};
    statements << SchemaSteps().front();
    statements << QStringLiteral("INSERT INTO qinghe.schema_marker VALUES ('青禾账本家庭服务器', 1)")
               << QStringLiteral("RESET ROLE") << QStringLiteral("GRANT USAGE ON SCHEMA qinghe TO old_members")
               << QStringLiteral("GRANT EXECUTE ON FUNCTION qinghe.next_version() TO old_members")
               << QStringLiteral("GRANT SELECT, DELETE, INSERT (\"本次进帐\", \"进帐人\") ON qinghe.\"收入数据库\" TO "
                                 "old_members")
               << QStringLiteral("CREATE ROLE old_mama LOGIN PASSWORD '%1' IN ROLE old_members").arg(kPassword);
    QVERIFY2(cluster_->Execute(kFamily, statements), qPrintable(cluster_->Error()));
    PgConnection mama(cluster_->Uri(kFamily, QStringLiteral("old_mama"), kPassword));
    const Outcome<PgResult> added = mama.Exec(QStringLiteral(
        "INSERT INTO qinghe.\"收入数据库\" (\"本次进帐\", \"进帐人\") VALUES (3000, '妈妈') RETURNING id"));
    QVERIFY2(added, qPrintable(added.Reason()));
    recordId_ = added->Text(0, 0);
    // Version 1 is refused until it is upgraded.
    const ServerToolRun status = RunServerTool({QStringLiteral("status"), cluster_->Uri(kFamily)});
    QCOMPARE(status.status, 1);
    QVERIFY2(status.err.contains(QStringLiteral("结构版本是 1")), qPrintable(status.err));
}

void ServerUpgradeTest::initUpgradesInPlace()
{
    const ServerToolRun init = RunServerTool({QStringLiteral("init"), cluster_->Uri(kFamily)});
    QVERIFY2(init.status == 0, qPrintable(init.err));
    QCOMPARE(ServerColumn(cluster_->Uri(kFamily), QStringLiteral("SELECT version FROM qinghe.schema_marker")),
             QStringList{"2"});
    QCOMPARE(ServerColumn(cluster_->Uri(kFamily),
                          QStringLiteral("SELECT id || ' ' || \"本次进帐\" || ' ' || changed_by FROM "
                                         "qinghe.\"收入数据库\"")),
             QStringList{recordId_ + QStringLiteral(" 3000.0000 old_mama")});
    PgConnection admin(cluster_->Uri(kFamily));
    QVERIFY2(CheckSchema(admin), qPrintable(CheckSchema(admin).Reason()));
    const ServerToolRun status = RunServerTool({QStringLiteral("status"), cluster_->Uri(kFamily)});
    QVERIFY2(status.out.contains(QStringLiteral("成员：old_mama")), qPrintable(status.out));
    // Upgraded once, init finds its own roles and version and changes nothing more.
    QCOMPARE(RunServerTool({QStringLiteral("init"), cluster_->Uri(kFamily)}).status, 0);
}

void ServerUpgradeTest::theUpgradedServerKeepsDeletedRows()
{
    PgConnection mama(cluster_->Uri(kFamily, QStringLiteral("old_mama"), kPassword));
    QVERIFY(mama.Exec(QStringLiteral("DELETE FROM qinghe.\"收入数据库\" WHERE id = $1"), {recordId_}));
    const Outcome<PgResult> back = mama.Exec(QStringLiteral("SELECT qinghe.undelete('收入数据库', $1)"), {recordId_});
    QVERIFY2(back, qPrintable(back.Reason()));
    QCOMPARE(ServerColumn(cluster_->Uri(kFamily),
                          QStringLiteral("SELECT id || ' ' || \"本次进帐\" FROM qinghe.\"收入数据库\"")),
             QStringList{recordId_ + QStringLiteral(" 3000.0000")});
}

void ServerUpgradeTest::membersLoseWhatVersionOneLetThem()
{
    PgConnection mama(cluster_->Uri(kFamily, QStringLiteral("old_mama"), kPassword));
    const Outcome<PgResult> version = mama.Exec(QStringLiteral("SELECT qinghe.next_version()"));
    QVERIFY(!version);
    QCOMPARE(mama.RefusedState(), QStringLiteral("42501"));
    const Outcome<PgResult> notice = mama.Exec(QStringLiteral("SELECT pg_notify('qinghe_changes', 'x')"));
    QVERIFY(!notice);
    QCOMPARE(mama.RefusedState(), QStringLiteral("42501"));
}

QTEST_GUILESS_MAIN(ServerUpgradeTest)
#include "test_server_upgrade.moc"
