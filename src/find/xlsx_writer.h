#pragma once

#include "base/outcome.h"
#include "find/find_columns.h"

#include <vector>

class ExportTarget;

// Cells of text longer than this are cut to it: the most a workbook cell holds.
inline constexpr qsizetype kMaxCellText = 32767;

// How the rows are laid out: the rows of a sheet below its header, and the rows given to each
// thread at a time.
struct XlsxShape {
    size_t rowsPerSheet = 1048575;
    size_t rowsPerBlock = 8192;
};

// The rows as an Excel workbook: one sheet per ledger (收入, 支出) with the rows of that ledger
// in the order given, a frozen header row (日期, 金额, 家庭成员, 类别, 备注), dates as real dates,
// amounts as numbers shown with two decimals, and column widths that fit. A ledger with more
// rows than a sheet holds continues on further sheets (收入2, ...). Characters XML does not
// allow are written as the sheet's own escapes, and dates before 1900-03-01 (which spreadsheet
// programs count wrongly) as text. Gives how many texts were cut to kMaxCellText.
Outcome<qint64> WriteXlsx(const FindData& data, const std::vector<RowRef>& rows, ExportTarget& target,
                          const XlsxShape& shape = {});
