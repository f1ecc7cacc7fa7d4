#pragma once

#include "find/find_columns.h"

#include <QString>

#include <vector>

// The rows as an Excel workbook at the path: one sheet per ledger (收入, 支出) with the rows of
// that ledger in the order given, a frozen header row (日期, 金额, 家庭成员, 类别, 备注), dates
// as real dates, amounts as numbers shown with two decimals, and column widths that fit.
// A ledger with more rows than a sheet holds continues on further sheets (收入2, ...).
// Returns the empty text on success, else what went wrong.
QString WriteXlsx(const FindData& data, const std::vector<RowRef>& rows, const QString& path);
