#pragma once

#include "stats/ledger_figures.h"
#include "store/record_table.h"

#include <optional>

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
