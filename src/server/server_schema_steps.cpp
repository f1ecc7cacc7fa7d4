#include "server/server_schema_steps.h"

namespace {

// Version 1's bodies are needed to build version 1 before version 2 replaces them, so that a
// new server and an upgraded one end up the same.
const QString kNextVersionBody = QStringLiteral("SELECT nextval('qinghe.row_version')");
const QString kStampRowBodyOne = QStringLiteral(R"(
BEGIN
    NEW.version := qinghe.next_version();
    NEW.changed_by := current_user;
    NEW.changed_at := now();
    RETURN NEW;
END
)");
const QString kLogChangeBodyOne = QStringLiteral(R"(
BEGIN
    IF TG_OP = 'DELETE' THEN
        INSERT INTO qinghe.change_log (table_name, row_id, action, version, changed_by, changed_at)
        VALUES (TG_TABLE_NAME, OLD.id, 'delete', qinghe.next_version(), session_user, now());
    ELSE
        INSERT INTO qinghe.change_log (table_name, row_id, action, version, changed_by, changed_at)
        VALUES (TG_TABLE_NAME, NEW.id, lower(TG_OP), NEW.version, NEW.changed_by, NEW.changed_at);
    END IF;
    PERFORM pg_notify('qinghe_changes', TG_TABLE_NAME);
    RETURN NULL;
END
)");

// Runs as the owner, so that members need no right to the version sequence.
const QString kStampRowBody = QStringLiteral(R"(
BEGIN
    NEW.version := qinghe.next_version();
    NEW.changed_by := session_user;
    NEW.changed_at := now();
    RETURN NEW;
END
)");
// A deleted row is kept with its log entry (and goes when the log is trimmed). One notice per
// transaction: each notifying commit takes the server's one notify queue lock.
const QString kLogChangeBody = QStringLiteral(R"(
DECLARE
    logged bigint;
BEGIN
    IF TG_OP = 'DELETE' THEN
        INSERT INTO qinghe.change_log (table_name, row_id, action, version, changed_by, changed_at)
        VALUES (TG_TABLE_NAME, OLD.id, 'delete', qinghe.next_version(), session_user, now())
        RETURNING seq INTO logged;
        INSERT INTO qinghe.deleted_rows (seq, table_name, row_id, record, deleted_by, deleted_at)
        VALUES (logged, TG_TABLE_NAME, OLD.id, to_jsonb(OLD), session_user, now());
    ELSE
        INSERT INTO qinghe.change_log (table_name, row_id, action, version, changed_by, changed_at)
        VALUES (TG_TABLE_NAME, NEW.id, lower(TG_OP), NEW.version, NEW.changed_by, NEW.changed_at);
    END IF;
    IF current_setting('qinghe.notified', true) IS DISTINCT FROM txid_current()::text THEN
        PERFORM set_config('qinghe.notified', txid_current()::text, true);
        PERFORM pg_notify('qinghe_changes', TG_TABLE_NAME);
    END IF;
    RETURN NULL;
END
)");
// Puts a deleted row back under its id (an undo of the delete); its table is one a delete was
// logged for, so the name comes from our own trigger, never from the caller.
const QString kUndeleteBody = QStringLiteral(R"(
DECLARE
    kept qinghe.deleted_rows;
    restored bigint;
BEGIN
    SELECT * INTO kept FROM qinghe.deleted_rows d WHERE d.table_name = target AND d.row_id = target_id
    ORDER BY d.seq DESC LIMIT 1;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'no deleted row % of %', target_id, target USING ERRCODE = 'no_data_found';
    END IF;
    EXECUTE format('INSERT INTO qinghe.%I OVERRIDING SYSTEM VALUE SELECT * FROM '
                   'jsonb_populate_record(NULL::qinghe.%I, $1) RETURNING version', kept.table_name, kept.table_name)
    INTO restored USING kept.record;
    DELETE FROM qinghe.deleted_rows d WHERE d.table_name = target AND d.row_id = target_id;
    RETURN restored;
END
)");

QString QuotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QuotedName(name);
    return quoted.join(QStringLiteral(", "));
}

QString CreateRecordTable(const ServerTable& table)
{
    QStringList columns{QStringLiteral("id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY"),
                        QStringLiteral("version bigint NOT NULL"), QStringLiteral("changed_by text NOT NULL"),
                        QStringLiteral("changed_at timestamp with time zone NOT NULL")};
    for (const Field& field : table.layout)
        columns << QuotedName(field.name) + u' ' + ServerTypeOf(field.type);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(QualifiedTable(table.name), columns.join(QStringLiteral(", ")));
}

QString Function(const QString& signature, const QString& returns, const QString& language, bool definer,
                 const QString& body)
{
    return QStringLiteral("CREATE OR REPLACE FUNCTION qinghe.%1 RETURNS %2 LANGUAGE %3 %4 SET search_path = "
                          "pg_catalog AS $body$%5$body$")
        .arg(signature, returns, language,
             definer ? QStringLiteral("SECURITY DEFINER") : QStringLiteral("SECURITY INVOKER"), body);
}

const ServerTable& TableOf(DataFileUse use) { return ServerTableOf(use); }

struct KeyConstraint {
    QString table;
    QString name;
    QString definition;
};

std::vector<KeyConstraint> KeyConstraints()
{
    return {{TableOf(DataFileUse::ImportLog).name, TableOf(DataFileUse::ImportLog).name + QStringLiteral("_key"),
             QStringLiteral("UNIQUE NULLS NOT DISTINCT (%1)").arg(QuotedList(ImportLogKeyColumns()))},
            {TableOf(DataFileUse::Budgets).name, TableOf(DataFileUse::Budgets).name + QStringLiteral("_key"),
             QStringLiteral("UNIQUE NULLS NOT DISTINCT (%1)").arg(QuotedList(BudgetKeyColumns()))}};
}

