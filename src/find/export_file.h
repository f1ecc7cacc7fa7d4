#pragma once

#include "find/find_filter.h"

#include <QString>

#include <vector>

enum class ExportFormat { Csv, Xlsx, Unknown };
ExportFormat FormatOfPath(const QString& path); // by the suffix .csv or .xlsx, in either case

// Writes the rows to the path as CSV or xlsx: first into a temporary file beside it, made
// durable, then renamed into place, so that a failure leaves an earlier file whole. Returns
// the empty text on success, else a message for the user.
QString ExportRows(const FindData& data, const std::vector<RowRef>& rows, const QString& path);
