/*
 * Sets up PostgreSQL roles and rights for a family's database. InitFamilyServer makes the two
 * group roles, the schema and the grants in one transaction; AddFamilyMember afterwards puts login
 * roles into the members group. Both derive the group names from the database they are connected
 * to, so they must be given the same one. Early returns after the transaction has begun roll it
 * back through PgTransaction's destructor, and the reason travels back in the outcome's message.
 */
#include "server/family_roles.h"

#include <QStringList>

#include "server/server_schema.h"
#include "server/server_tables.h"

namespace {

// PostgreSQL cuts longer identifiers to 63 bytes in a standard build, so a longer name would end
// up as a different role.
constexpr qsizetype kMaxRoleBytes = 63;

// A failed query also returns false, so the answer counts only while ok is true. The flag is only
// ever cleared here, which lets a caller make several lookups and test it once.
bool RoleExists(PgConnection& connection, const QString& role, bool* ok)
{
    const PgResult found = connection.Exec(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = $1"), {role});
    *ok = *ok && found.Ok();
    return found.Rows() > 0;
}

// The members' rights: rows of our tables, and only the fields of the data files (the
// bookkeeping columns are the triggers' alone).
QStringList Grants(PgConnection& connection, const FamilyRoles& roles, const QString& database)
{
    const QString members = connection.Identifier(roles.members);
    const QString owner = connection.Identifier(roles.owner);
    const QString db = connection.Identifier(database);
    // Granting or revoking again what already stands is no error in PostgreSQL, so the same list
    // serves a new server and a repeated init.
    QStringList statements{
        QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(db),
        QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2, %3").arg(db, members, owner),
        QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"),
        QStringLiteral("REVOKE ALL ON SCHEMA qinghe FROM PUBLIC"),
        QStringLiteral("GRANT USAGE ON SCHEMA qinghe TO %1").arg(members),
        QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA qinghe FROM PUBLIC"),
        QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA qinghe FROM PUBLIC"),
        QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA qinghe FROM PUBLIC"),
        QStringLiteral("GRANT EXECUTE ON FUNCTION qinghe.next_version() TO %1").arg(members),
        QStringLiteral("GRANT SELECT ON qinghe.change_log, qinghe.schema_marker TO %1").arg(members)};
    for (const ServerTable& table : ServerTables()) {
        QStringList fields;
        for (const Field& field : table.layout)
            fields << QuotedName(field.name);
        const QString name = QualifiedTable(table.name);
        // DELETE works on whole rows, but INSERT and UPDATE can be granted by column. For a layout
        // with the fields a and b, a member may set these two, and a statement that names another
        // column is refused.
        statements << QStringLiteral("GRANT SELECT, DELETE ON %1 TO %2").arg(name, members)
                   << QStringLiteral("GRANT INSERT (%1), UPDATE (%1) ON %2 TO %3")
                          .arg(fields.join(QStringLiteral(", ")), name, members);
    }
    return statements;
}

} // namespace

FamilyRoles RolesOf(const QString& database)
{
    return {database + QStringLiteral("_owner"), database + QStringLiteral("_members")};
}

ServerOutcome InitFamilyServer(const QString& uri)
{
    ServerOutcome outcome;
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToServer(uri);
    if (!connected) {
        outcome.message = connected.Reason();
        return outcome;
    }
    const std::unique_ptr<PgConnection> connection = connected.Take();
    const QString database = connection->Exec(QStringLiteral("SELECT current_database()")).Text(0, 0);
    const FamilyRoles roles = RolesOf(database);
    // The limit is in UTF-8 bytes, not characters. "_members" adds 8 bytes and "_owner" only 6, so
    // testing the longer name covers both; the database name itself may have up to 55 bytes.
    if (roles.members.toUtf8().size() > kMaxRoleBytes) {
        outcome.message =
            QStringLiteral("数据库名 %1 太长，家庭的角色名会超过 %2 个字节").arg(database).arg(kMaxRoleBytes);
        return outcome;
    }
    // Takes the connection's last error, so it fits only directly after a failed statement.
    // Failures that bring their own reason fill in the message themselves.
    const auto failed = [&](const QString& what) {
        outcome.message = QStringLiteral("%1（%2），家庭服务器没有改动。").arg(what, connection->Error());
        return outcome;
    };
    PgTransaction transaction(*connection);
    if (!transaction.Started())
        return failed(QStringLiteral("无法开始事务"));
    const Outcome<int> marked = MarkedSchemaVersion(*connection);
    if (!marked) {
        outcome.message = marked.Reason() + QStringLiteral("，没有改动它。");
        return outcome;
    }
    const int version = *marked;
    if (version > kServerSchemaVersion) {
        outcome.message = QStringLiteral("家庭服务器数据库的结构版本 %1 比这个程序的版本 %2 新，没有改动它。")
                              .arg(version)
                              .arg(kServerSchemaVersion);
        return outcome;
    }
    bool ok = true;
    // PostgreSQL creates roles transactionally, so a later failure takes them back too. The test
    // of ok between lookup and creation keeps a failed lookup from being taken for a missing role.
    for (const QString& role : {roles.owner, roles.members})
        if (!RoleExists(*connection, role, &ok) && ok &&
            !connection->Exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(connection->Identifier(role))).Ok())
            return failed(QStringLiteral("无法建立角色 %1").arg(role));
    if (!ok)
        return failed(QStringLiteral("无法读取角色"));
    const QString owner = connection->Identifier(roles.owner);
    // A schema that is already current skips the installation but still goes through the check and
    // the grants below.
    if (version < kServerSchemaVersion) {
        // The connected role must be a member of the owner role before it can make it a schema's
        // owner or switch to it.
        const PgResult member =
            connection->Exec(QStringLiteral("SELECT pg_has_role(current_user, $1, 'MEMBER')"), {roles.owner});
        if (member.Text(0, 0) != u"t" && !connection->Exec(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(owner)).Ok())
            return failed(QStringLiteral("无法取得角色 %1").arg(roles.owner));
        // The schema is made before the role switch, because the owner role is given no right to
        // create schemas in the database.
        if (version == 0 && !connection->Exec(QStringLiteral("CREATE SCHEMA qinghe AUTHORIZATION %1").arg(owner)).Ok())
            return failed(QStringLiteral("无法建立 qinghe 模式"));
        // Objects belong to the role that creates them, so the switch gives InstallSchema's work
        // to the owner role and not to whichever administrator runs this. LOCAL ends the switch
        // with the transaction at the latest.
        if (!connection->Exec(QStringLiteral("SET LOCAL ROLE %1").arg(owner)).Ok())
            return failed(QStringLiteral("无法切换到角色 %1").arg(roles.owner));
        if (const Outcome<> installed = InstallSchema(*connection, version); !installed) {
            outcome.message = installed.Reason() + QStringLiteral("，家庭服务器没有改动。");
            return outcome;
        }
        // The grants include statements on the database and on the public schema, which need the
        // administrator's rights again.
        if (!connection->Exec(QStringLiteral("RESET ROLE")).Ok())
            return failed(QStringLiteral("无法切换回原来的角色"));
    }
    if (const Outcome<> ours = CheckSchema(*connection); !ours) {
        outcome.message = ours.Reason();
        return outcome;
    }
    if (!connection->Run(Grants(*connection, roles, database)))
        return failed(QStringLiteral("无法设置成员的权限"));
    if (!transaction.Commit())
        return failed(QStringLiteral("无法提交"));
    outcome.done = true;
    outcome.message = QStringLiteral("家庭服务器已就绪：数据库 %1，结构版本 %2，所有者角色 %3，成员组 %4。"
                                     "用 qinghe-server add-member 为每位家人建立登录角色。")
                          .arg(database)
                          .arg(kServerSchemaVersion)
                          .arg(roles.owner, roles.members);
    return outcome;
}

