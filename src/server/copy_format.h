#pragma once

#include <QByteArray>

#include <QDate>

#include <functional>
#include <optional>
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

// One field of a row of a binary COPY: a view into the COPY's data, size -1 for NULL.
struct CopiedField {
    const char* data = nullptr;
    qint32 size = -1;
    bool IsNull() const { return size < 0; }
};
using CopiedRow = std::vector<CopiedField>;

// Walks the data rows of a binary COPY of `fields` columns, handing each row's fields to `take`
// (views into `data`, one row's vector reused for all); the first failure of the data or of
// `take` stops it.
Outcome<> ScanBinaryCopy(const QByteArray& data, int fields, const std::function<Outcome<>(const CopiedRow&)>& take);

// A numeric field: the double its exact value rounds to (as the text form reads), NaN or an
// infinity as such, and whether it is whole fen (nothing but zeros after the second decimal);
// nullopt when the bytes are no numeric.
struct CopiedNumber {
    double value = 0;
    bool wholeFen = true;
};
std::optional<CopiedNumber> NumberOf(const CopiedField& field);
// A date field as a date a data file can hold; an invalid date for one it cannot (before year 1,
// after 9999, infinity); nullopt when the bytes are no date.
std::optional<QDate> DateOf(const CopiedField& field);
// A bigint field; nullopt when the bytes are no bigint.
std::optional<qint64> BigIntOf(const CopiedField& field);
// The field in PostgreSQL's text form, for messages (numbers exactly, in full or
// NaN/Infinity; dates as YYYY-MM-DD, "BC" before year 1, or "infinity"/"-infinity").
Outcome<QString> TextFormOf(const CopiedField& field, FieldType type);
