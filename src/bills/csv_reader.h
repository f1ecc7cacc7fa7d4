#pragma once

#include <QStringList>
#include <QStringView>

#include <vector>

// One record of a table read from a bill: its fields and the line it starts on (from 1).
struct TableRow {
    int line = 0;
    QStringList fields;
};
using Table = std::vector<TableRow>;

// Reads comma-separated text after RFC 4180, leniently, as bills are written:
// - a field in double quotes may hold commas and line breaks, and "" stands for one quote;
// - a quote inside an unquoted field is an ordinary character;
// - text after a closing quote belongs to the same field; a quote never closed runs to the end;
// - lines end with CRLF, LF or CR; a final line break adds no record; an empty line is a record
//   with one empty field;
// - fields are not trimmed (padding and tabs are the bill shape's business).
Table ReadCsv(QStringView text);
