#pragma once

#include <QString>

#include <memory>

#include "base/outcome.h"
#include "server/pg_connection.h"

// Connects to the server with a libpq connection string or URI, with our session settings
// (search_path = pg_catalog, ISO dates); a failure, with the message, when the server cannot be
// reached, or when the string holds a password (libpq reads it from ~/.pgpass instead, so that it
// is in no shell history, process list or settings file).
// Refuses a connection string that holds a password, with the reason every program gives.
Outcome<> CheckNoPassword(const QString& uri);

Outcome<std::unique_ptr<PgConnection>> ConnectToServer(const QString& uri, const QString& password = QString());

// The same, then refuses a database that is not a family server of ours in this version, or
// whose schema differs from ours in any table, column, trigger, function, rule or constraint.
Outcome<std::unique_ptr<PgConnection>> ConnectToFamily(const QString& uri, const QString& password = QString());
// A second connection like the given one (the same server, database and role, our settings), for
// reading beside it; the schema is the one the first connection checked.
Outcome<std::unique_ptr<PgConnection>> ConnectAgain(const PgConnection& connection);
