/*
 * Shows one month's budgets in a table and edits them through the controls below it. Refresh is
 * the centre: it reads the figures for month_ into figures_, rebuilds the category box if needed,
 * then fills the table and the editor from that copy. The editing slots write to the store, report
 * a failure and call Refresh, so the window shows what the files hold and not what was typed.
 * Choosing a table row moves the category box, which in turn loads the amount and the rollover
 * box.
 */
#include "budget_window/budget_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "budget/budget_file.h"
#include "screen/dialogs.h"
#include "store/record_store.h"

namespace {

const QStringList kColumns{QStringLiteral("类别"), QStringLiteral("预算"), QStringLiteral("已用"),
                           QStringLiteral("剩余"), QStringLiteral("占比")};
// This column holds a bar as a cell widget; the columns before it hold text items.
constexpr int kShareColumn = 4;

QString Figure(const std::optional<MoneySum>& sum) { return sum ? sum->Text() : QStringLiteral("—"); }

const char* LevelName(BudgetLevel level)
{
    switch (level) {
    case BudgetLevel::Green:
        return "green";
    case BudgetLevel::Amber:
        return "amber";
    case BudgetLevel::Red:
        return "red";
    }
    return "";
}

// Shows the row's share on its bar (made once per row and kept).
void ShowShare(QProgressBar* bar, const BudgetRow& row)
{
    // Bars are reused for other rows, so value, text and level are all reset here and nothing of
    // an earlier row stays.
    if (!row.budget) {
        bar->setValue(0);
        bar->setFormat(QStringLiteral("—"));
        bar->setProperty("level", QString());
        return;
    }
    // A budget not above zero has no percent; its bar is drawn full with a dash as its text.
    const qint64 percent = row.percent.value_or(100);
    // QProgressBar ignores a value outside its range and would keep the former one. So 114 % fills
    // the bar to 100 while the text still says 114%, and a negative share shows as empty.
    bar->setValue(int(std::clamp<qint64>(percent, 0, 100)));
    bar->setFormat(row.percent ? QStringLiteral("%1%").arg(*row.percent) : QStringLiteral("—"));
    bar->setProperty("level", QString::fromLatin1(LevelName(row.level)));
    // The style paints the bar in the highlight colour; a style sheet per bar would cost a
    // restyling of each.
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, LevelColor(row.level));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    bar->setPalette(palette);
}

QProgressBar* NewBar(int index)
{
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("占比条%1").arg(index + 1));
    bar->setRange(0, 100);
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    return bar;
}

} // namespace

QColor LevelColor(BudgetLevel level)
{
    switch (level) {
    case BudgetLevel::Green:
        return QColor(0x3c, 0xa0, 0x46);
    case BudgetLevel::Amber:
        return QColor(0xe8, 0xa3, 0x17);
    case BudgetLevel::Red:
        return QColor(0xd2, 0x32, 0x2d);
    }
    // Reached only by a value that is none of the enumerators; the colour is then invalid.
    return {};
}

// The store and the dialogs are held by reference and must outlive the window.
BudgetWindow::BudgetWindow(RecordStore& store, Dialogs& dialogs, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), dialogs_(dialogs), clock_(std::move(clock))
{
    setObjectName(QStringLiteral("预算窗口"));
    setWindowTitle(QStringLiteral("预算"));
    BuildControls();
    resize(560, 420);
    // Needs the controls from BuildControls, since it sets the month picker and fills the table
    // and the editor.
    ShowMonth(BudgetMonth::Of(clock_().date()));
    connect(&store_.Notices(), &ChangeNotices::filesChanged, this, [this] {
        // A hidden window does not read the files on a change; it keeps its old figures until
        // Refresh or ShowMonth is called.
        if (isVisible())
            Refresh();
    });
    amountBox_->setFocus(); // the total's amount can be typed at once
}

