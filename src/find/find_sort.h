#pragma once

#include "find/find_columns.h"

#include <QtGlobal>

#include <vector>

// Sorts the rows by one column, stably: rows that tie keep their order. Dates and amounts
// sort by value (a record without one first), persons and categories in the collation of
// Chinese, notes by their characters. Fast at millions of rows: keys are sorted by radix.
void SortRows(const FindData& data, std::vector<RowRef>& rows, FindColumn column, Qt::SortOrder order);
