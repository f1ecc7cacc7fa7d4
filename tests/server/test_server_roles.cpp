/*
 * Drives the server tool against a PostgreSQL cluster owned by the test object, then logs in as
 * the role the tool made and checks what the server lets that role do. Set-up prepares two
 * databases and one member in each, and the tests share them without cleaning up. Statements under
 * test run over the member's own connection, while their effects are mostly read back over the
 * cluster's connection, which sees more than a member may. Order matters: the change log, the
 * roles and the status text checked in later tests are what earlier tests left behind.
 */
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "support/pg_cluster.h"
#include "support/server_tool.h"

namespace {

// One database per family; most tests work in the first, and the second shows that access stops at
// the database.
const QString kWang = QStringLiteral("wang");
const QString kLi = QStringLiteral("li");
// Non-ASCII letters, a space, both kinds of quote and a backslash are all in here, so a slip in
// encoding or quoting between the password file, the tool and the connection URI shows up as a
// failed login.
const QString kPassword = QStringLiteral("青禾 pass'\"\\");

} // namespace

// What a family member's login role may do on the server: rows of the family's tables, nothing
// more, and no other family's database.
class ServerRolesTest final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the tests and skips them if it fails, then runs the slots in
    // the order declared here.
    void initTestCase();
    // Has to stay ahead of everyChangeIsAnnounced, because it expects the whole change log to be
    // exactly its own three entries.
    void aMemberReadsAndChangesRows();
    void everyChangeIsAnnounced();
    void aMemberCannot_data();
    void aMemberCannot();
    void aMemberCannotConnectToAnotherFamily();
    void aWrongPasswordIsRefused();
    void withoutPasswordFileOrTerminalTheRoleHasNoPassword();
    // Depends on the role added by withoutPasswordFileOrTerminalTheRoleHasNoPassword and on the
    // deletion made by everyChangeIsAnnounced, so it has to run after both.
    void statusNamesTheMembers();

private:
    // The role is fixed and only the database and password vary. PostgreSQL roles belong to the
    // whole cluster, so this role can also be tried against the other family's database.
    QString MemberUri(const QString& database, const QString& password = kPassword) const
    {
        return cluster_->Uri(database, QStringLiteral("mama"), password);
    }
    // Filled in initTestCase rather than at construction, so a cluster that does not start is
    // reported through QVERIFY2 with its own error text.
    std::unique_ptr<PgCluster> cluster_;
    QTemporaryDir files_;
};

void ServerRolesTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY(files_.isValid());
    for (const QString& family : {kWang, kLi}) {
        QVERIFY(cluster_->CreateDatabase(family));
        const ServerToolRun init = RunServerTool({QStringLiteral("init"), cluster_->Uri(family)});
        QVERIFY2(init.status == 0, qPrintable(init.err));
    }
    QFile passwordFile(files_.filePath(QStringLiteral("password")));
    QVERIFY(passwordFile.open(QIODevice::WriteOnly));
    // Only the first line may become the password. The logins below use kPassword without the
    // second line, so they would fail if the tool took the whole file or kept the line break.
    passwordFile.write((kPassword + QStringLiteral("\nsecond line\n")).toUtf8());
    // Closing flushes the buffered text, which has to be on disk before the tool opens the file by
    // name.
    passwordFile.close();
    const ServerToolRun added =
        RunServerTool({QStringLiteral("add-member"), cluster_->Uri(kWang), QStringLiteral("mama"),
                       QStringLiteral("--password-file"), passwordFile.fileName()});
    QVERIFY2(added.status == 0, qPrintable(added.err));
    // The second member belongs to the other database and gets the same password, so a refusal in
    // the cross-family test cannot come from a different password.
    QCOMPARE(RunServerTool({QStringLiteral("add-member"), cluster_->Uri(kLi), QStringLiteral("lili"),
                            QStringLiteral("--password-file"), passwordFile.fileName()})
                 .status,
             0);
    // The same name twice is refused.
    QCOMPARE(RunServerTool({QStringLiteral("add-member"), cluster_->Uri(kWang), QStringLiteral("mama"),
                            QStringLiteral("--password-file"), passwordFile.fileName()})
                 .status,
             1);
}

