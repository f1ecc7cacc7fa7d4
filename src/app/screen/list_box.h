#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include <vector>

// Rows of text cells for ListBox; no widget item per cell, so long lists stay cheap.
class ListBoxModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetTitles(const QStringList& titles);
    void Replace(std::vector<QStringList> rows);
    QString Cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList titles_;
    std::vector<QStringList> rows_;
};

// The multi-column list box: a report view with column titles and whole-row selection.
// rowSelected fires only when the user changes the selection, never on Refill.
class ListBox final : public QTableView {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    void SetColumns(const QStringList& titles, const QList<int>& widths);
    // Removes every row and puts the given ones in their place, in order; no row is selected.
    void Refill(std::vector<QStringList> rows);
    int RowCount() const { return model_.rowCount(); }
    QString CellText(int row, int column = 0) const { return model_.Cell(row, column); }
    // The selected row from 0, or -1 when none.
    int SelectedRow() const;

signals:
    void rowSelected(int row);

private:
    ListBoxModel model_;
    bool refilling_ = false;
};
