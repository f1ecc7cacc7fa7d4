/*
 * Puts together a plain text report on the family database. It connects through ConnectToFamily,
 * so the schema has already been checked when the queries run; then it counts each table, reads
 * the newest change and the group's members, and joins the lines into the message. A failed count,
 * change or member query returns its error in place of the report, with done still false.
 */
#include "server/server_status.h"

#include <QStringList>

#include "server/family_roles.h"
#include "server/server_tables.h"

ServerOutcome ServerStatus(const QString& uri)
{
    ServerOutcome outcome;
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri);
    if (!connected) {
        outcome.message = connected.Reason();
        return outcome;
    }
    const std::unique_ptr<PgConnection> connection = connected.Take();
    // One repeatable read snapshot serves the queries below, so the counts and the last change
    // agree even while others are writing.
    PgTransaction snapshot(*connection, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    const QString database = connection->Exec(QStringLiteral("SELECT current_database()")).Text(0, 0);
    QStringList lines{QStringLiteral("数据库：%1").arg(database),
                      QStringLiteral("结构版本：%1").arg(kServerSchemaVersion)};
    for (const ServerTable& table : ServerTables()) {
        const PgResult count =
            connection->Exec(QStringLiteral("SELECT count(*) FROM %1").arg(QualifiedTable(table.name)));
        if (!count.Ok()) {
            outcome.message = QStringLiteral("无法读取 %1（%2）").arg(table.name, connection->Error());
            return outcome;
        }
        lines << QStringLiteral("%1：%2 条").arg(table.name).arg(count.Number(0, 0));
    }
    const PgResult last = connection->Exec(
        QStringLiteral("SELECT seq, table_name, action, changed_by, to_char(changed_at, 'YYYY-MM-DD HH24:MI:SS') "
                       "FROM qinghe.change_log ORDER BY seq DESC LIMIT 1"));
    // Lists direct members only: a role that belongs to the group through another role is not
    // followed.
    const PgResult members = connection->Exec(
        QStringLiteral("SELECT m.rolname FROM pg_auth_members a JOIN pg_roles m ON m.oid = a.member JOIN pg_roles g "
                       "ON g.oid = a.roleid WHERE g.rolname = $1 ORDER BY m.rolname"),
        {RolesOf(database).members});
    if (!last.Ok() || !members.Ok()) {
        outcome.message = QStringLiteral("无法读取家庭服务器的状态（%1）").arg(connection->Error());
        return outcome;
    }
    if (last.Rows() == 0) {
        lines << QStringLiteral("最后的改动：没有");
    } else {
        // The keys are the actions as log_change writes them; an action not found here is shown as
        // it stands.
        static const QHash<QString, QString> actions{{QStringLiteral("insert"), QStringLiteral("新增")},
                                                     {QStringLiteral("update"), QStringLiteral("修改")},
                                                     {QStringLiteral("delete"), QStringLiteral("删除")}};
        // The arguments follow the sentence, not the SELECT: number, time, who, action, table.
        lines << QStringLiteral("最后的改动：第 %1 号，%2 %3 %4，%5")
                     .arg(last.Text(0, 0), last.Text(0, 4), last.Text(0, 3),
                          actions.value(last.Text(0, 2), last.Text(0, 2)), last.Text(0, 1));
    }
    QStringList names;
    for (int row = 0; row < members.Rows(); ++row)
        names << members.Text(row, 0);
    lines
        << QStringLiteral("成员：%1").arg(names.isEmpty() ? QStringLiteral("没有") : names.join(QStringLiteral("、")));
    outcome.done = true;
    outcome.message = lines.join(u'\n');
    return outcome;
}
