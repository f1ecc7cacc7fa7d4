/*
 * Wraps the SQLite C calls for the store: handles close themselves, SQL text becomes an owned
 * statement, and values are bound to its parameters. A caller prepares, binds, then steps and
 * resets the statement itself; failures come back as an empty Statement or false, with the reason
 * left on the connection.
 */
#include "store/sqlite_handle.h"

#include <sqlite3.h>

// The v2 close tolerates statements that are still open: the connection is then freed once the
// last of them is finalized, so a Statement may outlive its SqliteHandle.
void SqliteCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

Statement Prepare(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // The null tail pointer drops whatever follows the first statement in the text; use Execute
    // for several at once.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return {};
    }
    return Statement(statement);
}

bool Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

QString QuoteIdentifier(const QString& name)
{
    QString quoted = name;
    // Doubling inner quotes keeps the name one identifier: a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

bool BindValues(sqlite3_stmt* statement, const FieldValues& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const int index = i + 1;
        int rc = SQLITE_OK;
        if (const double* number = std::get_if<double>(&values[i])) {
            rc = sqlite3_bind_double(statement, index, *number);
        } else if (const QDate* date = std::get_if<QDate>(&values[i]); date && date->isValid()) {
            const QByteArray iso = date->toString(Qt::ISODate).toLatin1();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because iso is gone before the
            // statement is stepped.
            rc = sqlite3_bind_text(statement, index, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
        } else if (const QString* text = std::get_if<QString>(&values[i])) {
            const QByteArray utf8 = text->toUtf8();
            rc = sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else {
            // An invalid QDate also ends here, so it is stored as NULL and not as an empty text.
            rc = sqlite3_bind_null(statement, index);
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}
