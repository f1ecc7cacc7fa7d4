#pragma once

#include "stats/ledger_figures.h"

#include <optional>

// The figures of ledger_figures.h from the ledgers' summaries (RecordStore::CurrentSummary),
// while every ledger they need has one that holds for its file; none otherwise, and then the
// figures come from reading the records. The store's open file stays as it is.

std::optional<Totals> SummaryTotals(RecordStore& store, const Period& period);
std::optional<PersonFigures> SummaryPersonSums(RecordStore& store, LedgerKind kind);
std::optional<YearFigures> SummaryYearFigures(RecordStore& store, const QString& yearText);