ServerOutcome AddFamilyMember(const QString& uri, const QString& name, const std::optional<QString>& password)
{
    ServerOutcome outcome;
    // A zero character would end the name early, as libpq takes C strings. The limit counts bytes:
    // 21 Chinese characters of three bytes make 63 and pass, 22 make 66 and are refused.
    if (name.isEmpty() || name.contains(QChar(0)) || name.toUtf8().size() > kMaxRoleBytes) {
        outcome.message = QStringLiteral("成员名必须是 1 到 %1 个字节的文字").arg(kMaxRoleBytes);
        return outcome;
    }
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri);
    if (!connected) {
        outcome.message = connected.Reason();
        return outcome;
    }
    const std::unique_ptr<PgConnection> connection = connected.Take();
    const QString database = connection->Exec(QStringLiteral("SELECT current_database()")).Text(0, 0);
    const FamilyRoles roles = RolesOf(database);
    bool ok = true;
    const bool groupThere = RoleExists(*connection, roles.members, &ok);
    const bool nameTaken = RoleExists(*connection, name, &ok);
    // Tested before either answer is used, since after a failed query "not there" means nothing.
    if (!ok) {
        outcome.message = QStringLiteral("无法读取角色（%1）").arg(connection->Error());
        return outcome;
    }
    if (!groupThere) {
        outcome.message = QStringLiteral("服务器上没有成员组 %1，先运行 qinghe-server init").arg(roles.members);
        return outcome;
    }
    if (nameTaken) {
        outcome.message = QStringLiteral("服务器上已经有角色 %1，没有改动它").arg(name);
        return outcome;
    }
    // The role and its membership come from one statement, so no login role is left outside the
    // group if it fails.
    QString statement = QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2")
                            .arg(connection->Identifier(name), connection->Identifier(roles.members));
    if (password) {
        const QString verifier = connection->PasswordVerifier(name, *password);
        // Stops before any role is made, so a password that cannot be processed does not leave a
        // member without one.
        if (verifier.isEmpty()) {
            outcome.message = QStringLiteral("无法处理密码");
            return outcome;
        }
        // CREATE ROLE takes no bound parameters, so the verifier goes into the text as a quoted
        // literal.
        statement += QStringLiteral(" PASSWORD ") + connection->Literal(verifier);
    }
    if (!connection->Exec(statement).Ok()) {
        outcome.message = QStringLiteral("无法建立成员 %1（%2）").arg(name, connection->Error());
        return outcome;
    }
    outcome.done = true;
    outcome.message =
        password
            ? QStringLiteral("已建立成员 %1（带密码），属于 %2。").arg(name, roles.members)
            : QStringLiteral("已建立成员 %1（无密码，按服务器的登录规则登录），属于 %2。").arg(name, roles.members);
    return outcome;
}
