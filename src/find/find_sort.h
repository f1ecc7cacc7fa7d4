#pragma once

#include "find/find_columns.h"

#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

// Every record of both ledgers ranked by one column, once for a pair of ledgers: records that
// tie share a rank. Dates and amounts rank by value (a record without one first), persons and
// categories in the collation of Chinese, notes by their characters.
struct SortRanks {
    FindColumn column = FindColumn::Date;
    std::array<std::shared_ptr<const LedgerColumns>, 2> ledgers; // the ledgers ranked
    std::array<std::vector<quint32>, 2> ranks;                   // by ledger, by record index
    std::vector<RowRef> order;        // every record by rank, ties in record order (income first)
    std::vector<quint32> groupStarts; // where each rank begins in `order`, and its end last

    bool FitFor(const FindData& data, FindColumn wanted) const; // made for these ledgers and column
};
std::shared_ptr<const SortRanks> RanksOf(const FindData& data, FindColumn column);

// Sorts the rows by their ranks, stably: rows that tie keep their order. Fast at millions of
// rows: a radix sort of 32-bit numbers.
void SortRows(const SortRanks& ranks, std::vector<RowRef>& rows, Qt::SortOrder order);
// The same for rows of distinct records, ties put in record order whatever order the rows had:
// one pass over the ranked order, no sort.
void PutInRankOrder(const SortRanks& ranks, std::vector<RowRef>& rows, Qt::SortOrder order);
// The same as SortRows, ranking first.
void SortRows(const FindData& data, std::vector<RowRef>& rows, FindColumn column, Qt::SortOrder order);
