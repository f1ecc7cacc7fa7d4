#pragma once

#include "base/money_sum.h"
#include "store/ledger_files.h"

#include <array>
#include <map>
#include <optional>
#include <vector>

class RecordImage;
struct OpenFile;

// How many of a ledger's first records a summary keeps: more than the ledger page's list shows
// at once, so that the page's first picture needs no read of the file.
inline constexpr qint64 kFirstRecordsKept = 64;
// The notes of the first records kept are at most this long together; a page over longer ones
// waits for the records.
inline constexpr qsizetype kFirstNotesKept = 200'000;

// What the first pictures of a ledger need, summed over all its records: the all-time sum,
// the sums per family member (in the order of Persons()) and per month of each year, and the
// largest amount. Every sum is the one a pass over the records gives. With them the ledger's
// first records, as the ledger page shows them on entry.
struct LedgerSummary {
    MoneySum allTime;
    std::array<MoneySum, 3> persons;
    std::map<int, std::array<MoneySum, 12>> months; // by year, January first
    double maximum = 0.0;                           // 0 over no records
    qint64 count = 0;
    // The first min(count, kFirstRecordsKept) records in record order; none kept when their
    // notes are longer together than kFirstNotesKept.
    std::optional<std::vector<LedgerRecord>> first;

    // The sum of a year's months; 0 for a year without records.
    MoneySum Year(int year) const;
    MoneySum Month(int year, int month) const;
};

// The summary of a ledger's records as the image holds them; none when the image does not hold
// the person texts (then the file would be read for each).
std::optional<LedgerSummary> SummaryOfImage(const RecordImage& image, OpenFile& file, LedgerKind kind);
