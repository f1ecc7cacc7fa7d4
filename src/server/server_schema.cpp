/*
 * Installs the family server's schema, reads the version in its marker, and refuses a database
 * built differently. InstallSchema runs the steps that follow a given version and writes the
 * marker last. CheckSchema compares the structure only once MarkedSchemaVersion gives this
 * program's version, since the expected side describes just the newest one. Both sides are sets of
 * text lines, one read from the system catalogs and one made from the step file's lists, so a
 * difference in spelling counts as a difference in structure.
 */
#include "server/server_schema.h"

#include <QSet>

#include "server/pg_connection.h"
#include "server/server_schema_steps.h"
#include "server/server_tables.h"

namespace {

const QString kSchema = QString::fromUtf16(kServerSchema);

// The type must be spelled the way format_type prints it, so "timestamp with time zone" and not
// "timestamptz".
struct ExpectedColumn {
    QString name;
    QString type;
};

// The order has to be that of CreateRecordTable, bookkeeping columns first and then the layout's
// fields, because a column's position is part of the line compared.
QList<ExpectedColumn> RecordColumns(const ServerTable& table)
{
    QList<ExpectedColumn> columns{{QString::fromUtf16(kIdColumn), QStringLiteral("bigint")},
                                  {QString::fromUtf16(kVersionColumn), QStringLiteral("bigint")},
                                  {QString::fromUtf16(kChangedByColumn), QStringLiteral("text")},
                                  {QString::fromUtf16(kChangedAtColumn), QStringLiteral("timestamp with time zone")}};
    for (const Field& field : table.layout)
        columns.append({field.name, ServerTypeOf(field.type)});
    return columns;
}

const QList<ExpectedColumn> kChangeLogColumns{
    {QStringLiteral("seq"), QStringLiteral("bigint")},
    {QStringLiteral("table_name"), QStringLiteral("text")},
    {QStringLiteral("row_id"), QStringLiteral("bigint")},
    {QStringLiteral("action"), QStringLiteral("text")},
    {QStringLiteral("version"), QStringLiteral("bigint")},
    {QStringLiteral("changed_by"), QStringLiteral("text")},
    {QStringLiteral("changed_at"), QStringLiteral("timestamp with time zone")}};
const QList<ExpectedColumn> kDeletedRowColumns{
    {QStringLiteral("seq"), QStringLiteral("bigint")},
    {QStringLiteral("table_name"), QStringLiteral("text")},
    {QStringLiteral("row_id"), QStringLiteral("bigint")},
    {QStringLiteral("record"), QStringLiteral("jsonb")},
    {QStringLiteral("deleted_by"), QStringLiteral("text")},
    {QStringLiteral("deleted_at"), QStringLiteral("timestamp with time zone")}};
const QList<ExpectedColumn> kMarkerColumns{{QStringLiteral("name"), QStringLiteral("text")},
                                           {QStringLiteral("version"), QStringLiteral("integer")}};

// Rows of a catalog query as "a|b|c" lines, for comparing sets; read keeps the first failure.
QSet<QString> Lines(PgConnection& connection, const QString& sql, Outcome<>& read)
{
    QSet<QString> lines;
    const Outcome<PgResult> result = connection.Exec(sql);
    if (!result) {
        // Later queries still run after one has failed, and in an aborted transaction they fail
        // only because of it, so the first reason is the one worth keeping.
        if (read)
            read = FailureReason{result.Reason()};
        // An empty set stands for a failure as well as for no rows, so the caller must look at
        // read before using the result.
        return lines;
    }
    for (int row = 0; row < result->Rows(); ++row) {
        QStringList fields;
        for (int field = 0; field < result->Fields(); ++field)
            fields << result->Text(row, field);
        lines.insert(fields.join(u'|'));
    }
    return lines;
}

QString FirstOf(const QSet<QString>& lines)
{
    QStringList sorted(lines.cbegin(), lines.cend());
    sorted.sort();
    // One line of it is enough to tell which (a function's whole body is not).
    QString first = sorted.value(0).section(u'\n', 0, 0);
    // A line such as "change_log|5|version|integer" becomes "change_log 5 version integer"; what
    // goes past 120 characters is cut off.
    first.replace(u'|', u' ');
    return first.left(120).trimmed();
}

// What differs between what the server has and what we expect, as a reader would say it.
QString Difference(const QString& what, const QSet<QString>& actual, const QSet<QString>& expected)
{
    // A changed item is in both differences, once as the server has it and once as expected.
    // Extras come first, so the message shows the server's form: with version as integer instead
    // of bigint, "change_log|5|version|integer" is named and the missing bigint line is not.
    if (const QSet<QString> extra = actual - expected; !extra.isEmpty())
        return QStringLiteral("多了%1 %2").arg(what, FirstOf(extra));
    if (const QSet<QString> missing = expected - actual; !missing.isEmpty())
        return QStringLiteral("少了%1 %2").arg(what, FirstOf(missing));
    return QString();
}

QString StructureDifference(PgConnection& connection)
{
    QSet<QString> tables{QStringLiteral("change_log"), QStringLiteral("schema_marker"), QStringLiteral("deleted_rows")};
    QSet<QString> columns;
    QSet<QString> triggers;
    QSet<QString> constraints;
    // Positions count from 1 to match attnum. PostgreSQL does not reuse the number of a dropped
    // column, so a table that lost a column and got it back has a gap and is reported as
    // different.
    const auto addColumns = [&columns](const QString& table, const QList<ExpectedColumn>& list) {
        for (qsizetype i = 0; i < list.size(); ++i)
            columns.insert(QStringLiteral("%1|%2|%3|%4").arg(table).arg(i + 1).arg(list[i].name, list[i].type));
    };
    addColumns(QStringLiteral("change_log"), kChangeLogColumns);
    addColumns(QStringLiteral("schema_marker"), kMarkerColumns);
    addColumns(QStringLiteral("deleted_rows"), kDeletedRowColumns);
    constraints << QStringLiteral("change_log|PRIMARY KEY (seq)") << QStringLiteral("schema_marker|PRIMARY KEY (name)")
                << QStringLiteral("deleted_rows|PRIMARY KEY (seq)");
    for (const ServerTable& table : ServerTables()) {
        tables.insert(table.name);
        addColumns(table.name, RecordColumns(table));
        for (const QString& trigger : TriggerDefinitions(table))
            triggers.insert(table.name + u'|' + trigger);
        constraints.insert(table.name + QStringLiteral("|PRIMARY KEY (id)"));
    }
    for (const QString& constraint : ExtraConstraints())
        constraints.insert(constraint);
    // Only the record tables have defaults; the identity columns id and seq have no entry in
    // pg_attrdef, so they are not expected here.
    QSet<QString> defaults;
    for (const ServerTable& table : ServerTables())
        for (const QString& column : ExpectedDefaults())
            defaults.insert(table.name + u'|' + column);
    const QStringList indexList = ExtraIndexes();
    const QSet<QString> indexes(indexList.cbegin(), indexList.cend());
    const QStringList functionList = SchemaFunctions();
    const QSet<QString> functions(functionList.cbegin(), functionList.cend());

    Outcome<> read;
    // The regnamespace cast raises an error when the schema is absent; CheckSchema comes here only
    // after the marker was read from it.
    const QString inSchema = QStringLiteral("c.relnamespace = 'qinghe'::regnamespace");
    const QSet<QString> actualTables =
        Lines(connection,
              QStringLiteral("SELECT c.relname FROM pg_class c WHERE %1 AND c.relkind IN ('r','p','v','m','f')")
                  .arg(inSchema),
              read);
    const QSet<QString> actualColumns =
        Lines(connection,
              QStringLiteral("SELECT c.relname, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod) FROM "
                             "pg_attribute a JOIN pg_class c ON c.oid = a.attrelid WHERE %1 AND c.relkind IN "
                             "('r','p','v','m','f') AND a.attnum > 0 AND NOT a.attisdropped")
                  .arg(inSchema),
              read);
    // Internal triggers are left out because PostgreSQL makes them itself, here for the foreign
    // key from deleted_rows to change_log.
    const QSet<QString> actualTriggers =
        Lines(connection,
              QStringLiteral("SELECT c.relname, pg_get_triggerdef(t.oid) FROM pg_trigger t JOIN pg_class c ON c.oid = "
                             "t.tgrelid WHERE %1 AND NOT t.tgisinternal")
                  .arg(inSchema),
              read);
    // pg_get_triggerdef does not tell whether a trigger is enabled, so that needs its own query.
    // 'O' is the normal state; disabled, replica-only and always-firing triggers are all returned.
    const QSet<QString> disabledTriggers =
        Lines(connection,
              QStringLiteral("SELECT t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid WHERE %1 AND NOT "
                             "t.tgisinternal AND t.tgenabled <> 'O'")
                  .arg(inSchema),
              read);
    const QSet<QString> actualConstraints =
        Lines(connection,
              QStringLiteral("SELECT c.relname, pg_get_constraintdef(k.oid) FROM pg_constraint k JOIN pg_class c ON "
                             "c.oid = k.conrelid WHERE %1")
                  .arg(inSchema),
              read);
    const QSet<QString> actualDefaults =
        Lines(connection,
              QStringLiteral("SELECT c.relname, a.attname, pg_get_expr(d.adbin, d.adrelid) FROM pg_attrdef d JOIN "
                             "pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum JOIN pg_class c ON c.oid "
                             "= d.adrelid WHERE %1 AND NOT a.attisdropped")
                  .arg(inSchema),
              read);
    // An index behind a primary or unique key is already covered by its constraint; without the
    // NOT EXISTS it would show up here as extra.
    const QSet<QString> actualIndexes =
        Lines(connection,
              QStringLiteral("SELECT c.relname, pg_get_indexdef(i.indexrelid) FROM pg_index i JOIN pg_class c ON c.oid "
                             "= i.indrelid WHERE %1 AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = "
                             "i.indexrelid)")
                  .arg(inSchema),
              read);
    // prosrc is the body with its line breaks and indentation, so it has to match the constants of
    // the step file to the character.
    const QSet<QString> actualFunctions = Lines(
        connection,
        QStringLiteral("SELECT p.proname, p.prosrc, p.prosecdef, array_to_string(p.proconfig, ',') FROM pg_proc p "
                       "WHERE p.pronamespace = 'qinghe'::regnamespace"),
        read);
    // None of these is expected: a rule or policy can change what a statement does or which rows
    // it sees while the table's columns stay the same. The one arg call fills all three %1.
    const QSet<QString> rulesAndPolicies = Lines(
        connection,
        QStringLiteral("SELECT 'rule ' || r.rulename FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class WHERE %1 "
                       "UNION ALL SELECT 'policy ' || p.polname FROM pg_policy p JOIN pg_class c ON c.oid = "
                       "p.polrelid WHERE %1 UNION ALL SELECT 'row security ' || c.relname FROM pg_class c WHERE %1 "
                       "AND c.relrowsecurity")
            .arg(inSchema),
        read);
    // Has to come before the comparisons: a failed query leaves an empty set, which would read as
    // a missing table or, for disabled triggers, as nothing wrong.
    if (!read)
        return QStringLiteral("无法读取数据库结构（%1）").arg(read.Reason());
    // Tables come first because a missing table also lacks its columns, triggers and keys, and its
    // name says more than theirs.
    for (const QString& difference : {Difference(QStringLiteral("表"), actualTables, tables),
                                      Difference(QStringLiteral("列"), actualColumns, columns),
                                      Difference(QStringLiteral("触发器"), actualTriggers, triggers),
                                      Difference(QStringLiteral("默认值"), actualDefaults, defaults),
                                      Difference(QStringLiteral("约束"), actualConstraints, constraints),
                                      Difference(QStringLiteral("索引"), actualIndexes, indexes),
                                      Difference(QStringLiteral("函数"), actualFunctions, functions)})
        if (!difference.isEmpty())
            return difference;
    if (!disabledTriggers.isEmpty())
        return QStringLiteral("触发器 %1 被停用").arg(FirstOf(disabledTriggers));
    if (!rulesAndPolicies.isEmpty())
        return QStringLiteral("多了 %1").arg(FirstOf(rulesAndPolicies));
    return QString();
}

} // namespace

