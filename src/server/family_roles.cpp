/*
 * Prepares a PostgreSQL database for a family and adds login roles to it. InitFamilyServer works
 * in one transaction: it reads the marked schema version, claims the roles through TakeRoles,
 * installs or upgrades the schema as the owner role when the version is behind, checks the schema
 * and applies Grants before committing. AddFamilyMember depends on what init left behind: the
 * comment that RoleMark words is its proof that a group belongs to this database. A return before
 * the commit leaves the rollback to PgTransaction.
 */
#include "server/family_roles.h"

#include <QStringList>

#include "server/server_connect.h"
#include "server/server_schema.h"
#include "server/server_tables.h"

namespace {

// PostgreSQL by default cuts longer identifiers to this many bytes, so a longer name could end up
// meaning a different role.
constexpr qsizetype kMaxRoleBytes = 63;

// Compared for exact equality by TakeRoles and AddFamilyMember, so a changed wording would make
// both turn away roles marked with the old one.
QString RoleMark(const QString& database) { return QStringLiteral("青禾账本家庭服务器 %1").arg(database); }

// The role's comment, or nullopt when there is no such role.
Outcome<std::optional<QString>> RoleComment(PgConnection& connection, const QString& role)
{
    // The coalesce keeps two cases apart: a role without a comment gives one row holding '', a
    // missing role gives no row at all.
    const Outcome<PgResult> found = connection.Exec(
        QStringLiteral("SELECT coalesce(shobj_description(oid, 'pg_authid'), '') FROM pg_roles WHERE rolname = $1"),
        {role});
    if (!found)
        return FailureReason{QStringLiteral("无法读取角色（%1）").arg(found.Reason())};
    if (found->Rows() == 0)
        return std::optional<QString>();
    return std::optional<QString>(found->Text(0, 0));
}

// Version 1 marked no role: its owner is the one that owns our schema, its members' group the one
// it let use it.
bool MadeByVersionOne(PgConnection& connection, const QString& role, bool owner)
{
    // The schema's owner and the roles inside it hold USAGE too, so the query for the members'
    // group also demands that the role is not one of them.
    const Outcome<PgResult> made = connection.Exec(
        owner ? QStringLiteral("SELECT nspowner = (SELECT oid FROM pg_roles WHERE rolname = $1) FROM pg_namespace "
                               "WHERE nspname = 'qinghe'")
              : QStringLiteral("SELECT has_schema_privilege($1, 'qinghe', 'USAGE') AND NOT pg_has_role($1, (SELECT "
                               "nspowner FROM pg_namespace WHERE nspname = 'qinghe'), 'MEMBER')"),
        {role});
    // A failed query or a NULL answer counts as no, which makes TakeRoles refuse the role.
    return made && made->Text(0, 0) == u"t";
}

// Makes each family role that is missing and marks it; refuses one that exists but is not ours.
Outcome<> TakeRoles(PgConnection& connection, const FamilyRoles& roles, const QString& database, int version)
{
    // The bool picks the query MadeByVersionOne asks; the readers' group never gets that far.
    const std::vector<std::pair<QString, bool>> wanted{
        {roles.owner, true}, {roles.members, false}, {roles.readers, false}};
    for (const auto& [role, owner] : wanted) {
        const Outcome<std::optional<QString>> comment = RoleComment(connection, role);
        if (!comment)
            return FailureReason{comment.Reason()};
        const QString quoted = connection.Identifier(role);
        // The outer optional tells a missing role from an existing one, whose comment then
        // decides. On a version 1 database `home`, an unmarked home_members passes if the version
        // 1 query recognises it, while an unmarked home_readers is refused whatever its rights.
        if (!*comment) {
            if (const Outcome<PgResult> made = connection.Exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(quoted));
                !made)
                return FailureReason{QStringLiteral("无法建立角色 %1（%2）").arg(role, made.Reason())};
        } else if (**comment != RoleMark(database) &&
                   !(version == 1 && role != roles.readers && MadeByVersionOne(connection, role, owner))) {
            return FailureReason{QStringLiteral("服务器上已经有角色 %1，但它不是 qinghe-server init 为数据库 %2 "
                                                "建立的，不能用它")
                                     .arg(role, database)};
        }
        // Roles taken over from version 1 get their mark here, so the next init knows them by the
        // comment alone. COMMENT takes no $1 parameters, hence the quoted literal.
        if (const Outcome<PgResult> marked = connection.Exec(
                QStringLiteral("COMMENT ON ROLE %1 IS %2").arg(quoted, connection.Literal(RoleMark(database))));
            !marked)
            return FailureReason{QStringLiteral("无法标记角色 %1（%2）").arg(role, marked.Reason())};
    }
    return {};
}

