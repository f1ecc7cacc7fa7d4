#pragma once

#include "base/money_sum.h"
#include "store/ledger_files.h"

#include <array>
#include <map>

class RecordImage;
struct OpenFile;

// What the first pictures of a ledger need, summed over all its records: the all-time sum,
// the sums per family member (in the order of Persons()) and per month of each year, and the
// largest amount. Every sum is the one a pass over the records gives.
struct LedgerSummary {
    MoneySum allTime;
    std::array<MoneySum, 3> persons;
    std::map<int, std::array<MoneySum, 12>> months; // by year, January first
    double maximum = 0.0;                           // 0 over no records
    qint64 count = 0;

    // The sum of a year's months; 0 for a year without records.
    MoneySum Year(int year) const;
    MoneySum Month(int year, int month) const;
};

// The summary of a ledger's records as the image holds them; none when the image does not hold
// the person texts (then the file would be read for each).
std::optional<LedgerSummary> SummaryOfImage(const RecordImage& image, OpenFile& file, LedgerKind kind);
