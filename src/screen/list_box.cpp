#include "screen/list_box.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>

#include "base/text_functions.h"

namespace {

// A row shows at most this many characters of a cell, more than its widest column holds.
constexpr qsizetype kShownCellLength = 256;
// Cells of this many characters or more carry a tooltip with the whole text...
constexpr qsizetype kTooltipCellLength = 12;
// ...up to this many characters.
constexpr qsizetype kTooltipLength = 2000;

} // namespace

void ListBoxModel::SetTitles(const QStringList& titles)
{
    beginResetModel();
    titles_ = titles;
    endResetModel();
}

void ListBoxModel::Replace(std::shared_ptr<const ListRows> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

QString ListBoxModel::Cell(int row, int column) const
{
    if (!rows_ || row < 0 || row >= rows_->Count() || column < 0 || column >= titles_.size())
        return {};
    return rows_->Cell(row, column);
}

int ListBoxModel::rowCount(const QModelIndex& parent) const { return parent.isValid() || !rows_ ? 0 : rows_->Count(); }

int ListBoxModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(titles_.size()); }

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const QString text = Cell(index.row(), index.column());
    // A row shows one line: laying out a whole pasted note in a cell would cost its length.
    const QString line = FirstLine(text, kShownCellLength);
    if (role == Qt::DisplayRole)
        return line;
    // A long or cut cell shows whole in its tooltip, as plain text whatever characters it holds.
    if (text.size() < kTooltipCellLength && line == text)
        return {};
    const QString whole = text.size() > kTooltipLength ? text.left(kTooltipLength) + u'…' : text;
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(whole.toHtmlEscaped());
}

QVariant ListBoxModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return titles_.value(section);
}

ListBox::ListBox(QWidget* parent) : QTableView(parent)
{
    setModel(&model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setShowGrid(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!quiet_)
            emit rowSelected(SelectedRow());
    });
}

void ListBox::SetColumns(const QStringList& titles, const QList<int>& widths)
{
    model_.SetTitles(titles);
    for (int i = 0; i < widths.size(); ++i)
        setColumnWidth(i, widths[i]);
}

void ListBox::Refill(std::shared_ptr<const ListRows> rows)
{
    quiet_ = true;
    clearSelection();
    model_.Replace(std::move(rows));
    quiet_ = false;
}

void ListBox::ShowRow(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    const QModelIndex index = model_.index(row, 0);
    quiet_ = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    quiet_ = false;
    scrollTo(index);
}

int ListBox::SelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}