// The members' rights: rows of our tables, and only the fields of the data files (the
// bookkeeping columns are stamped by their defaults and our triggers alone); the readers':
// reading them.
QStringList Grants(PgConnection& connection, const FamilyRoles& roles, const QString& database)
{
    const QString members = connection.Identifier(roles.members);
    const QString readers = connection.Identifier(roles.readers);
    const QString owner = connection.Identifier(roles.owner);
    const QString db = connection.Identifier(database);
    const QString bothGroups = members + QStringLiteral(", ") + readers;
    // PostgreSQL itself gives PUBLIC the right to connect, to make temporary tables and to execute
    // new functions, so the narrow grants mean something only once these are revoked. Each
    // statement can be repeated, which lets init reapply the whole list on every run.
    QStringList statements{
        QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(db),
        QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2, %3").arg(db, bothGroups, owner),
        QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"),
        QStringLiteral("REVOKE ALL ON SCHEMA qinghe FROM PUBLIC"),
        QStringLiteral("GRANT USAGE ON SCHEMA qinghe TO %1").arg(bothGroups),
        QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA qinghe FROM PUBLIC"),
        QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA qinghe FROM PUBLIC"),
        QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA qinghe FROM PUBLIC"),
        // Versions and notices come from our triggers only (version 1 let members take versions).
        QStringLiteral("REVOKE ALL ON FUNCTION qinghe.next_version() FROM %1").arg(bothGroups),
        QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_catalog.pg_notify(text, text) FROM PUBLIC"),
        QStringLiteral("GRANT EXECUTE ON FUNCTION pg_catalog.pg_notify(text, text) TO %1").arg(owner),
        QStringLiteral("GRANT EXECUTE ON FUNCTION qinghe.undelete(text, bigint) TO %1").arg(members),
        // An inserted row's version is its column's default, taken as the member: taking a
        // number only skips it, and setting the sequence needs UPDATE, which nobody is given.
        QStringLiteral("GRANT USAGE ON SEQUENCE qinghe.row_version TO %1").arg(members),
        QStringLiteral("GRANT SELECT ON qinghe.change_log, qinghe.schema_marker, qinghe.deleted_rows TO %1")
            .arg(bothGroups)};
    // INSERT and UPDATE are granted by column, so a member's statement that sets a column outside
    // the layout is refused; DELETE exists only for whole tables. A field added to a layout
    // becomes writable for members once init has run again.
    for (const ServerTable& table : ServerTables()) {
        QStringList fields;
        for (const Field& field : table.layout)
            fields << QuotedName(field.name);
        const QString name = QualifiedTable(table.name);
        statements << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(name, bothGroups)
                   << QStringLiteral("GRANT DELETE ON %1 TO %2").arg(name, members)
                   << QStringLiteral("GRANT INSERT (%1), UPDATE (%1) ON %2 TO %3")
                          .arg(fields.join(QStringLiteral(", ")), name, members);
    }
    return statements;
}

// Promises that nothing changed, so it fits only failures that leave the transaction uncommitted.
Outcome<QString> Unchanged(const QString& what, const QString& reason)
{
    return FailureReason{QStringLiteral("%1（%2），家庭服务器没有改动。").arg(what, reason)};
}

// The connection's database, "" when the server does not say.
QString DatabaseOf(PgConnection& connection)
{
    const Outcome<PgResult> named = connection.Exec(QStringLiteral("SELECT current_database()"));
    return named ? named->Text(0, 0) : QString();
}

} // namespace

