#pragma once

#include "base/outcome.h"
#include "find/find_columns.h"

#include <QByteArray>
#include <QStringView>

#include <vector>

class ExportTarget;

// One CSV field, RFC 4180: quoted when it holds a comma, a quote or a line break, quotes
// doubled. A text cell that a spreadsheet would take for a formula (starting with =, +, -, @,
// tab or CR) gets a leading ' so that none runs it.
void AppendCsvField(QByteArray& out, QStringView value, bool isText);

// The rows as CSV: UTF-8 with a byte-order mark, CRLF line ends, a header row, the columns of
// the table, dates as 2026-12-20 and amounts as plain decimals.
Outcome<> WriteCsv(const FindData& data, const std::vector<RowRef>& rows, ExportTarget& target);
