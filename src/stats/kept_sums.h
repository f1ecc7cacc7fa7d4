#pragma once

#include "stats/ledger_figures.h"
#include "store/record_table.h"

#include <optional>
#include <unordered_map>

// Figures kept with the records they were computed from, so that showing them again costs a
// check, not a pass over every record. Records taken after any change, made by this program or
// another, are other records: their figures are computed afresh.

// A ledger's sums per family member.
class KeptPersonSums final {
public:
    // What PersonSums(store, kind) gives now.
    PersonFigures Sums(RecordStore& store, LedgerKind kind);

private:
    RecordTable ledger_; // the records the sums are of; empty before the first computation
    PersonFigures sums_;
    bool computed_ = false;
};

// The year chart's figures of a year.
class KeptYearFigures final {
public:
    // What YearByMonth(store, yearText) gives now.
    YearFigures Figures(RecordStore& store, const QString& yearText);

private:
    // The records the figures are of; none for a ledger that did not open.
    std::optional<RecordTable> income_;
    std::optional<RecordTable> expense_;
    QString year_;
    YearFigures figures_;
    bool computed_ = false;
};

// A ledger's all-time sum of an amount field, kept per run of its records (RecordTable runs):
// records taken after a change share every run the change did not touch with the records summed
// before, so only the runs it touched are summed again. The sum is the one a pass over every
// record gives: runs of exact sums add up exactly, and a ledger with an amount that is not
// exact is summed in one pass.
class KeptLedgerSum final {
public:
    MoneySum Sum(const RecordTable& ledger, const QString& amountField);

private:
    RecordTable summed_; // the records the runs' sums are of; their runs stay as they were
    std::unordered_map<const double*, MoneySum> runSums_; // by where a run keeps its amounts
};
