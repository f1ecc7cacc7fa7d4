/*
 * Builds two databases in one PostgreSQL cluster as versions 1 and 2 would have left them, runs
 * the server tool's init on each, and checks what the upgrade keeps, grants and takes away.
 * initTestCase fills the cluster and the remembered records that the later slots read. Qt Test
 * runs the slots in the order they are declared, and that order matters: initUpgradesInPlace
 * performs the upgrade the slots after it rely on, and compares the first record before another
 * slot deletes and restores it. The data slots run their test once per old version.
 */
#include <QTest>

#include <map>
#include <memory>

#include "server/server_schema.h"
#include "server/server_schema_steps.h"
#include "support/pg_cluster.h"
#include "support/server_tool.h"

namespace {

// Used both to create the login and to connect with it, so the two cannot drift apart.
const QString kPassword = QStringLiteral("old-password");
// Already qualified and quoted, so it goes into SQL text as it stands. Where the server wants the
// table's name as a value, as in undelete and the change log, the tests write the bare name
// instead.
const QString kIncome = QStringLiteral("qinghe.\"收入数据库\"");

// The family database laid out by the init of that version.
QString DatabaseOf(int version) { return version == 1 ? QStringLiteral("one") : QStringLiteral("two"); }
// Roles belong to the whole cluster, not to one database, so the prefix keeps one_mama and
// two_mama apart.
QString MamaOf(int version) { return DatabaseOf(version) + QStringLiteral("_mama"); }

// What init of version 1 or 2 made: its roles (version 2 marked them), its schema steps, its
// members' rights, and a login in the members' group.
QStringList LaidOut(int version)
{
    const QString family = DatabaseOf(version);
    const QString owner = family + QStringLiteral("_owner");
    const QString members = family + QStringLiteral("_members");
    QStringList statements{QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(owner),
                           QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(members)};
    // Version 1 leaves its roles without a comment and has no readers role, so init has to cope
    // with both starting points.
    if (version == 2)
        statements << QStringLiteral("CREATE ROLE %1_readers NOLOGIN").arg(family)
                   << QStringLiteral("COMMENT ON ROLE %1 IS '青禾账本家庭服务器 %2'").arg(owner, family)
                   << QStringLiteral("COMMENT ON ROLE %1 IS '青禾账本家庭服务器 %2'").arg(members, family)
                   << QStringLiteral("COMMENT ON ROLE %1_readers IS '青禾账本家庭服务器 %1'").arg(family);
    // Running the steps as the owner makes it own what they create. SET ROLE and the later RESET
    // ROLE only work if the whole list runs in one session, in this order. With pg_catalog as the
    // search path, objects in qinghe must be named with their schema.
    statements << QStringLiteral("CREATE SCHEMA qinghe AUTHORIZATION %1").arg(owner)
               << QStringLiteral("SET ROLE %1").arg(owner) << QStringLiteral("SET search_path = pg_catalog");
    // Version 1 runs step 0, version 2 runs steps 0 and 1. These are the program's own steps, so
    // editing an early one also changes what this test takes for an old server.
    for (int step = 0; step < version; ++step)
        statements << SchemaSteps()[size_t(step)];
    // The marker row is still written as the owner; the grants come after RESET ROLE. Members may
    // write only the listed columns, so version and changed_by stay out of their reach.
    statements
        << QStringLiteral("INSERT INTO qinghe.schema_marker VALUES ('青禾账本家庭服务器', %1)").arg(version)
        << QStringLiteral("RESET ROLE") << QStringLiteral("GRANT USAGE ON SCHEMA qinghe TO %1").arg(members)
        << QStringLiteral("GRANT SELECT, DELETE, INSERT (\"本次进帐\", \"进帐人\"), UPDATE (\"本次进帐\") ON %1 "
                          "TO %2")
               .arg(kIncome, members)
        << QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE %3").arg(MamaOf(version), kPassword, members);
    // The one right that differs between the versions. membersLoseWhatVersionOneLetThem later
    // expects next_version to be refused.
    if (version == 1)
        statements << QStringLiteral("GRANT EXECUTE ON FUNCTION qinghe.next_version() TO %1").arg(members);
    else
        statements << QStringLiteral("GRANT EXECUTE ON FUNCTION qinghe.undelete(text, bigint) TO %1").arg(members);
    return statements;
}

} // namespace