void BudgetWindow::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* monthCaption = new QLabel(QStringLiteral("月份"));
    top->addWidget(monthCaption);
    monthBox_ = new QDateEdit;
    monthCaption->setBuddy(monthBox_);
    monthBox_->setObjectName(QStringLiteral("月份框"));
    monthBox_->setDisplayFormat(QStringLiteral("yyyy年M月"));
    monthBox_->setCalendarPopup(true);
    top->addWidget(monthBox_);
    top->addStretch();
    auto* copyLast = new QPushButton(QStringLiteral("沿用上月预算"));
    copyLast->setObjectName(QStringLiteral("沿用上月按钮"));
    top->addWidget(copyLast);
    layout->addLayout(top);

    table_ = new QTableWidget(0, int(kColumns.size()));
    table_->setObjectName(QStringLiteral("预算表"));
    table_->setAccessibleName(QStringLiteral("本月预算"));
    // Read-only: Tab goes on to the next control, the arrows walk the cells.
    table_->setTabKeyNavigation(false);
    table_->setHorizontalHeaderLabels(kColumns);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setSectionResizeMode(kShareColumn, QHeaderView::Stretch);
    layout->addWidget(table_);

    auto* editor = new QHBoxLayout;
    categoryBox_ = new QComboBox;
    categoryBox_->setObjectName(QStringLiteral("类别框"));
    // A combo box is read by its label, its name being its value: the caption is its buddy.
    auto* categoryCaption = new QLabel(QStringLiteral("类别"));
    categoryCaption->setBuddy(categoryBox_);
    editor->addWidget(categoryCaption);
    editor->addWidget(categoryBox_);
    amountBox_ = new QLineEdit;
    amountBox_->setObjectName(QStringLiteral("金额框"));
    amountBox_->setPlaceholderText(QStringLiteral("金额（元）"));
    // The placeholder goes once the box holds a figure; the name stays.
    amountBox_->setAccessibleName(QStringLiteral("金额（元）"));
    editor->addWidget(amountBox_);
    auto* set = new QPushButton(QStringLiteral("设置"));
    set->setObjectName(QStringLiteral("设置按钮"));
    editor->addWidget(set);
    auto* unset = new QPushButton(QStringLiteral("取消预算"));
    unset->setObjectName(QStringLiteral("取消预算按钮"));
    editor->addWidget(unset);
    rolloverBox_ = new QCheckBox(QStringLiteral("结转"));
    rolloverBox_->setObjectName(QStringLiteral("结转框"));
    editor->addWidget(rolloverBox_);
    layout->addLayout(editor);

    // The picker holds a full date, so choosing another day of the month shown must not read the
    // files again.
    connect(monthBox_, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (BudgetMonth::Of(date) != month_)
            ShowMonth(BudgetMonth::Of(date));
    });
    connect(copyLast, &QPushButton::clicked, this, &BudgetWindow::CopyLast);
    connect(set, &QPushButton::clicked, this, &BudgetWindow::SetChosen);
    connect(amountBox_, &QLineEdit::returnPressed, this, &BudgetWindow::SetChosen);
    connect(unset, &QPushButton::clicked, this, &BudgetWindow::UnsetChosen);
    // Uses clicked, which setChecked does not emit. With toggled, FollowChosenCategory would write
    // the rollover back to the store whenever it showed another category.
    connect(rolloverBox_, &QCheckBox::clicked, this, &BudgetWindow::ToggleRollover);
    connect(categoryBox_, &QComboBox::currentIndexChanged, this, &BudgetWindow::FollowChosenCategory);
    connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) {
        // The row is -1 when the table has no current cell. A category that the box does not list
        // gives -1 from findData, which becomes entry 0, all expenses.
        if (row >= 0 && row < figures_.rows.size())
            categoryBox_->setCurrentIndex(std::max(0, categoryBox_->findData(figures_.rows[row].category)));
    });
}

void BudgetWindow::ShowMonth(BudgetMonth month)
{
    // month_ is set before the picker moves and the picker's signal is held back, so the figures
    // are read once, by the Refresh below.
    month_ = month;
    const QSignalBlocker blocker(monthBox_);
    monthBox_->setDate(QDate(month.Year(), month.Month(), 1));
    Refresh();
}

