/*
 * Holds the SQL that builds the schema version by version, and the text the finished schema must
 * show in the catalogs. Function bodies and triggers come back from the catalog as they were sent,
 * so one text serves building and checking; defaults, the foreign key and the indexes have a
 * second spelling to be changed along with the first. In the finished schema a write is stamped by
 * defaults or stamp_row, then logged once per statement by log_change, and undelete reverses a
 * logged delete.
 */
#include "server/server_schema_steps.h"

namespace {

// Version 1's bodies are needed to build version 1 before version 2 replaces them, so that a
// new server and an upgraded one end up the same.
const QString kNextVersionBody = QStringLiteral("SELECT nextval('qinghe.row_version')");
// stamp_row runs with the caller's rights in version 1, so current_user is the role that writes
// the row. Version 2 makes it a definer function, where current_user would be the owner, and so
// turns to session_user.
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
    NEW.version := nextval('qinghe.row_version');
    NEW.changed_by := session_user;
    NEW.changed_at := now();
    RETURN NEW;
END
)");
// Once per statement over its transition table `changed`, so that a COPY of a million rows
// logs them with one insert. A deleted row is kept with its log entry (and goes when the log is
// trimmed). One notice per transaction: each notifying commit takes the server's one notify
// queue lock.
const QString kLogChangeBody = QStringLiteral(R"(
BEGIN
    IF NOT EXISTS (SELECT 1 FROM changed) THEN
        RETURN NULL;
    END IF;
    IF TG_OP = 'DELETE' THEN
        WITH logged AS (
            INSERT INTO qinghe.change_log (table_name, row_id, action, version, changed_by, changed_at)
            SELECT TG_TABLE_NAME, c.id, 'delete', nextval('qinghe.row_version'), session_user, now()
            FROM changed c ORDER BY c.id
            RETURNING seq, row_id)
        INSERT INTO qinghe.deleted_rows (seq, table_name, row_id, record, deleted_by, deleted_at)
        SELECT l.seq, TG_TABLE_NAME, l.row_id, to_jsonb(c), session_user, now()
        FROM logged l JOIN changed c ON c.id = l.row_id;
    ELSE
        INSERT INTO qinghe.change_log (table_name, row_id, action, version, changed_by, changed_at)
        SELECT TG_TABLE_NAME, c.id, lower(TG_OP), c.version, c.changed_by, c.changed_at
        FROM changed c ORDER BY c.id;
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
const QString kUndeleteBodyTwo = QStringLiteral(R"(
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
// Version 3 stamps inserts by the columns' defaults, so the kept record's stamp is replaced
// by a new one here.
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
    INTO restored USING kept.record || jsonb_build_object('version', nextval('qinghe.row_version'),
                                                          'changed_by', session_user, 'changed_at', now());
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
    // GENERATED ALWAYS refuses an id given by a plain insert, which is why undelete says
    // OVERRIDING SYSTEM VALUE. Until version 3 adds defaults, the BEFORE trigger fills the stamp
    // columns ahead of the NOT NULL check.
    QStringList columns{QStringLiteral("id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY"),
                        QStringLiteral("version bigint NOT NULL"), QStringLiteral("changed_by text NOT NULL"),
                        QStringLiteral("changed_at timestamp with time zone NOT NULL")};
    for (const Field& field : table.layout)
        columns << QuotedName(field.name) + u' ' + ServerTypeOf(field.type);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(QualifiedTable(table.name), columns.join(QStringLiteral(", ")));
}

// CREATE OR REPLACE keeps the triggers that already point to the function, so a later version can
// change a body alone. With search_path set to pg_catalog, a body has to write qinghe. before our
// own names.
QString Function(const QString& signature, const QString& returns, const QString& language, bool definer,
                 const QString& body)
{
    // The arg call with several strings replaces in one pass, so percent signs inside a body, as
    // in format and RAISE, are left as they are.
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

// The steps pick from this list by place: front() in version 1, [1] in version 2 and back() in
// version 3. A fourth key put at the end would change what version 3 adds, so the steps must be
// adjusted with it.
std::vector<KeyConstraint> KeyConstraints()
{
    // NULLS NOT DISTINCT makes two NULLs in a key column count as equal, so such rows clash. The
    // phone entries' key lacks it, so there a NULL in the key prevents a clash.
    return {{TableOf(DataFileUse::ImportLog).name, TableOf(DataFileUse::ImportLog).name + QStringLiteral("_key"),
             QStringLiteral("UNIQUE NULLS NOT DISTINCT (%1)").arg(QuotedList(ImportLogKeyColumns()))},
            {TableOf(DataFileUse::Budgets).name, TableOf(DataFileUse::Budgets).name + QStringLiteral("_key"),
             QStringLiteral("UNIQUE NULLS NOT DISTINCT (%1)").arg(QuotedList(BudgetKeyColumns()))},
            {TableOf(DataFileUse::PhoneEntries).name, TableOf(DataFileUse::PhoneEntries).name + QStringLiteral("_key"),
             QStringLiteral("UNIQUE (%1)").arg(QuotedList(PhoneEntryKeyColumns()))}};
}

// An index and not a constraint, because a unique constraint cannot have a WHERE condition.
QString OccurrenceIndexName() { return TableOf(DataFileUse::Recurring).name + QStringLiteral("_occurrence_key"); }

QString AddConstraint(const KeyConstraint& key)
{
    return QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3")
        .arg(QualifiedTable(key.table), QuotedName(key.name), key.definition);
}

QStringList VersionOneStatements()
{
    // The sequence comes before next_version(), an SQL function whose body is checked on creation,
    // and the functions before the triggers that name them. All record tables draw their versions
    // from this one sequence.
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
    // ServerTables() is the current list in every step, also in this one. A field added to a
    // layout therefore reaches new databases through version 1, while existing ones need a step of
    // their own for it.
    for (const ServerTable& table : ServerTables()) {
        const QString on = QualifiedTable(table.name);
        statements << CreateRecordTable(table)
                   << QStringLiteral("CREATE TRIGGER stamp_row BEFORE INSERT OR UPDATE ON %1 FOR EACH ROW EXECUTE "
                                     "FUNCTION qinghe.stamp_row()")
                          .arg(on)
                   << QStringLiteral("CREATE TRIGGER log_change AFTER INSERT OR DELETE OR UPDATE ON %1 FOR EACH ROW "
                                     "EXECUTE FUNCTION qinghe.log_change()")
                          .arg(on);
    }
    statements << AddConstraint(KeyConstraints().front());
    return statements;
}

// Moves the log from row triggers to statement triggers. The old log_change trigger has to go,
// since it gives the new body no `changed` to read. mid(1) leaves out stamp_row, because version
// 1's trigger of that name stays until version 3.
QStringList VersionTwoStatements()
{
    const ServerTable& recurring = TableOf(DataFileUse::Recurring);
    // deleted_rows comes before undelete, which declares a variable of its row type. log_change
    // notes the transaction id in qinghe.notified, a setting local to the transaction, so later
    // statements do not notify again and the notice names only the first table changed.
    QStringList statements{
        QStringLiteral("CREATE TABLE qinghe.deleted_rows (seq bigint PRIMARY KEY REFERENCES qinghe.change_log "
                       "(seq) ON DELETE CASCADE, table_name text NOT NULL, row_id bigint NOT NULL, record jsonb "
                       "NOT NULL, deleted_by text NOT NULL, deleted_at timestamp with time zone NOT NULL)"),
        QStringLiteral("CREATE INDEX deleted_rows_row ON qinghe.deleted_rows (table_name, row_id)"),
        Function(QStringLiteral("stamp_row()"), QStringLiteral("trigger"), QStringLiteral("plpgsql"), true,
                 kStampRowBody),
        Function(QStringLiteral("log_change()"), QStringLiteral("trigger"), QStringLiteral("plpgsql"), true,
                 kLogChangeBody),
        Function(QStringLiteral("undelete(target text, target_id bigint)"), QStringLiteral("bigint"),
                 QStringLiteral("plpgsql"), true, kUndeleteBodyTwo),
        AddConstraint(KeyConstraints()[1]),
        QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3) WHERE %4 <> %5")
            .arg(QuotedName(OccurrenceIndexName()), QualifiedTable(recurring.name), QuotedList(OccurrenceKeyColumns()),
                 QuotedName(RecurringKindColumn()), u'\'' + RecurringRuleKind() + u'\'')};
    // The change log is written once per statement instead of once per row.
    for (const ServerTable& table : ServerTables())
        statements << QStringLiteral("DROP TRIGGER log_change ON %1").arg(QualifiedTable(table.name))
                   << TriggerDefinitions(table).mid(1);
    return statements;
}

// A row's stamp on insert comes from its columns' defaults, so that a COPY of a million rows
// runs no trigger per row; an update is stamped by the trigger, which members cannot bypass.
QStringList VersionThreeStatements()
{
    // The version 2 body inserts the kept record with its old stamp, and a default does not apply
    // to a column that is given a value. With || the right side wins: a record kept with version
    // 40 goes in with version 95 when the sequence gives 95.
    QStringList statements{Function(QStringLiteral("undelete(target text, target_id bigint)"), QStringLiteral("bigint"),
                                    QStringLiteral("plpgsql"), true, kUndeleteBody),
                           AddConstraint(KeyConstraints().back())};
    for (const ServerTable& table : ServerTables()) {
        const QString on = QualifiedTable(table.name);
        // stamp_row must be dropped before front() creates it again under the same name, now for
        // updates only. From here on inserts rely on the defaults to fill the NOT NULL stamp
        // columns.
        statements << QStringLiteral("ALTER TABLE %1 %2").arg(on, StampDefaults().join(QStringLiteral(", ")))
                   << QStringLiteral("DROP TRIGGER stamp_row ON %1").arg(on) << TriggerDefinitions(table).front();
    }
    return statements;
}

} // namespace

