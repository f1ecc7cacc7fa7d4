#pragma once

#include <QByteArray>

#include <vector>

#include "base/outcome.h"
#include "server/pg_connection.h"
#include "store/field_value.h"

// The two forms COPY moves rows in: the text form we send (FROM STDIN) and the binary form the
// server sends back (TO STDOUT (FORMAT binary)), for the field types of our data files.

// COPY's binary form as FROM STDIN (FORMAT binary) reads it: the header, then one row per call
// (a number as numeric with the 17 significant digits that give the double back, which the
// column rounds to its scale; a date as days from 2000-01-01; a text as UTF-8; no value or an
// invalid date as NULL), then the trailer.
QByteArray CopyBinaryHeader();
void AppendCopyBinaryRow(QByteArray& out, const FieldValues& values);
void AppendCopyBinaryTrailer(QByteArray& out);

using CopiedRow = std::vector<PgValue>;
// The rows of a binary COPY of columns of the given types, each value in PostgreSQL's text form
// (numbers exactly, in full or NaN/Infinity; dates as YYYY-MM-DD, "BC" before year 1, or
// "infinity"/"-infinity"), NULL as nullopt.
Outcome<std::vector<CopiedRow>> ReadBinaryCopy(const QByteArray& data, const std::vector<FieldType>& types);