// Written by InstallSchema and compared by MarkedSchemaVersion, so a change to this text makes
// existing databases count as someone else's.
QString SchemaMarkerName() { return QStringLiteral("青禾账本家庭服务器"); }

Outcome<int> MarkedSchemaVersion(PgConnection& connection)
{
    // The to_reg functions give NULL for a missing name instead of an error, which would abort a
    // transaction the caller has open.
    const Outcome<PgResult> found = connection.Exec(QStringLiteral(
        "SELECT to_regnamespace('qinghe') IS NOT NULL, to_regclass('qinghe.schema_marker') IS NOT NULL"));
    if (!found) {
        return FailureReason{QStringLiteral("无法读取家庭服务器数据库（%1）").arg(found.Reason())};
    }
    if (found->Text(0, 0) != u"t")
        return 0;
    const QString notOurs =
        QStringLiteral("这个数据库里的 qinghe 不是青禾账本的家庭服务器数据库（没有青禾账本的标记）");
    // A schema of this name without a marker is a failure and not 0, since 0 stands for a database
    // still to be filled.
    if (found->Text(0, 1) != u"t")
        return FailureReason{notOurs};
    const Outcome<PgResult> marker = connection.Exec(QStringLiteral("SELECT name, version FROM qinghe.schema_marker"));
    if (!marker) {
        return FailureReason{QStringLiteral("无法读取家庭服务器数据库的标记（%1）").arg(marker.Reason())};
    }
    bool number = false;
    const int version = marker->Text(0, 1).toInt(&number);
    // Exactly one row with our name is accepted. Version 0 is refused because it would be mistaken
    // for the answer that no schema exists.
    if (marker->Rows() != 1 || marker->Text(0, 0) != SchemaMarkerName() || !number || version < 1)
        return FailureReason{notOurs};
    return version;
}

