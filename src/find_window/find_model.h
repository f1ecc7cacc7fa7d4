#pragma once

#include "find/find_columns.h"
#include "find/find_sort.h"

class PreparedRanks;

#include <QAbstractTableModel>

#include <QString>

#include <memory>
#include <vector>

// A record of a result, known by its ledger and its values, so that it can be found again in
// the next result, where its place may have changed.
struct FoundRecord {
    LedgerKind kind = LedgerKind::Income;
    double amount = 0.0;
    qint32 date = 0;
    QString person;
    QString category;
    QString note;
    qint32 index = 0; // where it stood in its ledger

    bool SameValues(const FoundRecord& other) const;
};

// The find window's result: row references into the ledgers, formatted only when a row is
// drawn. Sorting reorders the references; the sort is kept for the next result.
class FindModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FindModel(QObject* parent = nullptr);

    void SetResult(std::shared_ptr<const FindData> data, std::vector<RowRef> rows);
    // Ranks made beforehand, taken for a sort of their column over the ledgers they were made for.
    void UsePreparedRanks(const PreparedRanks* prepared) { prepared_ = prepared; }
    const FindData* Data() const { return data_.get(); }
    const std::vector<RowRef>& Rows() const { return rows_; }
    // Whether rows that tie in the sorted column stand in record order, as a new result puts them.
    bool TiesInRecordOrder() const { return tiesInRecordOrder_; }
    RowRef RowAt(int row) const { return rows_[size_t(row)]; }
    FoundRecord RecordAt(int row) const;
    // The row showing a record with the same ledger and values, the one nearest to where it
    // stood when there are several; -1 when there is none.
    int RowOf(const FoundRecord& record) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    // The ranks of the sorted column, made once for the ledgers shown and kept while they last.
    const SortRanks& RanksFor(FindColumn column);

    std::shared_ptr<const FindData> data_;
    const PreparedRanks* prepared_ = nullptr;
    std::shared_ptr<const SortRanks> ranks_;
    std::vector<RowRef> rows_;
    int sortColumn_ = -1; // record order
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool tiesInRecordOrder_ = true;
};