// Family servers of versions 1 and 2, laid out as their init did, with a member's record in
// each: init makes each version 3 in place, keeping every row, role and login, and from then on
// the server stamps every new or changed row itself.
class ServerUpgradeTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void initUpgradesInPlace_data();
    void initUpgradesInPlace();
    void newRowsAreStampedByTheServer_data();
    void newRowsAreStampedByTheServer();
    void theUpgradedServerKeepsDeletedRows_data();
    void theUpgradedServerKeepsDeletedRows();
    void membersLoseWhatVersionOneLetThem();

private:
    void AddVersions();
    // Names no login: init, status and the checking queries connect this way, while MamaUri
    // connects as a member so that the grants apply.
    QString Uri(int version) const { return cluster_->Uri(DatabaseOf(version)); }
    QString MamaUri(int version) const { return cluster_->Uri(DatabaseOf(version), MamaOf(version), kPassword); }

    // Created in initTestCase rather than in a constructor, so a cluster that does not start is
    // reported as a test failure, and Qt Test then skips the other slots.
    std::unique_ptr<PgCluster> cluster_;
    // Each version's record as "id version changed_by", read before the upgrade.
    std::map<int, QString> records_;
};

void ServerUpgradeTest::AddVersions()
{
    QTest::addColumn<int>("version");
    QTest::newRow("from version 1") << 1;
    QTest::newRow("from version 2") << 2;
}

void ServerUpgradeTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    for (const int version : {1, 2}) {
        QVERIFY(cluster_->CreateDatabase(DatabaseOf(version)));
        QVERIFY2(cluster_->Execute(DatabaseOf(version), LaidOut(version)), qPrintable(cluster_->Error()));
        PgConnection mama(MamaUri(version));
        // The record is added by the member herself, so the old schema stamps it with her login;
        // the check on its ending confirms that.
        const Outcome<PgResult> added = mama.Exec(
            QStringLiteral("INSERT INTO %1 (\"本次进帐\", \"进帐人\") VALUES (3000, '妈妈') RETURNING id || ' ' || "
                           "version || ' ' || changed_by")
                .arg(kIncome));
        QVERIFY2(added, qPrintable(added.Reason()));
        records_[version] = added->Text(0, 0);
        QVERIFY2(records_[version].endsWith(u' ' + MamaOf(version)), qPrintable(records_[version]));
        // An older version is refused until it is upgraded.
        const ServerToolRun status = RunServerTool({QStringLiteral("status"), Uri(version)});
        QCOMPARE(status.status, 1);
        QVERIFY2(status.err.contains(QStringLiteral("结构版本是 %1").arg(version)), qPrintable(status.err));
    }
}

void ServerUpgradeTest::initUpgradesInPlace_data() { AddVersions(); }

void ServerUpgradeTest::initUpgradesInPlace()
{
    QFETCH(int, version);
    const ServerToolRun init = RunServerTool({QStringLiteral("init"), Uri(version)});
    QVERIFY2(init.status == 0, qPrintable(init.err));
    QCOMPARE(ServerColumn(Uri(version), QStringLiteral("SELECT version FROM qinghe.schema_marker")), QStringList{"3"});
    // The remembered text plus the amount must match exactly, so the upgrade may neither restamp
    // the row nor add or lose one. A record "1 5 one_mama" would have to read "1 5 one_mama
    // 3000.0000".
    QCOMPARE(
        ServerColumn(Uri(version),
                     QStringLiteral("SELECT id || ' ' || version || ' ' || changed_by || ' ' || \"本次进帐\" FROM %1")
                         .arg(kIncome)),
        QStringList{records_[version] + QStringLiteral(" 3000.0000")});
    PgConnection admin(Uri(version));
    QVERIFY2(CheckSchema(admin), qPrintable(CheckSchema(admin).Reason()));
    const ServerToolRun status = RunServerTool({QStringLiteral("status"), Uri(version)});
    QVERIFY2(status.out.contains(QStringLiteral("成员：%1").arg(MamaOf(version))), qPrintable(status.out));
    // Upgraded once, init finds its own roles and version and changes nothing more.
    QCOMPARE(RunServerTool({QStringLiteral("init"), Uri(version)}).status, 0);
}

void ServerUpgradeTest::newRowsAreStampedByTheServer_data() { AddVersions(); }

