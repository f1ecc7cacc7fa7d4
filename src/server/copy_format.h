#pragma once

#include <QByteArray>

#include <vector>

#include "base/outcome.h"
#include "server/pg_connection.h"
#include "store/field_value.h"

// The two forms COPY moves rows in: the text form we send (FROM STDIN) and the binary form the
// server sends back (TO STDOUT (FORMAT binary)), for the field types of our data files.

// One row per line, tab between fields, \N for NULL and backslash escapes, as COPY's text form
// reads it; numbers with 17 significant digits, so that every amount comes back exactly.
void AppendCopyTextRow(QByteArray& out, const FieldValues& values);

using CopiedRow = std::vector<PgValue>;
// The rows of a binary COPY of columns of the given types, each value in PostgreSQL's text form
// (numbers exactly, in full or NaN/Infinity; dates as YYYY-MM-DD, "BC" before year 1, or
// "infinity"/"-infinity"), NULL as nullopt.
Outcome<std::vector<CopiedRow>> ReadBinaryCopy(const QByteArray& data, const std::vector<FieldType>& types);
