#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "server/server_tables.h"

// The statements that build each version of our schema from the one before, and what the
// finished schema holds, as the server's catalogs give it back (the check compares texts).

// Statements of step n make version n + 1 from version n (step 0 from nothing).
std::vector<QStringList> SchemaSteps();

// The ALTER COLUMN clauses that stamp a record table's inserted rows (version, who, when).
QStringList StampDefaults();
// Each record table's bookkeeping columns' defaults as "column|expression", as pg_get_expr gives them.
QStringList ExpectedDefaults();
// Our functions as "name|body|security definer (t/f)|settings".
QStringList SchemaFunctions();
// The triggers of a record table, as pg_get_triggerdef gives them.
QStringList TriggerDefinitions(const ServerTable& table);
// "table|definition" of every constraint beyond the primary keys.
QStringList ExtraConstraints();
// "table|definition" of every index that backs no constraint.
QStringList ExtraIndexes();
