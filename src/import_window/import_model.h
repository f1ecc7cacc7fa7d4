#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "bills/bill_import.h"

// The preview's rows as a table: a tick, date, time, 收入/支出, amount, category (editable from
// the row's ledger list), note and fate; a row imported before tells when and where in its tooltip. Cells are produced
// when drawn, so a bill of a hundred thousand rows costs no widget per row.
class ImportPreviewModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Tick, Date, Time, Direction, Amount, Category, Note, Outcome, ColumnCount };
    static constexpr int kCategoriesRole = Qt::UserRole + 1; // the row's ledger categories

    explicit ImportPreviewModel(ImportPreview& preview, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A tick or a category changed: the totals above the table are to be shown again.
    void choicesChanged();

private:
    ImportPreview& preview_;
};

// The category cell's editor: a combo of the current category list of the row's ledger.
class CategoryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
