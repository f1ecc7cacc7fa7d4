#pragma once

#include <QString>

#include "store/field_value.h"

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// RAII owners for SQLite's connection and statement handles.
struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Prepares one constant SQL text; an empty Statement when SQLite refuses it.
Statement Prepare(sqlite3* db, const QString& sql);

// Runs a statement that returns no rows; true on SQLITE_DONE.
bool Execute(sqlite3* db, const char* sql);

// Quotes an identifier taken from a checked file layout for use in SQL text.
QString QuoteIdentifier(const QString& name);

// Binds one value per parameter, in order: numbers, ISO dates, UTF-8 texts; NULL for no value.
bool BindValues(sqlite3_stmt* statement, const FieldValues& values);