void ServerUpgradeTest::newRowsAreStampedByTheServer()
{
    QFETCH(int, version);
    PgConnection mama(MamaUri(version));
    const Outcome<PgResult> added = mama.Exec(
        QStringLiteral("INSERT INTO %1 (\"本次进帐\", \"进帐人\") VALUES (12.5, '爸爸') RETURNING id").arg(kIncome));
    QVERIFY2(added, qPrintable(added.Reason()));
    const QString id = added->Text(0, 0);
    // The second field of the remembered text: "1 5 one_mama" gives "5". New stamps must be above
    // it, so numbering continues across the upgrade instead of starting again.
    const QString oldVersion = records_[version].section(u' ', 1, 1);
    const QString stamped = QStringLiteral("SELECT (version > %1)::text || ' ' || changed_by || ' ' || (changed_at > "
                                           "now() - interval '1 hour')::text FROM %2 WHERE id = $1")
                                .arg(oldVersion, kIncome);
    QCOMPARE(ServerColumn(Uri(version), stamped, {id}),
             QStringList{QStringLiteral("true %1 true").arg(MamaOf(version))});
    // A member names no stamp of her own.
    QVERIFY(!mama.Exec(QStringLiteral("INSERT INTO %1 (\"本次进帐\", version) VALUES (1, 1)").arg(kIncome)));
    // 42501 is PostgreSQL's insufficient_privilege: the column grants refuse the statement, rather
    // than the server quietly replacing the value.
    QCOMPARE(mama.RefusedState(), QStringLiteral("42501"));
    QVERIFY(!mama.Exec(QStringLiteral("UPDATE %1 SET changed_by = 'papa' WHERE id = $1").arg(kIncome), {id}));
    QCOMPARE(mama.RefusedState(), QStringLiteral("42501"));
    // A change takes a new version, and the log has both.
    const QString before =
        ServerColumn(Uri(version), QStringLiteral("SELECT version FROM %1 WHERE id = $1").arg(kIncome), {id}).value(0);
    QVERIFY(mama.Exec(QStringLiteral("UPDATE %1 SET \"本次进帐\" = 13 WHERE id = $1").arg(kIncome), {id}));
    QCOMPARE(ServerColumn(Uri(version),
                          QStringLiteral("SELECT (version > %1)::text FROM %2 WHERE id = $1").arg(before, kIncome),
                          {id}),
             QStringList{"true"});
    // Exactly two entries also shows that the refused UPDATE left none. The parentheses around the
    // expected list keep its comma from splitting the macro's arguments.
    QCOMPARE(ServerColumn(Uri(version),
                          QStringLiteral("SELECT action || ' ' || changed_by FROM qinghe.change_log WHERE row_id = $1 "
                                         "AND table_name = '收入数据库' ORDER BY seq"),
                          {id}),
             (QStringList{QStringLiteral("insert %1").arg(MamaOf(version)),
                          QStringLiteral("update %1").arg(MamaOf(version))}));
}

void ServerUpgradeTest::theUpgradedServerKeepsDeletedRows_data() { AddVersions(); }

void ServerUpgradeTest::theUpgradedServerKeepsDeletedRows()
{
    QFETCH(int, version);
    const QString id = records_[version].section(u' ', 0, 0);
    PgConnection mama(MamaUri(version));
    QVERIFY(mama.Exec(QStringLiteral("DELETE FROM %1 WHERE id = $1").arg(kIncome), {id}));
    // LaidOut granted undelete to members of version 2 only, so in the version 1 run this call
    // succeeds only if init gave them the right.
    const Outcome<PgResult> back = mama.Exec(QStringLiteral("SELECT qinghe.undelete('收入数据库', $1)"), {id});
    QVERIFY2(back, qPrintable(back.Reason()));
    // Back under its id with a new version, the one undelete answers.
    QCOMPARE(ServerColumn(Uri(version),
                          QStringLiteral("SELECT id || ' ' || \"本次进帐\" || ' ' || (version = $2)::text || ' ' || "
                                         "(version > %1)::text FROM %2 WHERE id = $1")
                              .arg(records_[version].section(u' ', 1, 1), kIncome),
                          {id, back->Text(0, 0)}),
             QStringList{id + QStringLiteral(" 3000.0000 true true")});
}

void ServerUpgradeTest::membersLoseWhatVersionOneLetThem()
{
    // Only version 1 is tried, since only its layout granted next_version to members.
    PgConnection mama(MamaUri(1));
    const Outcome<PgResult> version = mama.Exec(QStringLiteral("SELECT qinghe.next_version()"));
    QVERIFY(!version);
    QCOMPARE(mama.RefusedState(), QStringLiteral("42501"));
    // PostgreSQL lets every role call pg_notify by default, so a refusal means that the right was
    // withdrawn in this database.
    const Outcome<PgResult> notice = mama.Exec(QStringLiteral("SELECT pg_notify('qinghe_changes', 'x')"));
    QVERIFY(!notice);
    QCOMPARE(mama.RefusedState(), QStringLiteral("42501"));
}

// Runs without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(ServerUpgradeTest)
#include "test_server_upgrade.moc"
