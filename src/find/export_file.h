#pragma once

#include "base/outcome.h"
#include "find/find_filter.h"

#include <QString>

#include <vector>

enum class ExportFormat { Csv, Xlsx, Unknown };
ExportFormat FormatOfPath(const QString& path); // by the suffix .csv or .xlsx, in either case

struct ExportMade {
    qint64 cutCells = 0; // xlsx cells whose text was longer than a cell holds, cut to fit
};

// Writes the rows to the path as CSV or xlsx through an ExportTarget: a failure (said for the
// user) leaves an earlier file whole, a link is replaced rather than written through, and the
// program's own data files and backups are refused.
Outcome<ExportMade> ExportRows(const FindData& data, const std::vector<RowRef>& rows, const QString& path);

// What a successful export tells the user: 已导出 N 条记录到 PATH, and how many cells were cut.
QString ExportedText(const ExportMade& made, qsizetype rows, const QString& path);
