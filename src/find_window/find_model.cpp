#include "find_window/find_model.h"

#include "find/find_sort.h"
#include "find/prepared_ranks.h"

#include <cmath>
#include <cstdlib>
#include <limits>

bool FoundRecord::SameValues(const FoundRecord& other) const
{
    const bool sameAmount = amount == other.amount || (std::isnan(amount) && std::isnan(other.amount));
    return kind == other.kind && sameAmount && date == other.date && person == other.person &&
           category == other.category && note == other.note;
}

FindModel::FindModel(QObject* parent) : QAbstractTableModel(parent) {}

void FindModel::SetResult(std::shared_ptr<const FindData> data, std::vector<RowRef> rows)
{
    beginResetModel();
    data_ = std::move(data);
    rows_ = std::move(rows);
    if (ranks_ && (!data_ || ranks_->ledgers != data_->ledgers))
        ranks_.reset();            // made for ledgers no longer shown: let them go
    if (data_ && sortColumn_ >= 0) // the rows come in record order
        PutInRankOrder(RanksFor(FindColumn(sortColumn_)), rows_, sortOrder_);
    tiesInRecordOrder_ = true;
    endResetModel();
}

const SortRanks& FindModel::RanksFor(FindColumn column)
{
    if (!ranks_ || !ranks_->FitFor(*data_, column)) {
        ranks_.reset(); // let the old ranks go before the new ones are made
        ranks_ = prepared_ ? prepared_->RanksFor(*data_, column) : nullptr;
        if (!ranks_)
            ranks_ = RanksOf(*data_, column);
    }
    return *ranks_;
}

int FindModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int FindModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kFindColumnCount; }

QVariant FindModel::data(const QModelIndex& index, int role) const
{
    if (!data_ || !index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const auto column = FindColumn(index.column());
    if (role == Qt::TextAlignmentRole)
        return column == FindColumn::Amount ? int(Qt::AlignRight | Qt::AlignVCenter)
                                            : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    return CellText(*data_, rows_[size_t(index.row())], column);
}

QVariant FindModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kFindColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return FindColumnTitles()[section];
}

void FindModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= kFindColumnCount)
        return;
    // Rows that tie keep the order they had: by the column sorted before, or in record order
    // when it is the same column (or none), which the ranked order gives without a sort.
    const bool fromRecordOrder = sortColumn_ < 0 || sortColumn_ == column;
    sortColumn_ = column;
    sortOrder_ = order;
    tiesInRecordOrder_ = fromRecordOrder; // the ranked order puts ties in record order
    if (!data_)
        return;
    // A reset, not a layout change: the views then keep no per-row state across millions of rows.
    beginResetModel();
    if (fromRecordOrder)
        PutInRankOrder(RanksFor(FindColumn(column)), rows_, order);
    else
        SortRows(RanksFor(FindColumn(column)), rows_, order);
    endResetModel();
}

FoundRecord FindModel::RecordAt(int row) const
{
    const RowRef ref = rows_.at(size_t(row));
    const LedgerColumns& ledger = data_->Ledger(ref.Kind());
    const qint32 i = ref.Index();
    return {ref.Kind(), ledger.Amount(i), ledger.PackedDate(i), ledger.Person(i), ledger.Category(i), ledger.Note(i),
            i};
}

int FindModel::RowOf(const FoundRecord& record) const
{
    if (!data_)
        return -1;
    int best = -1;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].Kind() != record.kind)
            continue;
        const qint64 distance = std::abs(qint64(rows_[row].Index()) - record.index);
        if (distance >= bestDistance)
            continue;
        // The amount and date first: the texts (the note read from the file) only for a likely row.
        const LedgerColumns& ledger = data_->Ledger(record.kind);
        const double amount = ledger.Amount(rows_[row].Index());
        if ((amount != record.amount && !(std::isnan(amount) && std::isnan(record.amount))) ||
            ledger.PackedDate(rows_[row].Index()) != record.date)
            continue;
        if (RecordAt(int(row)).SameValues(record)) {
            best = int(row);
            bestDistance = distance;
        }
    }
    return best;
}