QString OccurrenceIndexName() { return TableOf(DataFileUse::Recurring).name + QStringLiteral("_occurrence_key"); }

QString AddConstraint(const KeyConstraint& key)
{
    return QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3")
        .arg(QualifiedTable(key.table), QuotedName(key.name), key.definition);
}

QStringList VersionOneStatements()
{
    QStringList statements{
        QStringLiteral("CREATE SEQUENCE qinghe.row_version"),
        QStringLiteral("CREATE TABLE qinghe.schema_marker (name text PRIMARY KEY, version integer NOT NULL)"),
        QStringLiteral("CREATE TABLE qinghe.change_log (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                       "table_name text NOT NULL, row_id bigint NOT NULL, action text NOT NULL, version bigint, "
                       "changed_by text NOT NULL, changed_at timestamp with time zone NOT NULL)"),
        Function(QStringLiteral("next_version()"), QStringLiteral("bigint"), QStringLiteral("sql"), true,
                 kNextVersionBody),
        Function(QStringLiteral("stamp_row()"), QStringLiteral("trigger"), QStringLiteral("plpgsql"), false,
                 kStampRowBodyOne),
        Function(QStringLiteral("log_change()"), QStringLiteral("trigger"), QStringLiteral("plpgsql"), true,
                 kLogChangeBodyOne)};
    for (const ServerTable& table : ServerTables()) {
        statements << CreateRecordTable(table);
        statements << TriggerDefinitions(table);
    }
    statements << AddConstraint(KeyConstraints().front());
    return statements;
}

QStringList VersionTwoStatements()
{
    const ServerTable& recurring = TableOf(DataFileUse::Recurring);
    return {QStringLiteral("CREATE TABLE qinghe.deleted_rows (seq bigint PRIMARY KEY REFERENCES qinghe.change_log "
                           "(seq) ON DELETE CASCADE, table_name text NOT NULL, row_id bigint NOT NULL, record jsonb "
                           "NOT NULL, deleted_by text NOT NULL, deleted_at timestamp with time zone NOT NULL)"),
            QStringLiteral("CREATE INDEX deleted_rows_row ON qinghe.deleted_rows (table_name, row_id)"),
            Function(QStringLiteral("stamp_row()"), QStringLiteral("trigger"), QStringLiteral("plpgsql"), true,
                     kStampRowBody),
            Function(QStringLiteral("log_change()"), QStringLiteral("trigger"), QStringLiteral("plpgsql"), true,
                     kLogChangeBody),
            Function(QStringLiteral("undelete(target text, target_id bigint)"), QStringLiteral("bigint"),
                     QStringLiteral("plpgsql"), true, kUndeleteBody),
            AddConstraint(KeyConstraints().back()),
            QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3) WHERE %4 <> %5")
                .arg(QuotedName(OccurrenceIndexName()), QualifiedTable(recurring.name),
                     QuotedList(OccurrenceKeyColumns()), QuotedName(RecurringKindColumn()),
                     u'\'' + RecurringRuleKind() + u'\'')};
}

} // namespace

std::vector<QStringList> SchemaSteps() { return {VersionOneStatements(), VersionTwoStatements()}; }

QStringList SchemaFunctions()
{
    return {QStringLiteral("next_version|%1|t|search_path=pg_catalog").arg(kNextVersionBody),
            QStringLiteral("stamp_row|%1|t|search_path=pg_catalog").arg(kStampRowBody),
            QStringLiteral("log_change|%1|t|search_path=pg_catalog").arg(kLogChangeBody),
            QStringLiteral("undelete|%1|t|search_path=pg_catalog").arg(kUndeleteBody)};
}

QStringList TriggerDefinitions(const ServerTable& table)
{
    const QString on = QualifiedTable(table.name);
    return {QStringLiteral("CREATE TRIGGER stamp_row BEFORE INSERT OR UPDATE ON %1 FOR EACH ROW EXECUTE FUNCTION "
                           "qinghe.stamp_row()")
                .arg(on),
            QStringLiteral("CREATE TRIGGER log_change AFTER INSERT OR DELETE OR UPDATE ON %1 FOR EACH ROW EXECUTE "
                           "FUNCTION qinghe.log_change()")
                .arg(on)};
}

QStringList ExtraConstraints()
{
    QStringList constraints{QStringLiteral("deleted_rows|FOREIGN KEY (seq) REFERENCES qinghe.change_log(seq) ON "
                                           "DELETE CASCADE")};
    for (const KeyConstraint& key : KeyConstraints())
        constraints << key.table + u'|' + key.definition;
    return constraints;
}

QStringList ExtraIndexes()
{
    const ServerTable& recurring = TableOf(DataFileUse::Recurring);
    return {QStringLiteral("deleted_rows|CREATE INDEX deleted_rows_row ON qinghe.deleted_rows USING btree "
                           "(table_name, row_id)"),
            QStringLiteral("%1|CREATE UNIQUE INDEX %2 ON %3 USING btree (%4) WHERE (%5 <> '%6'::text)")
                .arg(recurring.name, QuotedName(OccurrenceIndexName()), QualifiedTable(recurring.name),
                     QuotedList(OccurrenceKeyColumns()), QuotedName(RecurringKindColumn()), RecurringRuleKind())};
}