void BudgetWindow::Refresh()
{
    // Kept from before the read to see whether the category list changed.
    const QStringList categories = figures_.categories;
    figures_ = ReadBudgetFigures(store_, month_);
    // The box is left alone while the categories stay the same; the count test covers the first
    // call, when both lists may be empty but the entry for all expenses is still to be added.
    if (categories != figures_.categories || categoryBox_->count() == 0) {
        // Read before clear() drops the entries. If the chosen category no longer exists, the
        // choice falls back to all expenses.
        const QString chosen = ChosenCategory();
        // Clearing and adding entries changes the current index; without the blocker
        // FollowChosenCategory would run for choices the user never made.
        const QSignalBlocker blocker(categoryBox_);
        categoryBox_->clear();
        categoryBox_->addItem(RowName(QString()), QString());
        for (const QString& category : figures_.categories)
            categoryBox_->addItem(category, category);
        categoryBox_->setCurrentIndex(std::max(0, categoryBox_->findData(chosen)));
    }
    FillTable();
    // Called even if the choice stayed the same, because the month or the stored budgets behind it
    // may have changed.
    FollowChosenCategory();
}

void BudgetWindow::FillTable()
{
    // Rows, their items and bars are kept from one month to the next; only their texts change.
    table_->setRowCount(int(figures_.rows.size()));
    for (int i = 0; i < figures_.rows.size(); ++i) {
        const BudgetRow& row = figures_.rows[i];
        const QStringList texts{RowName(row.category), Figure(row.budget), row.spent.Text(), Figure(row.left)};
        for (int column = 0; column < texts.size(); ++column) {
            // A row that was just added has no items yet; they are made here on first use.
            QTableWidgetItem* item = table_->item(i, column);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                   : Qt::AlignRight | Qt::AlignVCenter);
                table_->setItem(i, column, item);
            }
            item->setText(texts[column]);
            QFont font = item->font();
            // Set on every pass, since the last row of one month can be a category row in a month
            // with more budgets.
            font.setBold(row.category.isEmpty());
            item->setFont(font);
        }
        auto* bar = qobject_cast<QProgressBar*>(table_->cellWidget(i, kShareColumn));
        if (!bar) {
            bar = NewBar(i);
            table_->setCellWidget(i, kShareColumn, bar);
        }
        ShowShare(bar, row);
    }
}

// The entry's data is the category itself, empty for all expenses; its visible text would give the
// display name instead.
QString BudgetWindow::ChosenCategory() const { return categoryBox_->currentData().toString(); }

// Puts the stored state of the chosen category into the editor. The amount is the month's own,
// without what was carried: with 500 set and 100 carried the table shows 600 and the box 500. A
// month that merely inherits its amount leaves the box empty.
void BudgetWindow::FollowChosenCategory()
{
    const auto budgets = figures_.book.constFind(ChosenCategory());
    rolloverBox_->setChecked(budgets != figures_.book.cend() && budgets->rollover);
    std::optional<double> own;
    if (budgets != figures_.book.cend()) {
        const auto found = budgets->own.find(month_);
        if (found != budgets->own.end())
            own = found->second;
    }
    amountBox_->setText(own ? MoneySum(*own).Text() : QString());
}

// Text that gives no amount is refused with a message and stays in the box for correction; nothing
// is written or refreshed.
void BudgetWindow::SetChosen()
{
    const std::optional<double> amount = BudgetAmount(amountBox_->text());
    if (!amount) {
        dialogs_.Tell(QStringLiteral("金额要写成不小于 0、最多两位小数的数，例如 2000 或 35.5。"), MessageIcon::Error,
                      QStringLiteral("预算"));
        return;
    }
    if (const Outcome<> done = SetBudget(store_, ChosenCategory(), month_, *amount); !done)
        Failed(done.Reason());
    // Runs after a failed write too, so the editor goes back to what the files hold.
    Refresh();
}

void BudgetWindow::UnsetChosen()
{
    if (const Outcome<> done = UnsetBudget(store_, ChosenCategory(), month_); !done)
        Failed(done.Reason());
    Refresh();
}

// The click has already flipped the box when this runs. If the write fails, Refresh sets it back
// to the stored state.
void BudgetWindow::ToggleRollover(bool on)
{
    if (const Outcome<> done = SetRollover(store_, ChosenCategory(), on); !done)
        Failed(done.Reason());
    Refresh();
}

// The month passed is the one being shown, the one that receives the budgets, and not necessarily
// the current month.
void BudgetWindow::CopyLast()
{
    if (const Outcome<> done = CopyLastMonth(store_, month_); !done)
        Failed(done.Reason());
    Refresh();
}

void BudgetWindow::Failed(const QString& error) { dialogs_.Tell(error, MessageIcon::Error, QStringLiteral("预算")); }
