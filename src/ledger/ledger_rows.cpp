/*
 * Supplies the text of a ledger list's cells when they are asked for, with amount, date, person,
 * category and note in columns 0 to 4. One row source formats a record table. The other answers
 * from a summary's first records and its count, and builds the table-backed source at the first
 * cell beyond those records.
 */
#include "ledger/ledger_rows.h"

#include <algorithm>
#include <limits>

#include "base/text_functions.h"
#include "store/field_value.h"
#include "store/ledger_summary.h"

namespace {

// Caps the count at 2147483647 instead of letting the narrowing to int wrap around.
int RowCount(qint64 records) { return int(std::min<qint64>(records, std::numeric_limits<int>::max())); }

} // namespace

LedgerRows::LedgerRows(RecordTable table, LedgerKind kind) : table_(std::move(table))
{
    // Looked up once here, so that drawing a cell needs only an index.
    const LedgerFileNames& n = FilesOf(kind);
    columns_ = {table_.ColumnOf(n.amountField), table_.ColumnOf(n.dateField), table_.ColumnOf(n.personField),
                table_.ColumnOf(n.categoryOfRecordField), table_.ColumnOf(n.noteField)};
}

int LedgerRows::Count() const { return RowCount(table_.Count()); }

QString LedgerRows::Cell(int row, int column) const
{
    const FieldValue value = table_.Value(row, columns_[size_t(column)]);
    switch (column) {
    case 0:
        return NumberToText(AsNumber(value));
    case 1:
        return DateText(AsDate(value));
    default:
        return AsText(value);
    }
}

FirstLedgerRows::FirstLedgerRows(std::shared_ptr<const LedgerSummary> summary, std::function<RecordTable()> whole,
                                 LedgerKind kind)
    : summary_(std::move(summary)), readWhole_(std::move(whole)), kind_(kind)
{
}

int FirstLedgerRows::Count() const { return RowCount(summary_->count); }

QString FirstLedgerRows::Cell(int row, int column) const
{
    // With 20 records in the summary, rows 0 to 19 are answered here and row 20 starts the whole
    // read.
    if (size_t(row) < summary_->first->size()) {
        const LedgerRecord& record = (*summary_->first)[size_t(row)];
        switch (column) {
        case 0:
            return NumberToText(record.amount);
        case 1:
            return DateText(record.date);
        case 2:
            return record.person;
        case 3:
            return record.category;
        default:
            return record.note;
        }
    }
    // Kept in a mutable member because Cell is const.
    if (!whole_)
        whole_ = std::make_unique<LedgerRows>(readWhole_(), kind_);
    // The file read whole may hold fewer records once another program changed it; the page
    // follows that change at its notice.
    return row < whole_->Count() ? whole_->Cell(row, column) : QString();
}
