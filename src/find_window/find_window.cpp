/*
 * Turns the filter boxes into one FindFilter, runs it over a snapshot of the store's records and
 * shows the matching rows, their totals and, on the second tab, the reports. A changed filter,
 * changed files, showing the window and exporting all lead through Apply. It compares fresh data
 * and filter with data_ and appliedFilter_, which describe the result on screen, and returns early
 * when nothing differs. Code that sets several boxes at once blocks their signals, so that the
 * search runs once. The report sums are kept for the shown rows and dropped with each new result.
 */
#include "find_window/find_window.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "base/text_functions.h"
#include "find_window/find_model.h"
#include "find_window/find_reports.h"
#include "store/record_store.h"

namespace {

// Also the boxes' minimum, because a date box shows its special text at the minimum date;
// 1900-01-01 therefore cannot serve as a real bound.
const QDate kNoBound(1900, 1, 1); // the date boxes show 不限 here
// A range has the same position here as in rangeBox_. All stays last, since the constructor starts
// with the last one, and the own-range entry follows it at position 6, outside this array.
constexpr std::array<QuickRange, 6> kQuickRanges{QuickRange::ThisMonth, QuickRange::LastMonth,    QuickRange::ThisYear,
                                                 QuickRange::LastYear,  QuickRange::Last12Months, QuickRange::All};
const QString kOwnRange = QStringLiteral("自定");

// Opens a date box's calendar at this month while the box shows 不限, else Qt's own choice,
// the month of the date shown.
class CalendarOpener final : public QObject {
public:
    CalendarOpener(QDateEdit* box, Clock clock) : QObject(box), box_(box), clock_(std::move(clock)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && box_->date() == box_->minimumDate()) {
            const QDate today = clock_().date();
            box_->calendarWidget()->setCurrentPage(today.year(), today.month());
        }
        return false;
    }

private:
    QDateEdit* box_;
    Clock clock_;
};

QDateEdit* DateBox(const QString& name)
{
    auto* box = new QDateEdit;
    box->setObjectName(name);
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    box->setMinimumDate(kNoBound);
    box->setSpecialValueText(QStringLiteral("不限"));
    return box;
}

QLineEdit* AmountBox(const QString& name)
{
    auto* box = new QLineEdit;
    box->setObjectName(name);
    box->setMaximumWidth(90);
    // Lets half-typed numbers through, such as -, 12. and .5; AmountOf reads an empty box or a
    // lone minus as no bound.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d*(\\.\\d*)?")), box));
    return box;
}

std::optional<double> AmountOf(const QLineEdit* box)
{
    const QString text = Trim(box->text());
    if (text.isEmpty() || text == u"-")
        return std::nullopt;
    return TextToNumber(text);
}

} // namespace

FindWindow::FindWindow(RecordStore& store, Dialogs& dialogs, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), dialogs_(dialogs), clock_(std::move(clock))
{
    setObjectName(QStringLiteral("查找窗口"));
    setWindowTitle(QStringLiteral("查找记录"));
    resize(980, 640);
    model_ = new FindModel(this);
    model_->UsePreparedRanks(&preparedRanks_);
    BuildFilters();
    BuildResult();
    ConnectFilters();
    // The box is followed by its activated signal, which only the user causes, so setting the
    // index moves no dates and PickQuickRange is called by hand. It blocks the date signals, so no
    // search runs before the window is shown.
    rangeBox_->setCurrentIndex(int(kQuickRanges.size()) - 1);
    PickQuickRange(rangeBox_->currentIndex());
    connect(&store_.Notices(), &ChangeNotices::filesChanged, this, &FindWindow::FollowFiles);
    // A window of its own closes from the keyboard as a dialog does.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Ctrl+W"))})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
}