// A step's place is the version it starts from, so new steps go at the end.
std::vector<QStringList> SchemaSteps()
{
    return {VersionOneStatements(), VersionTwoStatements(), VersionThreeStatements()};
}

QStringList StampDefaults()
{
    // now() is the start of the transaction, so rows inserted together share changed_at, while
    // nextval gives each its own version. A default is evaluated with the inserting role's rights,
    // so that role needs the use of row_version.
    return {QStringLiteral("ALTER COLUMN version SET DEFAULT nextval('qinghe.row_version')"),
            QStringLiteral("ALTER COLUMN changed_by SET DEFAULT session_user"),
            QStringLiteral("ALTER COLUMN changed_at SET DEFAULT now()")};
}

QStringList ExpectedDefaults()
{
    // The same defaults as in StampDefaults, as the catalog prints them: with a regclass cast and
    // SESSION_USER in capitals. The schema prefix appears as long as qinghe is not on the
    // connection's search_path.
    return {QStringLiteral("version|nextval('qinghe.row_version'::regclass)"),
            QStringLiteral("changed_by|SESSION_USER"), QStringLiteral("changed_at|now()")};
}

QStringList SchemaFunctions()
{
    // These are the bodies left after the last step; all four functions run as definer, hence t.
    // The other three no longer call next_version(), but no step drops it, so it is still
    // expected.
    return {QStringLiteral("next_version|%1|t|search_path=pg_catalog").arg(kNextVersionBody),
            QStringLiteral("stamp_row|%1|t|search_path=pg_catalog").arg(kStampRowBody),
            QStringLiteral("log_change|%1|t|search_path=pg_catalog").arg(kLogChangeBody),
            QStringLiteral("undelete|%1|t|search_path=pg_catalog").arg(kUndeleteBody)};
}