void ServerRolesTest::aMemberReadsAndChangesRows()
{
    PgConnection mama(MemberUri(kWang));
    QVERIFY2(mama.Ok(), qPrintable(mama.Error()));
    // The statement names neither version nor changed_by; the server fills both, and RETURNING
    // hands back the id and version needed for the update.
    const PgResult added = mama.Exec(
        QStringLiteral(
            "INSERT INTO qinghe.\"支出数据库\" (\"本次支出\", \"支出时间\", \"支出人\", \"支出项\", \"支出备注\") "
            "VALUES ($1, $2, $3, $4, $5) RETURNING id, version"),
        {QStringLiteral("49.74"), QStringLiteral("2023-02-12"), QStringLiteral("妈妈"), QStringLiteral("餐饮"),
         QStringLiteral("午饭")});
    QVERIFY2(added.Ok(), qPrintable(mama.Error()));
    const QString id = added.Text(0, 0);
    const QString version = added.Text(0, 1);
    // The update matches only while the row still has the version that was read. An UPDATE that
    // matches no row also succeeds in PostgreSQL, so Ok() alone does not prove a change; the
    // comparison of the new text below does.
    const PgResult changed =
        mama.Exec(QStringLiteral("UPDATE qinghe.\"支出数据库\" SET \"支出备注\" = $3 WHERE id = $1 AND version = $2"),
                  {id, version, QStringLiteral("晚饭")});
    QVERIFY2(changed.Ok(), qPrintable(mama.Error()));
    const QString uri = cluster_->Uri(kWang);
    // The one-element list checks three things at once: a single row exists, its note was changed,
    // and the server recorded the login role as its author.
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT changed_by || ' ' || \"支出备注\" FROM qinghe.\"支出数据库\"")),
             QStringList{"mama 晚饭"});
    // Compared as numbers, because as text "10" would sort before "9".
    QVERIFY(ServerColumn(uri, QStringLiteral("SELECT version FROM qinghe.\"支出数据库\"")).value(0).toLongLong() >
            version.toLongLong());
    QVERIFY(mama.Exec(QStringLiteral("DELETE FROM qinghe.\"支出数据库\" WHERE id = $1"), {id}).Ok());
    // The log outlives the row: its three entries are still there after the deletion, and ordering
    // by seq makes the comparison independent of how the server returns rows.
    QCOMPARE(
        ServerColumn(uri, QStringLiteral("SELECT action || ' ' || changed_by FROM qinghe.change_log ORDER BY seq")),
        (QStringList{"insert mama", "update mama", "delete mama"}));
    // The change log's versions come from the one sequence, every change a new one.
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT count(DISTINCT version) FROM qinghe.change_log")),
             QStringList{"3"});
}

void ServerRolesTest::everyChangeIsAnnounced()
{
    // The listener is a separate session and must LISTEN before the first change, since PostgreSQL
    // delivers a notification only to sessions already listening when it is sent.
    PgConnection listener(cluster_->Uri(kWang));
    QVERIFY(listener.Exec(QStringLiteral("LISTEN qinghe_changes")).Ok());
    PgConnection mama(MemberUri(kWang));
    const PgResult added =
        mama.Exec(QStringLiteral("INSERT INTO qinghe.\"收入项\" (\"收入项内容\") VALUES ($1) RETURNING id"),
                  {QStringLiteral("奖金")});
    QVERIFY2(added.Ok(), qPrintable(mama.Error()));
    // The payload is the name of the changed table. Each change is awaited before the next is
    // made, so every notification is matched to its own statement; an empty optional would compare
    // unequal and fail.
    QCOMPARE(listener.WaitForNotification(30000), std::optional<QString>(QStringLiteral("收入项")));
    QVERIFY(mama.Exec(QStringLiteral("UPDATE qinghe.\"收入项\" SET \"收入项内容\" = '年终奖' WHERE id = $1"),
                      {added.Text(0, 0)})
                .Ok());
    QCOMPARE(listener.WaitForNotification(30000), std::optional<QString>(QStringLiteral("收入项")));
    // This is the last change any test makes to the family's rows, and statusNamesTheMembers looks
    // for it in the status text.
    QVERIFY(mama.Exec(QStringLiteral("DELETE FROM qinghe.\"收入项\" WHERE id = $1"), {added.Text(0, 0)}).Ok());
    QCOMPARE(listener.WaitForNotification(30000), std::optional<QString>(QStringLiteral("收入项")));
}

