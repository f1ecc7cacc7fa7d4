#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

// What a list box shows: rows of text cells, produced when they are drawn, so that a list of a
// million rows costs no more than the rows on screen.
class ListRows {
public:
    virtual ~ListRows() = default;
    virtual int Count() const = 0;
    virtual QString Cell(int row, int column) const = 0;
};

// Rows whose texts are all at hand.
class TextRows final : public ListRows {
public:
    explicit TextRows(std::vector<QStringList> rows) : rows_(std::move(rows)) {}
    int Count() const override { return int(rows_.size()); }
    QString Cell(int row, int column) const override { return rows_[size_t(row)].value(column); }

private:
    std::vector<QStringList> rows_;
};

class ListBoxModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetTitles(const QStringList& titles);
    void Replace(std::shared_ptr<const ListRows> rows);
    QString Cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList titles_;
    std::shared_ptr<const ListRows> rows_;
};

// The multi-column list box: a report view with column titles and whole-row selection.
// rowSelected fires only when the user changes the selection, never on Refill.
class ListBox final : public QTableView {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    void SetColumns(const QStringList& titles, const QList<int>& widths);
    // Removes every row and puts the given ones in their place, in order; no row is selected.
    void Refill(std::shared_ptr<const ListRows> rows);
    void Refill(std::vector<QStringList> rows) { Refill(std::make_shared<TextRows>(std::move(rows))); }
    int RowCount() const { return model_.rowCount(); }
    QString CellText(int row, int column = 0) const { return model_.Cell(row, column); }
    // The selected row from 0, or -1 when none.
    int SelectedRow() const;
    // Scrolls the row into view and highlights it as the selected row, as the program's own
    // doing: rowSelected does not fire. Out of range, nothing happens.
    void ShowRow(int row);

signals:
    void rowSelected(int row);

private:
    ListBoxModel model_;
    bool quiet_ = false; // the program, not the user, is changing the selection
};