// Roles belong to the whole server, not to one database, so the prefix keeps two families on one
// server apart: `home` gives home_owner, home_members and home_readers.
FamilyRoles RolesOf(const QString& database)
{
    return {database + QStringLiteral("_owner"), database + QStringLiteral("_members"),
            database + QStringLiteral("_readers")};
}

// On a server that is already current this skips the installation but still renews the marks,
// checks the schema and reapplies the grants.
Outcome<QString> InitFamilyServer(const QString& uri)
{
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToServer(uri);
    if (!connected)
        return FailureReason{connected.Reason()};
    const std::unique_ptr<PgConnection> connection = connected.Take();
    const QString database = DatabaseOf(*connection);
    const FamilyRoles roles = RolesOf(database);
    // Both suffixes take 8 bytes and `_owner` only 6, so the owner's name needs no check of its
    // own; the database name may have up to 55 bytes.
    if (roles.members.toUtf8().size() > kMaxRoleBytes || roles.readers.toUtf8().size() > kMaxRoleBytes)
        return FailureReason{
            QStringLiteral("数据库名 %1 太长，家庭的角色名会超过 %2 个字节").arg(database).arg(kMaxRoleBytes)};
    // Declared after the connection and so destroyed before it: the rollback of an early return
    // still has a connection to run on.
    PgTransaction transaction(*connection);
    if (!transaction.Started())
        return Unchanged(QStringLiteral("无法开始事务"), transaction.Started().Reason());
    const Outcome<int> marked = MarkedSchemaVersion(*connection);
    if (!marked)
        return FailureReason{marked.Reason() + QStringLiteral("，没有改动它。")};
    const int version = *marked;
    if (version > kServerSchemaVersion)
        return FailureReason{QStringLiteral("家庭服务器数据库的结构版本 %1 比这个程序的版本 %2 新，没有改动它。")
                                 .arg(version)
                                 .arg(kServerSchemaVersion)};
    // The roles come before the schema because CREATE SCHEMA and SET ROLE below name the owner.
    // CREATE ROLE is transactional, so a later failure removes the new roles again.
    if (const Outcome<> taken = TakeRoles(*connection, roles, database, version); !taken)
        return FailureReason{taken.Reason() + QStringLiteral("，家庭服务器没有改动。")};
    const QString owner = connection->Identifier(roles.owner);
    if (version < kServerSchemaVersion) {
        // Creating a schema for the owner and switching to it both need membership in that role. A
        // superuser counts as a member of every role and skips the grant.
        const Outcome<PgResult> member =
            connection->Exec(QStringLiteral("SELECT pg_has_role(current_user, $1, 'MEMBER')"), {roles.owner});
        if (!member)
            return Unchanged(QStringLiteral("无法取得角色 %1").arg(roles.owner), member.Reason());
        if (member->Text(0, 0) != u"t")
            if (const Outcome<PgResult> granted =
                    connection->Exec(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(owner));
                !granted)
                return Unchanged(QStringLiteral("无法取得角色 %1").arg(roles.owner), granted.Reason());
        // Version 0 is a database without our schema; an older version has it already and only
        // needs the upgrade. This runs before the switch of role because it takes the CREATE right
        // on the database, which Grants gives to no family role.
        if (version == 0)
            if (const Outcome<PgResult> made =
                    connection->Exec(QStringLiteral("CREATE SCHEMA qinghe AUTHORIZATION %1").arg(owner));
                !made)
                return Unchanged(QStringLiteral("无法建立 qinghe 模式"), made.Reason());
        // New objects belong to the role that creates them, so the installation runs as the owner.
        // LOCAL limits the switch to this transaction.
        if (const Outcome<PgResult> became = connection->Exec(QStringLiteral("SET LOCAL ROLE %1").arg(owner)); !became)
            return Unchanged(QStringLiteral("无法切换到角色 %1").arg(roles.owner), became.Reason());
        if (const Outcome<> installed = InstallSchema(*connection, version); !installed)
            return FailureReason{installed.Reason() + QStringLiteral("，家庭服务器没有改动。")};
        // Grants also changes rights on the database, the public schema and pg_notify, which takes
        // the administrator's own role.
        if (const Outcome<PgResult> back = connection->Exec(QStringLiteral("RESET ROLE")); !back)
            return Unchanged(QStringLiteral("无法切换回原来的角色"), back.Reason());
    }
    // Checks a new, an upgraded and an already current schema alike, before the grants name its
    // tables.
    if (const Outcome<> ours = CheckSchema(*connection); !ours)
        return FailureReason{ours.Reason()};
    if (const Outcome<> granted = connection->Run(Grants(*connection, roles, database)); !granted)
        return Unchanged(QStringLiteral("无法设置成员的权限"), granted.Reason());
    if (const Outcome<> committed = transaction.Commit(); !committed)
        return Unchanged(QStringLiteral("无法提交"), committed.Reason());
    return QStringLiteral("家庭服务器已就绪：数据库 %1，结构版本 %2，所有者角色 %3，成员组 %4，只读成员组 %5。"
                          "用 qinghe-server add-member 为每位家人建立登录角色。")
        .arg(database)
        .arg(kServerSchemaVersion)
        .arg(roles.owner, roles.members, roles.readers);
}