// Each row is one statement that has to be refused for lack of privilege. It must be otherwise
// valid and name existing objects, or the server would answer with a different error state.
void ServerRolesTest::aMemberCannot_data()
{
    QTest::addColumn<QString>("statement");
    const QString income = QStringLiteral("qinghe.\"收入数据库\"");
    QTest::newRow("ALTER TABLE") << "ALTER TABLE " + income + " ADD COLUMN extra text";
    QTest::newRow("DROP TABLE") << "DROP TABLE " + income;
    QTest::newRow("TRUNCATE") << "TRUNCATE " + income;
    QTest::newRow("CREATE TABLE in our schema") << QStringLiteral("CREATE TABLE qinghe.extra (x integer)");
    QTest::newRow("CREATE TABLE in public") << QStringLiteral("CREATE TABLE public.extra (x integer)");
    QTest::newRow("CREATE TEMP TABLE") << QStringLiteral("CREATE TEMP TABLE scratch (x integer)");
    QTest::newRow("CREATE TRIGGER") << "CREATE TRIGGER t AFTER INSERT ON " + income +
                                           " FOR EACH ROW EXECUTE FUNCTION qinghe.log_change()";
    QTest::newRow("CREATE OR REPLACE our function")
        << QStringLiteral("CREATE OR REPLACE FUNCTION qinghe.next_version() RETURNS bigint LANGUAGE sql AS 'SELECT 1'");
    // A member may update ordinary columns, as the tests above do, but not the bookkeeping ones.
    // PostgreSQL checks column privileges before looking at rows, so this is refused even if the
    // table is empty.
    QTest::newRow("set a row's version") << "UPDATE " + income + " SET version = 1";
    QTest::newRow("set who changed a row") << "UPDATE " + income + " SET changed_by = 'baba'";
    // Members' row changes do produce log entries, yet writing one directly is refused, so a
    // member cannot put another name into the log.
    QTest::newRow("write the change log")
        << QStringLiteral("INSERT INTO qinghe.change_log (table_name, row_id, action, changed_by, changed_at) VALUES "
                          "('x', 1, 'insert', 'x', now())");
    QTest::newRow("clear the change log") << QStringLiteral("DELETE FROM qinghe.change_log");
    // Tries the value 2, so the check for "1" in aMemberCannot would notice if it went through.
    QTest::newRow("change the marker") << QStringLiteral("UPDATE qinghe.schema_marker SET version = 2");
    QTest::newRow("make a role") << QStringLiteral("CREATE ROLE intruder");
}

void ServerRolesTest::aMemberCannot()
{
    QFETCH(QString, statement);
    PgConnection mama(MemberUri(kWang));
    QVERIFY2(mama.Ok(), qPrintable(mama.Error()));
    const PgResult result = mama.Exec(statement);
    QVERIFY(!result.Ok());
    // The exact state matters: a syntax error or a missing table would also make Ok() false
    // without saying anything about privileges.
    QCOMPARE(result.State(), QStringLiteral("42501")); // insufficient_privilege
    // Looks for leftovers while the member's session is still open, because a temporary table
    // would vanish from pg_class when that session ends.
    QCOMPARE(ServerColumn(cluster_->Uri(kWang),
                          QStringLiteral("SELECT count(*) FROM pg_class WHERE relname IN ('extra', 'scratch')")),
             QStringList{"0"});
    QCOMPARE(ServerColumn(cluster_->Uri(kWang), QStringLiteral("SELECT version FROM qinghe.schema_marker")),
             QStringList{"1"});
}

