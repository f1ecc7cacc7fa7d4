/*
 * Shows the import preview as table cells and writes the user's ticks and categories back into it.
 * The model holds a reference and no copy, so the preview must stay alive while the table is in
 * use, and its owner reads the choices straight from it. The flags decide which cells can change,
 * and setData relies on them. The delegate gets its choices through kCategoriesRole and hands the
 * picked text to setData, which checks it again.
 */
#include "import_window/import_model.h"

#include <QComboBox>

ImportPreviewModel::ImportPreviewModel(ImportPreview& preview, QObject* parent)
    : QAbstractTableModel(parent), preview_(preview)
{
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const
{
    // Qt asks for the children of cells too; a table must answer 0 for a valid parent.
    return parent.isValid() ? 0 : int(preview_.rows.size());
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList titles{QStringLiteral("导入"), QStringLiteral("日期"), QStringLiteral("时间"),
                                    QStringLiteral("收支"), QStringLiteral("金额"), QStringLiteral("分类"),
                                    QStringLiteral("备注"), QStringLiteral("结果")};
    if (role != Qt::DisplayRole)
        return {};
    // Row headers count from 1: section 0 shows 1.
    return orientation == Qt::Horizontal ? QVariant(titles.value(section)) : QVariant(section + 1);
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= preview_.rows.size())
        return {};
    const PreviewRow& row = preview_.rows[size_t(index.row())];
    const BillRow& r = row.row;
    // A row that cannot be ticked falls through to the empty value below, so no check box is
    // drawn.
    if (role == Qt::CheckStateRole && index.column() == Tick && row.Tickable())
        return row.ticked ? Qt::Checked : Qt::Unchecked;
    // Why a row is marked as imported before: when and where it went in.
    if (role == Qt::ToolTipRole && (index.column() == Tick || index.column() == Outcome) &&
        row.fate == Fate::AlreadyImported)
        return row.alreadyImportedWhy;
    if (role == kCategoriesRole && row.kind)
        return preview_.CategoriesOf(*row.kind);
    if (role == Qt::TextAlignmentRole && index.column() == Amount)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case Date:
        // An unreadable row leaves date, time, direction and amount blank, while its note and
        // outcome are still shown.
        return r.readable ? r.date.toString(Qt::ISODate) : QString();
    case Time:
        return r.readable ? r.time.toString(Qt::ISODate) : QString();
    case Direction:
        return r.readable ? DirectionName(r.direction) : QString();
    case Amount:
        return r.readable ? row.AmountText() : QString();
    case Category:
        return row.category;
    case Note:
        return row.note;
    case Outcome:
        // The tick can go against the fate, and the text then follows the tick; in the other cases
        // the fate's own text stands.
        if (row.fate == Fate::Import && !row.ticked)
            return QStringLiteral("不导入");
        if (row.fate == Fate::AlreadyImported && row.ticked)
            return QStringLiteral("已导入过，仍导入");
        return row.FateText();
    default:
        return {};
    }
}

Qt::ItemFlags ImportPreviewModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || size_t(index.row()) >= preview_.rows.size())
        return flags;
    const PreviewRow& row = preview_.rows[size_t(index.row())];
    if (row.Tickable() && index.column() == Tick)
        flags |= Qt::ItemIsUserCheckable;
    if (row.Tickable() && index.column() == Category)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool ImportPreviewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // An invalid or out-of-range index never gets these flags, so this check also keeps the row
    // access below within bounds.
    if (!(flags(index) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)))
        return false;
    PreviewRow& row = preview_.rows[size_t(index.row())];
    if (index.column() == Tick && role == Qt::CheckStateRole) {
        row.ticked = value.value<Qt::CheckState>() == Qt::Checked;
        // The signal spans the row from tick to outcome, because the outcome text depends on the
        // tick.
        emit dataChanged(index, this->index(index.row(), Outcome));
    } else if (index.column() == Category && role == Qt::EditRole) {
        const QString category = value.toString();
        // A text outside the list of the row's ledger is refused before anything is stored or
        // signalled.
        if (!preview_.CategoriesOf(*row.kind).contains(category))
            return false;
        preview_.SetCategory(size_t(index.row()), category);
        // Rows of the same counterpart may have followed the choice.
        emit dataChanged(this->index(0, Category), this->index(rowCount() - 1, Category));
    } else {
        return false;
    }
    emit choicesChanged();
    return true;
}

QWidget* CategoryDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("分类组合框"));
    combo->addItems(index.data(ImportPreviewModel::kCategoriesRole).toStringList());
    return combo;
}

void CategoryDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The cast relies on createEditor making a QComboBox; change both together.
    auto* combo = static_cast<QComboBox*>(editor);
    // A category that is not in the list gives index -1, which leaves the combo without a
    // selection.
    combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
}

void CategoryDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}