Outcome<> InstallSchema(PgConnection& connection, int fromVersion)
{
    // Each version's statements in turn; the first version makes everything from nothing.
    const std::vector<QStringList> steps = SchemaSteps();
    QStringList statements;
    // steps[n] leads from n to n + 1: with a schema version of 3, fromVersion 1 takes steps[1] and
    // steps[2], and fromVersion 3 takes nothing. SchemaSteps must hold at least as many steps as
    // kServerSchemaVersion says.
    for (int version = fromVersion; version < kServerSchemaVersion; ++version)
        statements << steps[size_t(version)];
    if (const Outcome<> made = connection.Run(statements); !made)
        return FailureReason{QStringLiteral("无法建立家庭服务器的数据库结构（%1）").arg(made.Reason())};
    // The marker comes after the steps because step 0 creates its table. Both statements take the
    // name as $1 and the version as $2, so one parameter list serves them.
    const Outcome<PgResult> marked = connection.Exec(
        fromVersion == 0 ? QStringLiteral("INSERT INTO qinghe.schema_marker (name, version) VALUES ($1, $2)")
                         : QStringLiteral("UPDATE qinghe.schema_marker SET version = $2 WHERE name = $1"),
        {SchemaMarkerName(), QString::number(kServerSchemaVersion)});
    if (!marked)
        return FailureReason{QStringLiteral("无法写入家庭服务器数据库的标记（%1）").arg(marked.Reason())};
    return {};
}

Outcome<> CheckSchema(PgConnection& connection)
{
    const Outcome<int> version = MarkedSchemaVersion(connection);
    if (!version)
        return FailureReason{version.Reason() + QStringLiteral("，没有连接。")};
    if (*version == 0)
        return FailureReason{
            QStringLiteral("这个数据库还不是青禾账本的家庭服务器数据库（先用 qinghe-server init 建立），没有连接。")};
    if (*version != kServerSchemaVersion)
        return FailureReason{QStringLiteral("家庭服务器数据库的结构版本是 %1，这个程序只能使用版本 %2，没有连接。")
                                 .arg(*version)
                                 .arg(kServerSchemaVersion)};
    const QString difference = StructureDifference(connection);
    if (!difference.isEmpty())
        return FailureReason{
            QStringLiteral("家庭服务器数据库的结构与青禾账本的不同（%1），为安全起见没有连接。").arg(difference)};
    return {};
}
