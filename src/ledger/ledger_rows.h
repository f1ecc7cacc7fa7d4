#pragma once

#include "screen/list_box.h"
#include "store/ledger_files.h"
#include "store/record_store.h"

#include <QString>

#include <array>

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
