/*
 * Builds the multi-line status text for one family database. All queries run on one connection
 * inside one read-only transaction, so record counts, the last change, the deletions and the
 * members describe the same moment. The three status queries are all run and checked before their
 * rows are read, and the lines are then added in a fixed order. A failed connection, count or
 * status query returns a reason in place of a partial text.
 */
#include "server/server_status.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "server/family_roles.h"
#include "server/server_connect.h"
#include "server/server_tables.h"

namespace {

constexpr int kListedDeletions = 10;

// The pointer leads into the static list behind ServerTables(), so it stays valid after the call.
// An unlisted name gives null, which FieldsOf turns into an empty text.
const ServerTable* TableNamed(const QString& name)
{
    for (const ServerTable& table : ServerTables())
        if (table.name == name)
            return &table;
    return nullptr;
}

// A kept row's fields in the file's order, as the user would recognise the record.
QString FieldsOf(const QString& tableName, const QString& json)
{
    const ServerTable* table = TableNamed(tableName);
    // Text that does not parse as a JSON object gives an empty object here, so every field below
    // is skipped and the result is empty.
    const QJsonObject record = QJsonDocument::fromJson(json.toUtf8()).object();
    QStringList values;
    if (table)
        for (const Field& field : table->layout) {
            // A key absent from the JSON reads as undefined and an SQL NULL as null; both are left
            // out, so no gap shows between values. Numbers get two decimals: 12.5 becomes "12.50".
            const QJsonValue value = record.value(field.name);
            if (!value.isNull() && !value.isUndefined())
                values << (value.isDouble() ? QString::number(value.toDouble(), 'f', 2) : value.toVariant().toString());
        }
    return values.join(u' ');
}

} // namespace

Outcome<QString> ServerStatus(const QString& uri)
{
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri);
    if (!connected)
        return FailureReason{connected.Reason()};
    const std::unique_ptr<PgConnection> connection = connected.Take();
    // Repeatable read gives all statements the snapshot of the first query; at PostgreSQL's
    // default level each statement would see commits made since the one before. Declared after the
    // connection, the transaction object is destroyed before it.
    PgTransaction snapshot(*connection, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    const Outcome<PgResult> named = connection->Exec(QStringLiteral("SELECT current_database()"));
    const QString database = named ? named->Text(0, 0) : QString();
    QStringList lines{QStringLiteral("数据库：%1").arg(database),
                      QStringLiteral("结构版本：%1").arg(kServerSchemaVersion)};
    for (const ServerTable& table : ServerTables()) {
        const Outcome<PgResult> count =
            connection->Exec(QStringLiteral("SELECT count(*) FROM %1").arg(QualifiedTable(table.name)));
        if (!count)
            return FailureReason{QStringLiteral("无法读取 %1（%2）").arg(table.name, count.Reason())};
        lines << QStringLiteral("%1：%2 条").arg(table.name).arg(count->Number(0, 0));
    }
    const Outcome<PgResult> lastRead = connection->Exec(
        QStringLiteral("SELECT seq, table_name, action, changed_by, to_char(changed_at, 'YYYY-MM-DD HH24:MI:SS') "
                       "FROM qinghe.change_log ORDER BY seq DESC LIMIT 1"));
    // The rows are read by column position further down, so this column order and the indexes 0 to
    // 5 must change together. The record is cast to text because FieldsOf parses it as JSON.
    const Outcome<PgResult> deletionsRead = connection->Exec(
        QStringLiteral("SELECT seq, table_name, row_id, deleted_by, to_char(deleted_at, 'YYYY-MM-DD HH24:MI:SS'), "
                       "record::text FROM qinghe.deleted_rows ORDER BY seq DESC LIMIT $1"),
        {QString::number(kListedDeletions)});
    const FamilyRoles roles = RolesOf(database);
    // The second column tells whether the row comes from the readers' group, and arrives as the
    // text "t" or "f". A role that belongs to both groups gives two rows and is listed twice.
    const Outcome<PgResult> membersRead = connection->Exec(
        QStringLiteral("SELECT m.rolname, g.rolname = $2 FROM pg_auth_members a JOIN pg_roles m ON m.oid = a.member "
                       "JOIN pg_roles g ON g.oid = a.roleid WHERE g.rolname IN ($1, $2) ORDER BY m.rolname"),
        {roles.members, roles.readers});
    for (const Outcome<PgResult>* read : {&lastRead, &deletionsRead, &membersRead})
        if (!*read)
            return FailureReason{QStringLiteral("无法读取家庭服务器的状态（%1）").arg(read->Reason())};
    const PgResult& last = *lastRead;
    const PgResult& deletions = *deletionsRead;
    const PgResult& members = *membersRead;
    if (last.Rows() == 0) {
        lines << QStringLiteral("最后的改动：没有");
    } else {
        static const QHash<QString, QString> actions{{QStringLiteral("insert"), QStringLiteral("新增")},
                                                     {QStringLiteral("update"), QStringLiteral("修改")},
                                                     {QStringLiteral("delete"), QStringLiteral("删除")}};
        // The arguments go into a single arg() call, which replaces all markers at once, so a "%1"
        // inside a name or value is not expanded again. An action missing from the hash is shown
        // as stored.
        lines << QStringLiteral("最后的改动：第 %1 号，%2 %3 %4，%5")
                     .arg(last.Text(0, 0), last.Text(0, 4), last.Text(0, 3),
                          actions.value(last.Text(0, 2), last.Text(0, 2)), last.Text(0, 1));
    }
    if (deletions.Rows() == 0) {
        lines << QStringLiteral("最近的删除：没有");
    } else {
        lines << QStringLiteral("最近的删除（可以撤销，到改动记录被清理为止）：");
        for (int row = 0; row < deletions.Rows(); ++row)
            lines << QStringLiteral("  第 %1 号，%2 %3 删除 %4 第 %5 条：%6")
                         .arg(deletions.Text(row, 0), deletions.Text(row, 4), deletions.Text(row, 3),
                              deletions.Text(row, 1), deletions.Text(row, 2),
                              FieldsOf(deletions.Text(row, 1), deletions.Text(row, 5)));
    }
    QStringList names;
    for (int row = 0; row < members.Rows(); ++row)
        names << members.Text(row, 0) + (members.Text(row, 1) == u"t" ? QStringLiteral("（只能查看）") : QString());
    lines
        << QStringLiteral("成员：%1").arg(names.isEmpty() ? QStringLiteral("没有") : names.join(QStringLiteral("、")));
    return lines.join(u'\n');
}
