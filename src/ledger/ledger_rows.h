#pragma once

#include "screen/list_box.h"
#include "store/ledger_files.h"
#include "store/record_store.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

struct LedgerSummary;

// The detail list's rows: one per ledger record, in record order, formatted when drawn.
class LedgerRows final : public ListRows {
public:
    LedgerRows(RecordTable table, LedgerKind kind);
    int Count() const override;
    QString Cell(int row, int column) const override;

private:
    RecordTable table_;
    std::array<int, 5> columns_{}; // amount, date, person, category, note
};

// The same rows while the ledger is still being read: the first ones from the ledger's summary,
// every other one from the records read whole, which the first cell drawn beyond the summary's
// records waits for (through whole, called once).
class FirstLedgerRows final : public ListRows {
public:
    FirstLedgerRows(std::shared_ptr<const LedgerSummary> summary, std::function<RecordTable()> whole, LedgerKind kind);
    int Count() const override;
    QString Cell(int row, int column) const override;

private:
    std::shared_ptr<const LedgerSummary> summary_;
    std::function<RecordTable()> readWhole_;
    LedgerKind kind_;
    mutable std::unique_ptr<LedgerRows> whole_;
};