void ServerRolesTest::aMemberCannotConnectToAnotherFamily()
{
    // The login itself is valid, so the refusal has to come from the database's CONNECT privilege;
    // the error text tells this apart from a rejected password.
    PgConnection intoLi(MemberUri(kLi));
    QVERIFY(!intoLi.Ok());
    QVERIFY2(intoLi.Error().contains(QStringLiteral("permission denied for database")), qPrintable(intoLi.Error()));
    PgConnection lili(cluster_->Uri(kWang, QStringLiteral("lili"), kPassword));
    QVERIFY(!lili.Ok());
    // Her own family's database she reaches with the same password.
    PgConnection intoWang(MemberUri(kWang));
    QVERIFY2(intoWang.Ok(), qPrintable(intoWang.Error()));
}

void ServerRolesTest::aWrongPasswordIsRefused()
{
    // Same role and database as the successful logins, so the password is the only difference.
    PgConnection wrong(MemberUri(kWang, QStringLiteral("not the password")));
    QVERIFY(!wrong.Ok());
    QVERIFY2(wrong.Error().contains(QStringLiteral("password authentication failed")), qPrintable(wrong.Error()));
}

void ServerRolesTest::withoutPasswordFileOrTerminalTheRoleHasNoPassword()
{
    // With no --password-file the tool still succeeds, and the role it makes has a null password.
    const ServerToolRun added =
        RunServerTool({QStringLiteral("add-member"), cluster_->Uri(kWang), QStringLiteral("guaigua")});
    QVERIFY2(added.status == 0, qPrintable(added.err));
    // Only a superuser may read pg_authid, so this goes over the cluster's own connection; "t" is
    // PostgreSQL's text for true.
    QCOMPARE(ServerColumn(cluster_->Uri(kWang),
                          QStringLiteral("SELECT rolpassword IS NULL FROM pg_authid WHERE rolname = 'guaigua'")),
             QStringList{"t"});
    // The password of a member is kept only as its SCRAM verifier.
    QCOMPARE(ServerColumn(cluster_->Uri(kWang),
                          QStringLiteral("SELECT left(rolpassword, 14) FROM pg_authid WHERE rolname = 'mama'")),
             QStringList{"SCRAM-SHA-256$"});
    // The password itself never reached the server: its log holds every CREATE ROLE it was given.
    const QString log = cluster_->Log();
    // Guards the next check: if the log did not record such statements, the absence of the
    // password would prove nothing.
    QVERIFY(log.contains(QStringLiteral("CREATE ROLE")));
    // Searches only for the part before the quotes and backslash, since those could appear escaped
    // in a log and hide a match.
    QVERIFY(!log.contains(QStringLiteral("青禾 pass")));
}

void ServerRolesTest::statusNamesTheMembers()
{
    // Runs with the member's own URI, so the command has to work within a member's privileges.
    const ServerToolRun status = RunServerTool({QStringLiteral("status"), MemberUri(kWang)});
    QVERIFY2(status.status == 0, qPrintable(status.err));
    // The names must stand side by side: lili, a role of the same cluster but of the other family,
    // must not come between them.
    QVERIFY2(status.out.contains(QStringLiteral("成员：guaigua、mama")), qPrintable(status.out));
    QVERIFY2(status.out.contains(QStringLiteral("删除，收入项")), qPrintable(status.out));
}

// Nothing here needs a window, so the test runs on a plain core application without a display.
QTEST_GUILESS_MAIN(ServerRolesTest)
#include "test_server_roles.moc"