void FindWindow::BuildFilters()
{
    ledgerBox_ = new QComboBox;
    ledgerBox_->setObjectName(QStringLiteral("账本框"));
    // The position is cast to LedgerChoice in CurrentFilter, so the order here has to follow that
    // enum.
    ledgerBox_->addItems({QStringLiteral("全部"), QStringLiteral("收入"), QStringLiteral("支出")});
    rangeBox_ = new QComboBox;
    rangeBox_->setObjectName(QStringLiteral("期间框"));
    for (const QuickRange range : kQuickRanges)
        rangeBox_->addItem(QuickRangeText(range));
    rangeBox_->addItem(kOwnRange);
    fromBox_ = DateBox(QStringLiteral("起始日期框"));
    toBox_ = DateBox(QStringLiteral("截止日期框"));
    for (QDateEdit* box : {fromBox_, toBox_})
        box->calendarWidget()->installEventFilter(new CalendarOpener(box, clock_));
    personBox_ = new QComboBox;
    personBox_->setObjectName(QStringLiteral("成员框"));
    personBox_->addItem(QStringLiteral("全部"));
    personBox_->addItems(Persons());
    amountFromBox_ = AmountBox(QStringLiteral("金额下限框"));
    amountToBox_ = AmountBox(QStringLiteral("金额上限框"));
    textBox_ = new QLineEdit;
    textBox_->setObjectName(QStringLiteral("文字框"));
    textBox_->setPlaceholderText(QStringLiteral("备注或类别中的文字"));
    textBox_->setClearButtonEnabled(true);
    // Wide enough for the placeholder beside the clear button, and fixed, so the controls
    // around it stay put when the button comes and goes.
    const int clearButton = textBox_->style()->pixelMetric(QStyle::PM_SmallIconSize) + 12;
    textBox_->setFixedWidth(textBox_->fontMetrics().horizontalAdvance(textBox_->placeholderText()) + clearButton + 24);
    exportButton_ = new QPushButton(QStringLiteral("导出…"));
    exportButton_->setObjectName(QStringLiteral("导出按钮"));
    categoryList_ = new QListWidget;
    categoryList_->setObjectName(QStringLiteral("类别列表"));
    categoryList_->setMaximumWidth(160);
}

