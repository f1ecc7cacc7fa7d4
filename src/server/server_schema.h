#pragma once

#include "base/outcome.h"

#include <QString>
#include <QStringList>

class PgConnection;

// The family server's schema: every table of ServerTables() with its bookkeeping columns
// (stamped on insert by their defaults, on update by a trigger), the change log fed by triggers
// with the deleted rows kept beside it, one NOTIFY per changing transaction, the keys that make
// an import, a budget, a recurring occurrence and a phone's entry unique, and a marker naming the
// schema and its version. Our own functions run with search_path = pg_catalog, so no object of
// anyone else's can stand in for one of ours.

// The marker's name of our schema.
QString SchemaMarkerName();

// The version the database's marker gives: 0 when the database holds no schema of ours; a failure,
// with the message, when the marker cannot be read or is someone else's.
Outcome<int> MarkedSchemaVersion(PgConnection& connection);

// Fills the (empty) schema qinghe, or brings an older one of ours up to this version, in the
// caller's transaction, as the owner role (which must be the current role).
Outcome<> InstallSchema(PgConnection& connection, int fromVersion);

// Done when the database holds exactly our schema of this version; otherwise a failure whose
// reason says why it is refused (not ours, another version, a table, column, trigger, function,
// index, rule, policy or constraint that differs).
Outcome<> CheckSchema(PgConnection& connection);