// Needs no transaction: CREATE ROLE is the one statement that changes anything, and it takes
// effect whole or not at all.
Outcome<QString> AddFamilyMember(const QString& uri, const QString& name, const std::optional<QString>& password,
                                 MemberRights rights)
{
    // A NUL would end the name early in libpq's C strings. The limit counts UTF-8 bytes: 63 ASCII
    // letters fill it, and so do 21 Chinese characters of three bytes each.
    if (name.isEmpty() || name.contains(QChar(0)) || name.toUtf8().size() > kMaxRoleBytes)
        return FailureReason{QStringLiteral("成员名必须是 1 到 %1 个字节的文字").arg(kMaxRoleBytes)};
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri);
    if (!connected)
        return FailureReason{connected.Reason()};
    const std::unique_ptr<PgConnection> connection = connected.Take();
    const QString database = DatabaseOf(*connection);
    const FamilyRoles roles = RolesOf(database);
    const QString group = rights == MemberRights::ReadOnly ? roles.readers : roles.members;
    const Outcome<std::optional<QString>> groupMark = RoleComment(*connection, group);
    const Outcome<std::optional<QString>> taken = RoleComment(*connection, name);
    if (!groupMark || !taken)
        return FailureReason{groupMark ? taken.Reason() : groupMark.Reason()};
    // A missing group gives nullopt and a foreign one another text; both differ from the mark, so
    // one comparison covers them.
    if (*groupMark != std::optional<QString>(RoleMark(database)))
        return FailureReason{QStringLiteral("服务器上没有成员组 %1，先运行 qinghe-server init").arg(group)};
    // A role without a comment holds '' here and still counts as taken; only nullopt lets the name
    // through.
    if (*taken)
        return FailureReason{QStringLiteral("服务器上已经有角色 %1，没有改动它").arg(name)};
    // IN ROLE puts the membership into the same statement, so the login never exists without its
    // group.
    QString statement = QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2")
                            .arg(connection->Identifier(name), connection->Identifier(group));
    if (password) {
        // Only the verifier enters the statement, so the password itself does not reach the server
        // with it. An empty verifier has to stop here, because PostgreSQL takes PASSWORD '' as no
        // password.
        const QString verifier = connection->PasswordVerifier(name, *password);
        if (verifier.isEmpty())
            return FailureReason{QStringLiteral("无法处理密码")};
        statement += QStringLiteral(" PASSWORD ") + connection->Literal(verifier);
    }
    if (const Outcome<PgResult> made = connection->Exec(statement); !made)
        return FailureReason{QStringLiteral("无法建立成员 %1（%2）").arg(name, made.Reason())};
    const QString kind = rights == MemberRights::ReadOnly ? QStringLiteral("，只能查看") : QString();
    return password
               ? QStringLiteral("已建立成员 %1（带密码%2），属于 %3。").arg(name, kind, group)
               : QStringLiteral("已建立成员 %1（无密码，按服务器的登录规则登录%2），属于 %3。").arg(name, kind, group);
}
