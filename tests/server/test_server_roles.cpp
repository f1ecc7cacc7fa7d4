/*
 * Makes two families on one PostgreSQL cluster, gives each a member with the server tool, and
 * checks what such a login role can and cannot do. The members' statements go through
 * PgConnection, while ServerColumn looks at the result as the cluster's own administrator. Qt Test
 * runs the slots in the order of their declaration, and the tests share the wang database, so
 * several need what an earlier one left: an empty ledger, the roles guaigua and kid, or the last
 * change made. Moving a slot or running one alone can therefore break its checks.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

#include "support/pg_cluster.h"
#include "support/server_tool.h"

namespace {

const QString kWang = QStringLiteral("wang");
const QString kLi = QStringLiteral("li");
// Has letters outside ASCII, a space, both kinds of quotes and a backslash, so wrong quoting in
// SQL, in a connection string or in a password file would make the login fail.
const QString kPassword = QStringLiteral("青禾 pass'\"\\");

} // namespace

// What a family member's login role may do on the server: rows of the family's tables, nothing
// more, and no other family's database.
class ServerRolesTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Must stay the first test: it expects the expense table and the change log to hold nothing
    // but its own row and changes.
    void aMemberReadsAndChangesRows();
    void everyChangeIsAnnounced();
    void aMemberCannot_data();
    void aMemberCannot();
    void aMemberCannotConnectToAnotherFamily();
    void aWrongPasswordIsRefused();
    void withoutPasswordFileOrTerminalTheRoleHasNoPassword();
    // Runs after guaigua was made and before kid is added, whose name could come between the two
    // that it expects side by side.
    void statusNamesTheMembers();
    void aBadPasswordFileIsRefused_data();
    void aBadPasswordFileIsRefused();
    void aPasswordInTheConnectionStringIsRefused();
    void initRefusesARoleItDidNotMake_data();
    void initRefusesARoleItDidNotMake();
    // Leaves the role kid behind, which aDeletedRowComesBackUnderItsId looks for in the status
    // output.
    void aReadOnlyMemberOnlyReads_data();
    void aReadOnlyMemberOnlyReads();
    void aTransactionIsAnnouncedOnce();
    void aDeletedRowComesBackUnderItsId();
    void bookingsAreUnique_data();
    void bookingsAreUnique();

private:
    // Carries the password in the string itself, which PgConnection takes but the server tool
    // refuses. A null password leaves it out, for a tool that is to find it through PgPass.
    QString MemberUri(const QString& database, const QString& password = kPassword) const
    {
        return cluster_->Uri(database, QStringLiteral("mama"), password);
    }
    // The environment of a tool that finds mama's password in a ~/.pgpass of the test's own.
    QProcessEnvironment PgPass() const
    {
        // Written anew on each call. If the file cannot be opened, the environment names it all
        // the same, and the test then fails at the login.
        const QString path = files_.filePath(QStringLiteral("pgpass"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            QString password = kPassword;
            // In a password file a backslash and a colon each need a backslash before them. The
            // backslashes must be doubled first; the other way round, the one added before a colon
            // would be doubled too. The single backslash in kPassword becomes two.
            password.replace(u'\\', QStringLiteral("\\\\")).replace(u':', QStringLiteral("\\:"));
            file.write(QStringLiteral("%1:*:%2:mama:%3\n").arg(cluster_->SocketFolder(), kWang, password).toUtf8());
            // libpq ignores the file if the group or others have any access to it.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSFILE"), path);
        return environment;
    }
    std::unique_ptr<PgCluster> cluster_;
    // Holds the password files, good and bad, and is removed together with them at the end.
    QTemporaryDir files_;
};

void ServerRolesTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY(files_.isValid());
    // Both databases live in one cluster and so share its roles, which is what makes it possible
    // to try one family's member on the other's database.
    for (const QString& family : {kWang, kLi}) {
        QVERIFY(cluster_->CreateDatabase(family));
        const ServerToolRun init = RunServerTool({QStringLiteral("init"), cluster_->Uri(family)});
        QVERIFY2(init.status == 0, qPrintable(init.err));
    }
    QFile passwordFile(files_.filePath(QStringLiteral("password")));
    QVERIFY(passwordFile.open(QIODevice::WriteOnly));
    // Only the first line is the password. The logins below use kPassword alone and would fail if
    // the second line were taken along.
    passwordFile.write((kPassword + QStringLiteral("\nsecond line\n")).toUtf8());
    // Closed here because the tool reads the file as another process, while buffered bytes are
    // still invisible to it.
    passwordFile.close();
    QVERIFY(passwordFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const ServerToolRun added =
        RunServerTool({QStringLiteral("add-member"), cluster_->Uri(kWang), QStringLiteral("mama"),
                       QStringLiteral("--password-file"), passwordFile.fileName()});
    QVERIFY2(added.status == 0, qPrintable(added.err));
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
    QVERIFY2(mama.Connected(), qPrintable(mama.Connected().Reason()));
    // RETURNING hands back the id and the version that the server gave the row; the statement
    // names neither.
    const Outcome<PgResult> added = mama.Exec(
        QStringLiteral(
            "INSERT INTO qinghe.\"支出数据库\" (\"本次支出\", \"支出时间\", \"支出人\", \"支出项\", \"支出备注\") "
            "VALUES ($1, $2, $3, $4, $5) RETURNING id, version"),
        {QStringLiteral("49.74"), QStringLiteral("2023-02-12"), QStringLiteral("妈妈"), QStringLiteral("餐饮"),
         QStringLiteral("午饭")});
    QVERIFY2(added, qPrintable(added.Reason()));
    const QString id = added->Text(0, 0);
    const QString version = added->Text(0, 1);
    // The version in the condition makes the update hit the row only if nobody changed it since it
    // was read. With an outdated version the statement would still succeed but change no row, so
    // the remark is checked afterwards.
    const Outcome<PgResult> changed =
        mama.Exec(QStringLiteral("UPDATE qinghe.\"支出数据库\" SET \"支出备注\" = $3 WHERE id = $1 AND version = $2"),
                  {id, version, QStringLiteral("晚饭")});
    QVERIFY2(changed, qPrintable(changed.Reason()));
    const QString uri = cluster_->Uri(kWang);
    // The name comes from the server's stamp, as neither statement above sets changed_by. A list
    // with one element also shows that the table has just this row.
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT changed_by || ' ' || \"支出备注\" FROM qinghe.\"支出数据库\"")),
             QStringList{"mama 晚饭"});
    // Compared as numbers, because as text "10" would come before "9". A change always has to
    // raise the version, or the condition used above could not notice it.
    QVERIFY(ServerColumn(uri, QStringLiteral("SELECT version FROM qinghe.\"支出数据库\"")).value(0).toLongLong() >
            version.toLongLong());
    QVERIFY(mama.Exec(QStringLiteral("DELETE FROM qinghe.\"支出数据库\" WHERE id = $1"), {id}));
    // The log outlives the row: the deletion is its third entry, and the first two are still
    // there.
    QCOMPARE(
        ServerColumn(uri, QStringLiteral("SELECT action || ' ' || changed_by FROM qinghe.change_log ORDER BY seq")),
        (QStringList{"insert mama", "update mama", "delete mama"}));
    // The change log's versions come from the one sequence, every change a new one.
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT count(DISTINCT version) FROM qinghe.change_log")),
             QStringList{"3"});
}

void ServerRolesTest::everyChangeIsAnnounced()
{
    PgConnection listener(cluster_->Uri(kWang));
    // LISTEN has to come before the change, since PostgreSQL delivers a notice only to sessions
    // that are listening when the transaction commits.
    QVERIFY(listener.Exec(QStringLiteral("LISTEN qinghe_changes")));
    PgConnection mama(MemberUri(kWang));
    const Outcome<PgResult> added =
        mama.Exec(QStringLiteral("INSERT INTO qinghe.\"收入项\" (\"收入项内容\") VALUES ($1) RETURNING id"),
                  {QStringLiteral("奖金")});
    QVERIFY2(added, qPrintable(added.Reason()));
    // The payload is the name of the changed table. Each wait takes one notice, so insert, update
    // and delete are each seen to send their own.
    QCOMPARE(listener.WaitForNotification(30000), std::optional<QString>(QStringLiteral("收入项")));
    QVERIFY(mama.Exec(QStringLiteral("UPDATE qinghe.\"收入项\" SET \"收入项内容\" = '年终奖' WHERE id = $1"),
                      {added->Text(0, 0)}));
    QCOMPARE(listener.WaitForNotification(30000), std::optional<QString>(QStringLiteral("收入项")));
    // The last change in this database until the status test, which expects to find this deletion
    // in the output.
    QVERIFY(mama.Exec(QStringLiteral("DELETE FROM qinghe.\"收入项\" WHERE id = $1"), {added->Text(0, 0)}));
    QCOMPARE(listener.WaitForNotification(30000), std::optional<QString>(QStringLiteral("收入项")));
}

// Each statement must fail for lack of a right, not for a mistake in it, so it has to be valid SQL
// on objects that exist. PostgreSQL checks rights before it looks for rows, so the updates are
// refused even though the income table is empty.
void ServerRolesTest::aMemberCannot_data()
{
    QTest::addColumn<QString>("statement");
    const QString income = QStringLiteral("qinghe.\"收入数据库\"");
    QTest::newRow("ALTER TABLE") << "ALTER TABLE " + income + " ADD COLUMN extra text";
    QTest::newRow("DROP TABLE") << "DROP TABLE " + income;
    QTest::newRow("TRUNCATE") << "TRUNCATE " + income;
    QTest::newRow("CREATE TABLE in our schema") << QStringLiteral("CREATE TABLE qinghe.extra (x integer)");
    QTest::newRow("CREATE TABLE in public") << QStringLiteral("CREATE TABLE public.extra (x integer)");
    // PostgreSQL lets every role create temporary tables in a new database unless that right is
    // withdrawn, so this one depends on init taking it away.
    QTest::newRow("CREATE TEMP TABLE") << QStringLiteral("CREATE TEMP TABLE scratch (x integer)");
    QTest::newRow("CREATE TRIGGER") << "CREATE TRIGGER t AFTER INSERT ON " + income +
                                           " FOR EACH ROW EXECUTE FUNCTION qinghe.log_change()";
    QTest::newRow("CREATE OR REPLACE our function")
        << QStringLiteral("CREATE OR REPLACE FUNCTION qinghe.next_version() RETURNS bigint LANGUAGE sql AS 'SELECT 1'");
    // A member may update the columns of a booking, but not the stamps in the same row. The right
    // is given by column, and naming version or changed_by is enough to be refused.
    QTest::newRow("set a row's version") << "UPDATE " + income + " SET version = 1";
    QTest::newRow("set who changed a row") << "UPDATE " + income + " SET changed_by = 'baba'";
    QTest::newRow("write the change log")
        << QStringLiteral("INSERT INTO qinghe.change_log (table_name, row_id, action, changed_by, changed_at) VALUES "
                          "('x', 1, 'insert', 'x', now())");
    QTest::newRow("clear the change log") << QStringLiteral("DELETE FROM qinghe.change_log");
    QTest::newRow("change the marker") << QStringLiteral("UPDATE qinghe.schema_marker SET version = 3");
    QTest::newRow("make a role") << QStringLiteral("CREATE ROLE intruder");
    // pg_notify is open to every role by default. A member who could call it could announce
    // changes that never happened.
    QTest::newRow("send our notice") << QStringLiteral("SELECT pg_notify('qinghe_changes', '收入数据库')");
    // Functions too can be executed by everyone unless that is withdrawn. The trigger still gives
    // a member's rows their versions, as aMemberReadsAndChangesRows shows.
    QTest::newRow("take a version") << QStringLiteral("SELECT qinghe.next_version()");
    QTest::newRow("set the versions back") << QStringLiteral("SELECT setval('qinghe.row_version', 1)");
    // The amount alone would be accepted; the two stamp columns beside it make the whole insert
    // fail.
    QTest::newRow("insert a row's own stamp")
        << "INSERT INTO " + income + " (\"本次进帐\", version, changed_by) VALUES (1, 1, 'baba')";
    QTest::newRow("clear the deleted rows") << QStringLiteral("DELETE FROM qinghe.deleted_rows");
}

void ServerRolesTest::aMemberCannot()
{
    QFETCH(QString, statement);
    PgConnection mama(MemberUri(kWang));
    QVERIFY2(mama.Connected(), qPrintable(mama.Connected().Reason()));
    const Outcome<PgResult> result = mama.Exec(statement);
    QVERIFY(!result);
    // Without the exact state, a typing error in a statement would pass as a refusal.
    QCOMPARE(mama.RefusedState(), QStringLiteral("42501")); // insufficient_privilege
    // Looks in pg_class, which lists the tables of all schemas, for the names that the CREATE
    // TABLE statements use.
    QCOMPARE(ServerColumn(cluster_->Uri(kWang),
                          QStringLiteral("SELECT count(*) FROM pg_class WHERE relname IN ('extra', 'scratch')")),
             QStringList{"0"});
    QCOMPARE(ServerColumn(cluster_->Uri(kWang), QStringLiteral("SELECT version FROM qinghe.schema_marker")),
             QStringList{"3"});
}

// Roles belong to the whole cluster, so mama's name and password are good for the server as a
// whole. What stops her is the missing right to connect to the other database, which PostgreSQL
// grants to everyone unless it is withdrawn.
void ServerRolesTest::aMemberCannotConnectToAnotherFamily()
{
    PgConnection intoLi(MemberUri(kLi));
    const Outcome<> intoLiConnected = intoLi.Connected();
    QVERIFY(!intoLiConnected);
    QVERIFY2(intoLiConnected.Reason().contains(QStringLiteral("permission denied for database")),
             qPrintable(intoLiConnected.Reason()));
    // The same in the other direction: li's member is kept out of wang's database.
    PgConnection lili(cluster_->Uri(kWang, QStringLiteral("lili"), kPassword));
    QVERIFY(!lili.Connected());
    // Her own family's database she reaches with the same password.
    PgConnection intoWang(MemberUri(kWang));
    QVERIFY2(intoWang.Connected(), qPrintable(intoWang.Connected().Reason()));
}

// Shows that the cluster really asks for the password. If it let local connections in unchecked,
// the successful logins in the other tests would say nothing about passwords.
void ServerRolesTest::aWrongPasswordIsRefused()
{
    PgConnection wrong(MemberUri(kWang, QStringLiteral("not the password")));
    const Outcome<> connected = wrong.Connected();
    QVERIFY(!connected);
    QVERIFY2(connected.Reason().contains(QStringLiteral("password authentication failed")),
             qPrintable(connected.Reason()));
}

void ServerRolesTest::withoutPasswordFileOrTerminalTheRoleHasNoPassword()
{
    // Without a terminal to ask on, a login without a password is made only when asked for.
    const ServerToolRun refused =
        RunServerTool({QStringLiteral("add-member"), cluster_->Uri(kWang), QStringLiteral("guaigua")});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("--no-password")), qPrintable(refused.err));
    // A refusal must leave no role behind, or the second attempt below would fail because the name
    // is taken.
    QCOMPARE(ServerColumn(cluster_->Uri(kWang), QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = "
                                                               "'guaigua'")),
             QStringList{"0"});
    const ServerToolRun added = RunServerTool({QStringLiteral("add-member"), cluster_->Uri(kWang),
                                               QStringLiteral("guaigua"), QStringLiteral("--no-password")});
    QVERIFY2(added.status == 0, qPrintable(added.err));
    // Read from pg_authid, because pg_roles shows a row of stars in place of the password whether
    // there is one or not.
    QCOMPARE(ServerColumn(cluster_->Uri(kWang),
                          QStringLiteral("SELECT rolpassword IS NULL FROM pg_authid WHERE rolname = 'guaigua'")),
             QStringList{"t"});
    // The password of a member is kept only as its SCRAM verifier.
    QCOMPARE(ServerColumn(cluster_->Uri(kWang),
                          QStringLiteral("SELECT left(rolpassword, 14) FROM pg_authid WHERE rolname = 'mama'")),
             QStringList{"SCRAM-SHA-256$"});
    // The password itself never reached the server: its log holds every CREATE ROLE it was given.
    const QString log = cluster_->Log();
    // Checked first, because an empty log, or one without statements, would pass the next check
    // without proving anything.
    QVERIFY(log.contains(QStringLiteral("CREATE ROLE")));
    QVERIFY(!log.contains(QStringLiteral("青禾 pass")));
}

void ServerRolesTest::aBadPasswordFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("readable by the group") << "group"
                                           << "别人也能读取";
    QTest::newRow("readable by others") << "others"
                                        << "别人也能读取";
    QTest::newRow("larger than 1 KB") << "large"
                                      << "太大";
    QTest::newRow("a FIFO") << "fifo"
                            << "不是普通文件";
    QTest::newRow("a folder") << "folder"
                              << "不是普通文件";
}

// Makes one unsuitable file of the given kind and expects add-member to refuse it with the
// matching reason and to create no role. The kind is part of the file's name, so the cases do not
// get in each other's way in the shared folder.
void ServerRolesTest::aBadPasswordFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = files_.filePath(QStringLiteral("bad-") + kind);
    if (kind == u"fifo") {
        // The mode 0600 is as strict as required, so only the kind of file can be the reason.
        // Opening a FIFO for reading normally blocks until somebody writes to it, so a tool that
        // simply opened it would hang here.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 1025 bytes is one more than 1 KB, the smallest size that must be refused. The other
        // files hold a password that would be good, so their permissions are what counts.
        file.write(kind == u"large" ? QByteArray(1025, 'x') : QByteArrayLiteral("secret\n"));
        file.close();
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Just one extra right is added in each case, for the group or for others, and either must
        // be enough.
        if (kind == u"group")
            permissions |= QFileDevice::ReadGroup;
        if (kind == u"others")
            permissions |= QFileDevice::ReadOther;
        QVERIFY(file.setPermissions(permissions));
    }
    const ServerToolRun added =
        RunServerTool({QStringLiteral("add-member"), cluster_->Uri(kWang), QStringLiteral("wang_refused"),
                       QStringLiteral("--password-file"), path});
    QCOMPARE(added.status, 1);
    QVERIFY2(added.err.contains(reason), qPrintable(added.err));
    // The file must be judged before the role is made; otherwise a login without a usable password
    // would remain.
    QCOMPARE(ServerColumn(cluster_->Uri(kWang),
                          QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'wang_refused'")),
             QStringList{"0"});
}

void ServerRolesTest::aPasswordInTheConnectionStringIsRefused()
{
    // PgConnection logs in with this same string in other tests, so it is the tool that refuses
    // it, and the message points to the password file instead.
    const ServerToolRun status = RunServerTool({QStringLiteral("status"), MemberUri(kWang)});
    QCOMPARE(status.status, 1);
    QVERIFY2(status.err.contains(QStringLiteral("~/.pgpass")), qPrintable(status.err));
    // Refused before anything about the family is printed.
    QVERIFY(status.out.isEmpty());
}

// init needs the roles <family>_owner, <family>_members and <family>_readers. Roles are shared by
// all databases of the cluster, so each of these names can already belong to somebody else, and
// init must not adopt it.
void ServerRolesTest::initRefusesARoleItDidNotMake_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("taken");
    // A member of wang's family who happens to be named like zhao's owner.
    QTest::newRow("another family's member as the owner") << "zhao"
                                                          << "zhao_owner";
    QTest::newRow("another family's member as the group") << "qian"
                                                          << "qian_members";
    QTest::newRow("a role made by hand as the readers") << "sun"
                                                        << "sun_readers";
}

void ServerRolesTest::initRefusesARoleItDidNotMake()
{
    QFETCH(QString, family);
    QFETCH(QString, taken);
    // The readers' role is made with plain SQL, the other two through add-member, so both origins
    // are covered: a role unknown to the tool and one that it made for another family.
    if (taken.endsWith(u"_readers"))
        QVERIFY(cluster_->Execute(kWang, {QStringLiteral("CREATE ROLE sun_readers NOLOGIN")}));
    else
        QCOMPARE(
            RunServerTool({QStringLiteral("add-member"), cluster_->Uri(kWang), taken, QStringLiteral("--no-password")})
                .status,
            0);
    QVERIFY(cluster_->CreateDatabase(family));
    const ServerToolRun init = RunServerTool({QStringLiteral("init"), cluster_->Uri(family)});
    // The message must name the role in the way, since the person has to deal with that one.
    QCOMPARE(init.status, 1);
    QVERIFY2(init.err.contains(taken), qPrintable(init.err));
    // init stops without leaving a half-made schema in the new database.
    QCOMPARE(ServerColumn(cluster_->Uri(family), QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = "
                                                                "'qinghe'")),
             QStringList{"0"});
    // The role keeps what it had: no schema of this family's, no new group.
    QCOMPARE(ServerColumn(cluster_->Uri(family),
                          QStringLiteral("SELECT count(*) FROM pg_auth_members a JOIN pg_roles r ON r.oid = a.member "
                                         "WHERE r.rolname = current_user AND a.roleid = (SELECT oid FROM pg_roles "
                                         "WHERE rolname = $1)"),
                          {taken}),
             QStringList{"0"});
}

void ServerRolesTest::aReadOnlyMemberOnlyReads_data()
{
    QTest::addColumn<QString>("statement");
    const QString income = QStringLiteral("qinghe.\"收入数据库\"");
    QTest::newRow("add") << "INSERT INTO " + income + " (\"本次进帐\") VALUES (1)";
    QTest::newRow("modify") << "UPDATE " + income + " SET \"本次进帐\" = 2";
    QTest::newRow("delete") << "DELETE FROM " + income;
    // undelete is a function that writes, called through a SELECT. A reader must be refused here
    // as well, even without any deleted row to bring back.
    QTest::newRow("undelete") << QStringLiteral("SELECT qinghe.undelete('收入数据库', 1)");
}

void ServerRolesTest::aReadOnlyMemberOnlyReads()
{
    QFETCH(QString, statement);
    // Runs once for all data rows: add-member refuses a name that exists, so a second call would
    // fail. The static keeps the first result for the later rows.
    static const bool added =
        RunServerTool({QStringLiteral("add-member"), cluster_->Uri(kWang), QStringLiteral("kid"),
                       QStringLiteral("--password-file"), files_.filePath(QStringLiteral("password")),
                       QStringLiteral("--read-only")})
            .status == 0;
    QVERIFY(added);
    PgConnection kid(cluster_->Uri(kWang, QStringLiteral("kid"), kPassword));
    QVERIFY2(kid.Connected(), qPrintable(kid.Connected().Reason()));
    // The reads have to succeed first. Otherwise a role without any rights at all would pass this
    // test.
    QVERIFY(kid.Exec(QStringLiteral("SELECT count(*) FROM qinghe.\"收入数据库\"")));
    QVERIFY(kid.Exec(QStringLiteral("SELECT count(*) FROM qinghe.change_log")));
    const Outcome<PgResult> refused = kid.Exec(statement);
    QVERIFY(!refused);
    QCOMPARE(kid.RefusedState(), QStringLiteral("42501"));
}

void ServerRolesTest::aTransactionIsAnnouncedOnce()
{
    PgConnection listener(cluster_->Uri(kWang));
    QVERIFY(listener.Exec(QStringLiteral("LISTEN qinghe_changes")));
    PgConnection mama(MemberUri(kWang));
    {
        // Both inserts belong to one transaction. Its notice is delivered at the commit, not when
        // the rows go in.
        PgTransaction both(mama);
        QVERIFY(mama.Exec(QStringLiteral("INSERT INTO qinghe.\"收入项\" (\"收入项内容\") VALUES ('红包')")));
        QVERIFY(mama.Exec(QStringLiteral("INSERT INTO qinghe.\"支出项\" (\"支出项内容\") VALUES ('话费')")));
        QVERIFY(both.Commit());
    }
    // Outside the block, so it is a transaction of its own. If the first transaction had also
    // announced 支出项, the second wait below would return that name and not 预算.
    QVERIFY(mama.Exec(QStringLiteral("INSERT INTO qinghe.\"预算\" (\"类别\", \"月份\") VALUES ('话费', '2027-01')")));
    // The first table of each transaction, once: the second table of the first is not announced.
    QCOMPARE(listener.WaitForNotification(30000), std::optional<QString>(QStringLiteral("收入项")));
    QCOMPARE(listener.WaitForNotification(30000), std::optional<QString>(QStringLiteral("预算")));
}

void ServerRolesTest::aDeletedRowComesBackUnderItsId()
{
    PgConnection mama(MemberUri(kWang));
    const Outcome<PgResult> added = mama.Exec(
        QStringLiteral("INSERT INTO qinghe.\"支出数据库\" (\"本次支出\", \"支出时间\", \"支出人\", \"支出项\", "
                       "\"支出备注\") VALUES (1234.56, '2026-12-30', '妈妈', '餐饮', '年夜饭') RETURNING id"));
    QVERIFY2(added, qPrintable(added.Reason()));
    const QString id = added->Text(0, 0);
    QVERIFY(mama.Exec(QStringLiteral("DELETE FROM qinghe.\"支出数据库\" WHERE id = $1"), {id}));
    const QString uri = cluster_->Uri(kWang);
    // The deleted row is kept as a JSON record under its old id, together with the name of the
    // role that deleted it.
    QCOMPARE(ServerColumn(uri,
                          QStringLiteral("SELECT deleted_by || ' ' || (record->>'支出备注') FROM "
                                         "qinghe.deleted_rows WHERE row_id = $1"),
                          {id}),
             QStringList{"mama 年夜饭"});
    const ServerToolRun status = RunServerTool({QStringLiteral("status"), uri});
    // The status prints the amount as 1234.56, although the column holds four decimals and gives
    // 1234.5600 in the query below.
    QVERIFY2(status.out.contains(
                 QStringLiteral("mama 删除 支出数据库 第 %1 条：1234.56 2026-12-30 妈妈 餐饮 年夜饭").arg(id)),
             qPrintable(status.out));
    // The role kid comes from aReadOnlyMemberOnlyReads, so this check fails if that test has not
    // run before.
    QVERIFY2(status.out.contains(QStringLiteral("kid（只能查看）")), qPrintable(status.out));
    // Called by mama herself: an ordinary member may bring a row back, while a read-only one is
    // refused.
    const Outcome<PgResult> back = mama.Exec(QStringLiteral("SELECT qinghe.undelete('支出数据库', $1)"), {id});
    QVERIFY2(back, qPrintable(back.Reason()));
    // Looked up by the old id, so this finds the row only if undelete put it back under the same
    // number. Its stamp names mama, who brought it back.
    QCOMPARE(ServerColumn(uri,
                          QStringLiteral("SELECT concat_ws(' ', \"本次支出\", \"支出时间\", \"支出人\", "
                                         "\"支出项\", \"支出备注\", changed_by) FROM qinghe.\"支出数据库\" WHERE "
                                         "id = $1"),
                          {id}),
             QStringList{"1234.5600 2026-12-30 妈妈 餐饮 年夜饭 mama"});
    // The kept copy goes once the row is back, which is why a second undelete has nothing to work
    // on.
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT count(*) FROM qinghe.deleted_rows WHERE row_id = $1"), {id}),
             QStringList{"0"});
    // Once back, there is nothing more to take back.
    QVERIFY(!mama.Exec(QStringLiteral("SELECT qinghe.undelete('支出数据库', $1)"), {id}));
    // A trimmed log keeps no deleted row.
    QVERIFY(mama.Exec(QStringLiteral("DELETE FROM qinghe.\"支出数据库\" WHERE id = $1"), {id}));
    // Done as the administrator, because a member has no right to delete from the change log. The
    // copy of the row just deleted must vanish with its log entry.
    QVERIFY(cluster_->Execute(kWang, {QStringLiteral("DELETE FROM qinghe.change_log")}));
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT count(*) FROM qinghe.deleted_rows")), QStringList{"0"});
}

void ServerRolesTest::bookingsAreUnique_data()
{
    QTest::addColumn<QString>("statement");
    // Tells whether running the same statement a second time must be refused as a duplicate.
    QTest::addColumn<bool>("twiceRefused");
    QTest::newRow("a budget of one month and category")
        << QStringLiteral("INSERT INTO qinghe.\"预算\" (\"类别\", \"月份\", \"金额\") VALUES ('餐饮', '2026-12', 500)")
        << true;
    // No category is named here. Where that leaves the column null, a plain unique index would let
    // the second row in, since PostgreSQL counts nulls as different from each other by default.
    QTest::newRow("the total budget of a month")
        << QStringLiteral("INSERT INTO qinghe.\"预算\" (\"月份\", \"金额\") VALUES ('2026-11', 3000)") << true;
    QTest::newRow("an occurrence booked")
        << QStringLiteral("INSERT INTO qinghe.\"周期记账\" (\"种类\", \"编号\", \"记账日期\") VALUES ('已记账', 7, "
                          "'2026-12-01')")
        << true;
    // Same number and same date as the row before, only the kind differs. That row is still in the
    // table, so this statement is refused even the first time.
    QTest::newRow("an occurrence skipped after it was booked")
        << QStringLiteral("INSERT INTO qinghe.\"周期记账\" (\"种类\", \"编号\", \"记账日期\") VALUES ('已跳过', 7, "
                          "'2026-12-01')")
        << true;
    // The rule shares the number 7 with the occurrences but has no date. It is accepted beside
    // them, and a second time as well.
    QTest::newRow("a rule beside its occurrences")
        << QStringLiteral("INSERT INTO qinghe.\"周期记账\" (\"种类\", \"编号\", \"金额\") VALUES ('规则', 7, 3000)")
        << false;
    // Two services that receive the same entry would both try to book it; the key on the entry's
    // id lets only one of them succeed.
    QTest::newRow("a phone's entry booked by two phone services")
        << QStringLiteral("INSERT INTO qinghe.\"手机记账\" (\"编号\", \"手机\", \"账本\", \"记账时间\") VALUES "
                          "('6f1c2d', '妈妈的手机', '支出', '2026-12-30T19:05:00')")
        << true;
}

void ServerRolesTest::bookingsAreUnique()
{
    QFETCH(QString, statement);
    QFETCH(bool, twiceRefused);
    PgConnection mama(MemberUri(kWang));
    const Outcome<PgResult> first = mama.Exec(statement);
    // The first try may already meet a row that an earlier case left, as the skipped occurrence
    // does with the booked one. Any state other than a duplicate key is a real failure.
    QVERIFY2(first || mama.RefusedState() == u"23505", qPrintable(first.Reason()));
    const Outcome<PgResult> again = mama.Exec(statement);
    // Each statement commits by itself, so the first row is in place when the second one arrives.
    QCOMPARE(again.Done(), !twiceRefused);
    if (twiceRefused)
        QCOMPARE(mama.RefusedState(), QStringLiteral("23505")); // unique_violation
}

void ServerRolesTest::statusNamesTheMembers()
{
    // The connection string has no password, which the tool would refuse; it finds it through the
    // file that PgPass writes.
    const ServerToolRun status = RunServerTool({QStringLiteral("status"), MemberUri(kWang, QString())}, PgPass());
    QVERIFY2(status.status == 0, qPrintable(status.err));
    // guaigua has no password and is listed all the same. She was added after mama but comes
    // first, so the list is not in the order of creation.
    QVERIFY2(status.out.contains(QStringLiteral("成员：guaigua、mama")), qPrintable(status.out));
    // This is the deletion at the end of everyChangeIsAnnounced. The tests between that one and
    // this must not change a row in wang's database.
    QVERIFY2(status.out.contains(QStringLiteral("删除，收入项")), qPrintable(status.out));
}

QTEST_GUILESS_MAIN(ServerRolesTest)
#include "test_server_roles.moc"
