#pragma once

#include "server/pg_connection.h"
#include "store/field_value.h"

// A record's values as statement parameters in PostgreSQL's text form: numbers to the four
// decimals numeric(19,4) keeps, dates as YYYY-MM-DD, no value as NULL.
PgValues ServerValues(const FieldValues& values);