QStringList TriggerDefinitions(const ServerTable& table)
{
    const QString on = QualifiedTable(table.name);
    // PostgreSQL allows a transition table only on a trigger for a single event, so three log
    // triggers share one function. They fire even when a statement touches no row, which
    // log_change tests for first.
    const QString logged = QStringLiteral("CREATE TRIGGER log_%1 AFTER %2 ON %3 REFERENCING %4 TABLE AS changed FOR "
                                          "EACH STATEMENT EXECUTE FUNCTION qinghe.log_change()");
    // stamp_row has to stay first: version 2 takes the others with mid(1) and version 3 takes this
    // one with front().
    return {QStringLiteral("CREATE TRIGGER stamp_row BEFORE UPDATE ON %1 FOR EACH ROW EXECUTE FUNCTION "
                           "qinghe.stamp_row()")
                .arg(on),
            logged.arg(QStringLiteral("insert"), QStringLiteral("INSERT"), on, QStringLiteral("NEW")),
            logged.arg(QStringLiteral("update"), QStringLiteral("UPDATE"), on, QStringLiteral("NEW")),
            logged.arg(QStringLiteral("delete"), QStringLiteral("DELETE"), on, QStringLiteral("OLD"))};
}

QStringList ExtraConstraints()
{
    // Created as a REFERENCES clause on the column; the catalog returns it as a table constraint,
    // with no space before (seq).
    QStringList constraints{QStringLiteral("deleted_rows|FOREIGN KEY (seq) REFERENCES qinghe.change_log(seq) ON "
                                           "DELETE CASCADE")};
    for (const KeyConstraint& key : KeyConstraints())
        constraints << key.table + u'|' + key.definition;
    return constraints;
}

QStringList ExtraIndexes()
{
    const ServerTable& recurring = TableOf(DataFileUse::Recurring);
    // The catalog adds USING btree, parentheses around the condition and ::text after the literal.
    // Rows of the rule kind are outside the unique index, so the occurrence key does not bind
    // them.
    return {QStringLiteral("deleted_rows|CREATE INDEX deleted_rows_row ON qinghe.deleted_rows USING btree "
                           "(table_name, row_id)"),
            QStringLiteral("%1|CREATE UNIQUE INDEX %2 ON %3 USING btree (%4) WHERE (%5 <> '%6'::text)")
                .arg(recurring.name, QuotedName(OccurrenceIndexName()), QualifiedTable(recurring.name),
                     QuotedList(OccurrenceKeyColumns()), QuotedName(RecurringKindColumn()), RecurringRuleKind())};
}
