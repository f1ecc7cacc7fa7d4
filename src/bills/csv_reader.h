#pragma once

#include <QStringView>

#include <functional>
#include <vector>

// Visits one record: the line it starts on (from 1) and its fields, which are valid only during
// the visit. Returning false stops the reading.
using CsvVisitor = std::function<bool(int line, const std::vector<QStringView>& fields)>;

// Reads comma-separated text after RFC 4180, leniently, as bills are written:
// - a field in double quotes may hold commas and line breaks, and "" stands for one quote;
// - a quote inside an unquoted field is an ordinary character;
// - text after a closing quote belongs to the same field; a quote never closed runs to the end;
// - lines end with CRLF, LF or CR; a final line break adds no record; an empty line is a record
//   with one empty field;
// - fields are not trimmed (padding and tabs are the bill layout's business).
// Fields point into the text where they can, so reading costs no copy per field.
// A record of more than kMaxCsvFields fields is not visited and stops the reading, so that a
// line of millions of commas costs nothing: ReadCsv then returns false.
inline constexpr size_t kMaxCsvFields = 1024;
bool ReadCsv(QStringView text, const CsvVisitor& visit);