void FindWindow::BuildResult()
{
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("结果表"));
    table_->setModel(model_);
    // Record order until the user clicks a header.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the indicator's column, so the indicator has to be
    // cleared first, as above.
    table_->setSortingEnabled(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    for (const auto& [column, width] : {std::pair{0, 120}, {1, 50}, {2, 100}, {3, 70}, {4, 100}})
        table_->setColumnWidth(column, width);

    const auto label = [](const QString& name) {
        auto* l = new QLabel;
        l->setObjectName(name);
        return l;
    };
    countLabel_ = label(QStringLiteral("笔数标签"));
    incomeLabel_ = label(QStringLiteral("收入合计"));
    expenseLabel_ = label(QStringLiteral("支出合计"));
    surplusLabel_ = label(QStringLiteral("盈余合计"));
    auto* sums = new QHBoxLayout;
    for (QLabel* l : {countLabel_, incomeLabel_, expenseLabel_, surplusLabel_})
        sums->addWidget(l);
    sums->addStretch();
    auto* findTab = new QWidget;
    auto* findLayout = new QVBoxLayout(findTab);
    findLayout->addWidget(table_, 1);
    findLayout->addLayout(sums);

    reports_ = new FindReports;
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("页签"));
    tabs_->addTab(findTab, QStringLiteral("查找"));
    tabs_->addTab(reports_, QStringLiteral("报表"));

    auto* filters = new QGridLayout;
    // Each caption is its box's label (its buddy): a screen reader reads the box by it.
    const auto add = [&](int row, int column, const QString& caption, QWidget* widget) {
        auto* label = new QLabel(caption);
        label->setBuddy(widget);
        filters->addWidget(label, row, column);
        filters->addWidget(widget, row, column + 1);
    };
    add(0, 0, QStringLiteral("账本"), ledgerBox_);
    add(0, 2, QStringLiteral("日期"), rangeBox_);
    filters->addWidget(fromBox_, 0, 4);
    add(0, 5, QStringLiteral("至"), toBox_);
    add(0, 7, QStringLiteral("家庭成员"), personBox_);
    add(1, 0, QStringLiteral("金额"), amountFromBox_);
    add(1, 2, QStringLiteral("至"), amountToBox_);
    // The text box spans the columns of 至, the end date and 家庭成员 above it, so its width
    // does not push them apart.
    auto* textCaption = new QLabel(QStringLiteral("文字"));
    textCaption->setBuddy(textBox_);
    filters->addWidget(textCaption, 1, 4);
    // The ends of the ranges are told apart by name: "至" alone says not which range ends.
    fromBox_->setAccessibleName(QStringLiteral("起始日期"));
    toBox_->setAccessibleName(QStringLiteral("截止日期"));
    amountToBox_->setAccessibleName(QStringLiteral("金额上限"));
    filters->addWidget(textBox_, 1, 5, 1, 3);
    filters->addWidget(exportButton_, 1, 8);
    filters->setColumnStretch(9, 1);

    auto* categoryColumn = new QVBoxLayout;
    categoryColumn->addWidget(new QLabel(QStringLiteral("类别（不选为全部）")));
    categoryColumn->addWidget(categoryList_, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(categoryColumn);
    body->addWidget(tabs_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(body, 1);
}

void FindWindow::ConnectFilters()
{
    for (QComboBox* box : {ledgerBox_, personBox_})
        connect(box, &QComboBox::currentIndexChanged, this, &FindWindow::Apply);
    // The date handlers below change this box with setCurrentText, which does not send activated,
    // so editing a date does not run a quick range over it. Choosing 自定 leaves the dates as they
    // are.
    connect(rangeBox_, &QComboBox::activated, this, [this](int index) {
        PickQuickRange(index);
        Apply();
    });
    for (QDateEdit* box : {fromBox_, toBox_})
        connect(box, &QDateEdit::dateChanged, this, [this] {
            rangeBox_->setCurrentText(kOwnRange);
            Apply();
        });
    for (QLineEdit* box : {amountFromBox_, amountToBox_, textBox_})
        connect(box, &QLineEdit::textChanged, this, &FindWindow::Apply);
    connect(categoryList_, &QListWidget::itemChanged, this, &FindWindow::Apply);
    connect(tabs_, &QTabWidget::currentChanged, this, &FindWindow::UpdateReports);
    connect(reports_, &FindReports::categoryKindChanged, this, [this] {
        reports_->ShowCategories(CategoryReport(*model_->Data(), SumsForReports(), reports_->CategoryKind()));
    });
    connect(reports_, &FindReports::categoryChosen, this, &FindWindow::NarrowToCategory);
    connect(table_, &QTableView::activated, this, &FindWindow::ChooseRow);
    connect(exportButton_, &QPushButton::clicked, this, &FindWindow::ExportShown);
}

void FindWindow::PickQuickRange(int index)
{
    if (index < 0 || index >= int(kQuickRanges.size()))
        return;
    const auto [from, to] = DatesOf(kQuickRanges[size_t(index)], clock_().date());
    // Without the blockers the first setDate would start a search with the new start and the old
    // end, and would switch the box to 自定.
    const QSignalBlocker blockFrom(fromBox_);
    const QSignalBlocker blockTo(toBox_);
    fromBox_->setDate(from.isValid() ? from : kNoBound);
    toBox_->setDate(to.isValid() ? to : kNoBound);
}

FindFilter FindWindow::CurrentFilter() const
{
    FindFilter filter;
    filter.ledger = LedgerChoice(ledgerBox_->currentIndex());
    if (fromBox_->date() != kNoBound)
        filter.from = fromBox_->date();
    if (toBox_->date() != kNoBound)
        filter.to = toBox_->date();
    if (personBox_->currentIndex() > 0)
        filter.person = personBox_->currentText();
    for (int i = 0; i < categoryList_->count(); ++i)
        if (categoryList_->item(i)->checkState() == Qt::Checked)
            filter.categories << categoryList_->item(i)->text();
    filter.amountFrom = AmountOf(amountFromBox_);
    filter.amountTo = AmountOf(amountToBox_);
    filter.text = textBox_->text();
    return filter;
}

void FindWindow::FillCategoryList(const QStringList& choices)
{
    const QSignalBlocker block(categoryList_);
    QStringList checked;
    for (int i = 0; i < categoryList_->count(); ++i)
        if (categoryList_->item(i)->checkState() == Qt::Checked)
            checked << categoryList_->item(i)->text();
    categoryList_->clear();
    for (const QString& text : choices) {
        auto* item = new QListWidgetItem(text, categoryList_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Marks are kept by text: with A and B checked and B missing from the new choices, only A
        // stays checked.
        item->setCheckState(checked.contains(text) ? Qt::Checked : Qt::Unchecked);
    }
    categoryChoices_ = choices;
}

std::array<FileStamp, 4> FindWindow::StampsOfFiles() const
{
    return {StampOf(LedgerPath(LedgerKind::Income)), StampOf(LedgerPath(LedgerKind::Expense)),
            StampOf(CategoryPath(LedgerKind::Income)), StampOf(CategoryPath(LedgerKind::Expense))};
}

void FindWindow::FollowFiles()
{
    // A hidden window skips the work, as showEvent applies anyway. The stamps are those Apply
    // noted last, so a notice about files it has already taken in ends here.
    if (!isVisible() || StampsOfFiles() == stamps_ || !model_->Data())
        return;
    // The selected record is found again by its ledger and values, wherever it now stands.
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    // Taken before Apply, since a row number of the old result says nothing about the new one. If
    // the record is gone or filtered out, RowOf gives -1 and no row is selected here.
    std::optional<FoundRecord> chosen;
    if (!selected.isEmpty())
        chosen = model_->RecordAt(selected.first().row());
    Apply();
    const int row = chosen ? model_->RowOf(*chosen) : -1;
    if (row >= 0) {
        table_->selectRow(row);
        table_->scrollTo(model_->index(row, 0));
    }
}

void FindWindow::Apply()
{
    // Stamped before the data is read: a file changed in between then differs from its stamp, and
    // the next notice leads to another Apply. Stamped afterwards, that change could count as
    // already shown.
    stamps_ = StampsOfFiles();
    auto data = std::make_shared<const FindData>(TakeFindData(store_, data_.get(), keptNotes_));
    // Equal data and an equal filter are not enough to stop below: when ties no longer stand in
    // record order the rows are set anew, which puts them back in the order of a fresh result.
    FindFilter filter = CurrentFilter();
    // The same records under the same filters: the result shown is still the one.
    if (data_ && data->ledgers == data_->ledgers && data->listedCategories == data_->listedCategories &&
        appliedFilter_ == filter && model_->TiesInRecordOrder())
        return;
    data_ = std::move(data);
    preparedRanks_.Prepare(data_); // beside the filtering, for the first sort
    if (const QStringList choices = data_->CategoryChoices(); choices != categoryChoices_) {
        FillCategoryList(choices);
        // Refilling the list drops the marks of categories that are gone, so the filter is read
        // again; otherwise the search would use a category the list no longer shows.
        filter = CurrentFilter();
    }
    std::vector<RowRef> rows = FindRows(*data_, filter);
    // The totals come before SetResult because the rows are moved away there; later steps read
    // them from the model.
    ShowTotals(TotalsOf(*data_, rows));
    model_->SetResult(data_, std::move(rows));
    appliedFilter_ = std::move(filter);
    // The old sums belong to the old rows and must go before UpdateReports, or the reports would
    // show the former result.
    reportSums_.reset();
    // With the reports open the sums are needed right now, so prepared ones are dropped; with the
    // other tab open they are prepared for a later switch.
    if (tabs_->currentWidget() == reports_)
        preparedSums_.Drop(); // summed at once, below
    else
        preparedSums_.Prepare(data_, model_->Rows());
    UpdateReports();
}

void FindWindow::ShowTotals(const FindTotals& totals)
{
    countLabel_->setText(QStringLiteral("共 %1 笔").arg(totals.count));
    incomeLabel_->setText(QStringLiteral("收入 %1 元").arg(totals.income.Text()));
    expenseLabel_->setText(QStringLiteral("支出 %1 元").arg(totals.expense.Text()));
    surplusLabel_->setText(QStringLiteral("盈余 %1 元").arg(totals.surplus.Text()));
}

void FindWindow::UpdateReports()
{
    // Reports are drawn only while their tab is open; switching to it calls this method again. The
    // data test covers a window that has no result yet.
    if (tabs_->currentWidget() != reports_ || !model_->Data())
        return;
    const FindFilter filter = CurrentFilter();
    reports_->ShowCategories(CategoryReport(*model_->Data(), SumsForReports(), reports_->CategoryKind()));
    reports_->ShowMonths(MonthReport(SumsForReports(), filter.from, filter.to), !model_->Rows().empty());
}

const ReportSums& FindWindow::SumsForReports()
{
    // Sums already held come first, then prepared ones, then summing on the spot when Take gives
    // none. The reference is good until the next Apply resets reportSums_.
    if (!reportSums_)
        reportSums_ = preparedSums_.Take();
    if (!reportSums_)
        reportSums_ = SumForReports(*model_->Data(), model_->Rows());
    return *reportSums_;
}

void FindWindow::NarrowToCategory(const QString& category)
{
    {
        // Each changed mark would otherwise run a search of its own; the blocker ends with this
        // scope, before the single Apply below.
        const QSignalBlocker block(categoryList_);
        for (int i = 0; i < categoryList_->count(); ++i) {
            QListWidgetItem* item = categoryList_->item(i);
            item->setCheckState(item->text() == category ? Qt::Checked : Qt::Unchecked);
        }
    }
    // Switched before Apply, so that Apply finds the result tab open and does not redraw the
    // reports just left.
    tabs_->setCurrentIndex(0);
    Apply();
}

void FindWindow::ChooseRow(const QModelIndex& index)
{
    if (!index.isValid() || !model_->Data())
        return;
    const RowRef row = model_->RowAt(index.row());
    // A record number holds only for the records the row was found in.
    const FindData now = TakeFindData(store_, model_->Data(), keptNotes_);
    // Only the ledger of the chosen row matters. If it changed, the number might name another
    // record, so the result is renewed and nothing is sent.
    if (now.ledgers[size_t(row.Kind())] != model_->Data()->ledgers[size_t(row.Kind())]) {
        Apply();
        return;
    }
    // Row references count from 0 and the numbers sent from 1, so index 0 is sent as 1.
    emit recordChosen(row.Kind(), qint64(row.Index()) + 1);
}

void FindWindow::ExportShown()
{
    // Takes in filter and file changes first, so that the rows exported are those then on screen,
    // in the order the model holds them. It also ensures that there is data to dereference.
    Apply();
    ExportWithQuestions(this, dialogs_, choosePath_, *model_->Data(), model_->Rows());
}

void FindWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Gives the first result and catches up with file changes that FollowFiles passed over while
    // the window was hidden.
    Apply();
}
