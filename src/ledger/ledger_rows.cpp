/*
 * Adapts a ledger's record table to the detail list, turning a cell into text only when it is
 * asked for.
 */
#include "ledger/ledger_rows.h"

#include <algorithm>
#include <limits>

#include "base/text_functions.h"
#include "store/field_value.h"

LedgerRows::LedgerRows(RecordTable table, LedgerKind kind) : table_(std::move(table))
{
    const LedgerFileNames& n = FilesOf(kind);
    // Looked up once in display order, so Cell needs no name search. It must use table_, since the
    // parameter has been moved from.
    columns_ = {table_.ColumnOf(n.amountField), table_.ColumnOf(n.dateField), table_.ColumnOf(n.personField),
                table_.ColumnOf(n.categoryOfRecordField), table_.ColumnOf(n.noteField)};
}

int LedgerRows::Count() const { return int(std::min<qint64>(table_.Count(), std::numeric_limits<int>::max())); }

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
