/*
 * Lets the user see, add, change and remove recurring rules. Refresh loads the book from the file
 * and fills the table; ShowRule then copies the current row into the two lists and the form. The
 * way back runs through FormRule, which reads and checks the form, and the functions that write
 * the file, after which Refresh loads everything again, whether the write succeeded or not. Table
 * rows and book_.rules share their index, so the table must not be sorted by itself. The store is
 * shared by these steps and by FillCategories, which closes its files when done.
 */
#include "recurring_window/recurring_window.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/text_functions.h"
#include "recurring/rule_check.h"
#include "screen/dialogs.h"

namespace {

// The order must match the texts put together in Refresh, which are placed by column number.
const QStringList kColumns{QStringLiteral("编号"), QStringLiteral("账本"), QStringLiteral("金额"),
                           QStringLiteral("成员"), QStringLiteral("类别"), QStringLiteral("重复"),
                           QStringLiteral("备注")};
// The values are the indexes of the entries in endBox_, so both must keep the same order.
enum EndChoice { NoEnd, UntilDate, Count };

QString FateName(OccurrenceFate fate)
{
    return fate == OccurrenceFate::Appended ? QStringLiteral("已记账") : QStringLiteral("已跳过");
}

} // namespace

RecurringWindow::RecurringWindow(Dialogs& dialogs, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs), clock_(std::move(clock))
{
    setObjectName(QStringLiteral("周期记账窗口"));
    setWindowTitle(QStringLiteral("周期记账"));
    auto* layout = new QVBoxLayout(this);
    BuildTable();
    layout->addWidget(table_, 2);
    // Rules another program put into the file that cannot be used: named, never applied.
    refused_ = new QLabel;
    refused_->setObjectName(QStringLiteral("有误规则标签"));
    refused_->setStyleSheet(QStringLiteral("color: #B00020;"));
    refused_->setWordWrap(true);
    refused_->hide();
    layout->addWidget(refused_);
    auto* lists = new QHBoxLayout;
    auto* nextColumn = new QVBoxLayout;
    nextColumn->addWidget(new QLabel(QStringLiteral("以后 12 次")));
    nextDates_ = new QListWidget;
    // A list is not read by a buddy label: it carries its caption as its name.
    nextDates_->setAccessibleName(QStringLiteral("以后 12 次"));
    nextDates_->setObjectName(QStringLiteral("下次日期列表"));
    nextColumn->addWidget(nextDates_);
    lists->addLayout(nextColumn);
    auto* historyColumn = new QVBoxLayout;
    historyColumn->addWidget(new QLabel(QStringLiteral("历史")));
    history_ = new QListWidget;
    history_->setAccessibleName(QStringLiteral("历史"));
    history_->setObjectName(QStringLiteral("历史列表"));
    historyColumn->addWidget(history_);
    lists->addLayout(historyColumn);
    layout->addLayout(lists, 1);
    // Must come before Refresh, which ends in ShowRule and writes into the form's boxes.
    BuildForm();
    resize(720, 640);
    Refresh();
}

void RecurringWindow::BuildTable()
{
    table_ = new QTableWidget(0, int(kColumns.size()));
    table_->setObjectName(QStringLiteral("规则表"));
    table_->setAccessibleName(QStringLiteral("周期记账规则"));
    // Read-only: Tab goes on to the next control, the arrows walk the cells.
    table_->setTabKeyNavigation(false);
    table_->setHorizontalHeaderLabels(kColumns);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Only the row is taken from the signal; it is -1 when no cell is current, which ShowRule
    // accepts.
    connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) { ShowRule(row); });
}

void RecurringWindow::BuildForm()
{
    auto* form = new QFormLayout;
    // Hands the widget back so that it can be named in the very call that adds it to a layout.
    const auto named = [](QWidget* widget, const char16_t* name) {
        widget->setObjectName(QString::fromUtf16(name));
        return widget;
    };
    ledgerBox_ = new QComboBox;
    ledgerBox_->addItems({KindName(LedgerKind::Expense), KindName(LedgerKind::Income)});
    form->addRow(QStringLiteral("账本"), named(ledgerBox_, u"账本框"));
    amountBox_ = new QLineEdit;
    form->addRow(QStringLiteral("金额"), named(amountBox_, u"金额框"));
    personBox_ = new QComboBox;
    personBox_->addItems(Persons());
    form->addRow(QStringLiteral("成员"), named(personBox_, u"成员框"));
    categoryBox_ = new QComboBox;
    form->addRow(QStringLiteral("类别"), named(categoryBox_, u"类别框"));
    noteBox_ = new QLineEdit;
    form->addRow(QStringLiteral("备注"), named(noteBox_, u"备注框"));
    auto* repeat = new QHBoxLayout;
    repeat->addWidget(new QLabel(QStringLiteral("每")));
    intervalBox_ = new QSpinBox;
    // The same limits as CheckRule sets for the interval.
    intervalBox_->setRange(1, 1000);
    repeat->addWidget(named(intervalBox_, u"间隔框"));
    everyBox_ = new QComboBox;
    // Each entry carries its Repeat value as data; ShowRule and FormRule go by that and not by the
    // position.
    for (const Repeat r : {Repeat::Day, Repeat::Week, Repeat::Month, Repeat::Year})
        everyBox_->addItem(RepeatName(r), int(r));
    // Index 2 is the month, as in a new RecurringRule.
    everyBox_->setCurrentIndex(2);
    repeat->addWidget(named(everyBox_, u"周期框"));
    repeat->addStretch();
    form->addRow(QStringLiteral("重复"), repeat);
    // The rows 重复 and 结束 hold several boxes: the caption labels the combo box (read by its
    // label on this desktop), the other boxes carry names of their own.
    qobject_cast<QLabel*>(form->labelForField(repeat))->setBuddy(everyBox_);
    intervalBox_->setAccessibleName(QStringLiteral("重复间隔"));
    firstBox_ = new QDateEdit(clock_().date());
    firstBox_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    firstBox_->setCalendarPopup(true);
    form->addRow(QStringLiteral("第一次"), named(firstBox_, u"起始日期框"));
    auto* end = new QHBoxLayout;
    endBox_ = new QComboBox;
    endBox_->addItems({QStringLiteral("一直重复"), QStringLiteral("到日期为止"), QStringLiteral("共几次")});
    end->addWidget(named(endBox_, u"结束方式框"));
    untilBox_ = new QDateEdit(clock_().date().addYears(1));
    untilBox_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    untilBox_->setCalendarPopup(true);
    end->addWidget(named(untilBox_, u"结束日期框"));
    countBox_ = new QSpinBox;
    // Starts at 1 because a count of 0 means none, which is chosen in endBox_ instead.
    countBox_->setRange(1, 100000);
    countBox_->setValue(12);
    end->addWidget(named(countBox_, u"次数框"));
    form->addRow(QStringLiteral("结束"), end);
    // The caption label exists only once addRow has made it, so the buddy is set afterwards.
    qobject_cast<QLabel*>(form->labelForField(end))->setBuddy(endBox_);
    untilBox_->setAccessibleName(QStringLiteral("结束日期"));
    countBox_->setAccessibleName(QStringLiteral("重复次数"));
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("新增"));
    auto* change = new QPushButton(QStringLiteral("修改"));
    auto* remove = new QPushButton(QStringLiteral("删除"));
    buttons->addWidget(named(add, u"新增按钮"));
    buttons->addWidget(named(change, u"修改按钮"));
    buttons->addWidget(named(remove, u"删除按钮"));
    buttons->addStretch();
    form->addRow(buttons);
    // Relies on the constructor having given the window its QVBoxLayout before this call.
    static_cast<QVBoxLayout*>(layout())->addLayout(form);

    // Only the box that belongs to the chosen kind of end can be edited; without an end both are
    // disabled.
    const auto followEnd = [this] {
        untilBox_->setEnabled(endBox_->currentIndex() == UntilDate);
        countBox_->setEnabled(endBox_->currentIndex() == Count);
    };
    // The signal comes only with a change, so the first state is set by hand.
    followEnd();
    connect(endBox_, &QComboBox::currentIndexChanged, this, followEnd);
    // ShowRule depends on this connection to have the categories of the rule's ledger in the box.
    connect(ledgerBox_, &QComboBox::currentIndexChanged, this, &RecurringWindow::FillCategories);
    connect(add, &QPushButton::clicked, this, &RecurringWindow::AddRuleFromForm);
    connect(change, &QPushButton::clicked, this, &RecurringWindow::ChangeRuleFromForm);
    connect(remove, &QPushButton::clicked, this, &RecurringWindow::RemoveChosenRule);
    FillCategories();
}

// Fills the box with the categories of the ledger now chosen. The earlier choice is kept if the
// new list has a category of the same text; otherwise the first one is taken.
void RecurringWindow::FillCategories()
{
    const LedgerKind kind = LedgerOfName(ledgerBox_->currentText()).value_or(LedgerKind::Expense);
    const QString chosen = categoryBox_->currentText();
    // The former text has to be read before this, as clearing the box loses it.
    categoryBox_->clear();
    // If the file can't be opened the box stays empty, and FormRule then asks for a category
    // instead of building a rule.
    if (OpenAlone(store_, CategoryPath(kind)))
        store_.Scan([&](const RecordView& record) {
            const QString text = record.Text(FilesOf(kind).categoryField);
            if (!text.isEmpty())
                categoryBox_->addItem(text);
        });
    store_.CloseAll();
    // findText gives -1 for a text that is not in the list, which becomes 0, the first entry. In
    // an empty box nothing is chosen.
    categoryBox_->setCurrentIndex(std::max(0, categoryBox_->findText(chosen)));
}

// Loads the book anew and rebuilds the table, keeping the chosen rule by its number, because its
// row may have moved. If rule 4 was chosen and the rules are now 1, 2 and 4, row 2 becomes
// current; if it is gone, row 0 does.
void RecurringWindow::Refresh()
{
    // ChosenRule points into book_, so the number must be copied before the next line replaces the
    // book. 0 stands for no choice.
    const qint64 chosen = ChosenRule() ? ChosenRule()->id : 0;
    book_ = RecurringBook::Load(store_);
    QStringList refusals;
    for (const RefusedRule& rule : book_.refused)
        refusals << QStringLiteral("规则 %1 有误，没有用它：%2").arg(rule.id).arg(rule.reason);
    refused_->setText(refusals.join(u'\n'));
    refused_->setVisible(!refusals.isEmpty());
    // Changing rows and the current cell would call ShowRule while the table is half filled. The
    // signals are held back until the end of the method, and ShowRule is called once by hand.
    const QSignalBlocker blocker(table_);
    table_->setRowCount(int(book_.rules.size()));
    // -1 with no rules: no cell becomes current, and ShowRule just empties the lists.
    int chosenRow = book_.rules.empty() ? -1 : 0;
    for (int row = 0; row < int(book_.rules.size()); ++row) {
        const RecurringRule& r = book_.rules[size_t(row)];
        if (r.id == chosen)
            chosenRow = row;
        // In the order of kColumns.
        const QStringList texts{
            QString::number(r.id), KindName(r.ledger),   NumberToText(r.amount), r.person, r.category,
            RepetitionText(r),     FirstLine(r.note, 40)};
        for (int column = 0; column < texts.size(); ++column)
            table_->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    table_->resizeColumnsToContents();
    table_->setCurrentCell(chosenRow, 0);
    ShowRule(chosenRow);
}

// The rule of the current row, or null without one. The pointer leads into book_.rules and is
// invalid once Refresh has loaded another book.
const RecurringRule* RecurringWindow::ChosenRule() const
{
    const int row = table_ ? table_->currentRow() : -1;
    return row >= 0 && row < int(book_.rules.size()) ? &book_.rules[size_t(row)] : nullptr;
}

void RecurringWindow::ShowRule(int row)
{
    // Cleared before the row is checked, so that without a rule no dates of an earlier one remain.
    // The form keeps its contents in that case.
    nextDates_->clear();
    history_->clear();
    if (row < 0 || row >= int(book_.rules.size()))
        return;
    const RecurringRule& r = book_.rules[size_t(row)];
    // The default limit of NextDates is 12, the number the caption above the list names.
    for (const QDate& date : book_.NextDates(r, clock_().date()))
        nextDates_->addItem(date.toString(Qt::ISODate));
    for (const LoggedOccurrence& o : book_.History(r.id))
        history_->addItem(QStringLiteral("%1 %2").arg(o.date.toString(Qt::ISODate), FateName(o.fate)));
    // Must come before the category: a change of ledger runs FillCategories at once, and only then
    // does the box hold the list in which the rule's category is looked up.
    ledgerBox_->setCurrentText(KindName(r.ledger));
    amountBox_->setText(NumberToText(r.amount));
    personBox_->setCurrentText(r.person);
    // A category no longer in the list shows as the first entry, and saving the form would then
    // store that one.
    categoryBox_->setCurrentIndex(std::max(0, categoryBox_->findText(r.category)));
    noteBox_->setText(r.note);
    everyBox_->setCurrentIndex(everyBox_->findData(int(r.every)));
    intervalBox_->setValue(r.interval);
    firstBox_->setDate(r.first);
    // An end date goes before a count when a rule has both.
    endBox_->setCurrentIndex(r.until.isValid() ? UntilDate : r.count > 0 ? Count : NoEnd);
    // A box the rule has no value for keeps its former one; it is disabled and FormRule doesn't
    // read it.
    if (r.until.isValid())
        untilBox_->setDate(r.until);
    if (r.count > 0)
        countBox_->setValue(r.count);
}

// Builds a rule from the form, or tells the user the first thing wrong and gives none. The id
// stays 0: AddRule assigns a number, and ChangeRuleFromForm sets the one of the chosen rule.
std::optional<RecurringRule> RecurringWindow::FormRule()
{
    // One to twelve digits, then at most two decimals: 3000 and 35.5 match, while .5, 1e3, -5 and
    // 35.555 don't. 0.00 matches too, hence the separate test for an amount above 0.
    static const QRegularExpression money(QStringLiteral("^\\d{1,12}(\\.\\d{1,2})?$"));
    const QString amount = Trim(amountBox_->text());
    if (!money.match(amount).hasMatch() || amount.toDouble() <= 0.0) {
        Failed(QStringLiteral("金额要写成大于 0、最多两位小数的数，例如 3000 或 35.5。"));
        return std::nullopt;
    }
    if (categoryBox_->currentText().isEmpty()) {
        Failed(QStringLiteral("请选择类别。"));
        return std::nullopt;
    }
    RecurringRule rule;
    rule.ledger = LedgerOfName(ledgerBox_->currentText()).value_or(LedgerKind::Expense);
    rule.amount = amount.toDouble();
    rule.person = personBox_->currentText();
    rule.category = categoryBox_->currentText();
    rule.note = noteBox_->text();
    rule.every = Repeat(everyBox_->currentData().toInt());
    rule.interval = intervalBox_->value();
    rule.first = firstBox_->date();
    // At most one of the two ends is set; the other keeps its default, an invalid date or 0, which
    // means none.
    if (endBox_->currentIndex() == UntilDate)
        rule.until = untilBox_->date();
    if (endBox_->currentIndex() == Count)
        rule.count = countBox_->value();
    if (!rule.IsValid()) {
        Failed(QStringLiteral("结束日期不能早于第一次的日期。"));
        return std::nullopt;
    }
    // The box holds the list of the chosen ledger, so the check needs no further reading of the
    // file.
    QStringList categories;
    for (int i = 0; i < categoryBox_->count(); ++i)
        categories << categoryBox_->itemText(i);
    // Catches what the boxes let through, such as a first date before 2000.
    if (const Outcome<> fit = CheckRule(rule, categories); !fit) {
        Failed(QStringLiteral("规则没有新增：%1。").arg(fit.Reason()));
        return std::nullopt;
    }
    return rule;
}

void RecurringWindow::AddRuleFromForm()
{
    const std::optional<RecurringRule> rule = FormRule();
    if (!rule)
        return;
    const Outcome<qint64> id = AddRule(store_, *rule);
    if (!id)
        Failed(id.Reason());
    // Runs after a failure too, so the table shows what the file holds now.
    Refresh();
    // Looks for the new number in the book just loaded and makes its row current, which shows the
    // rule through ShowRule. After a failure id is false and the loop doesn't run.
    for (int row = 0; id && row < int(book_.rules.size()); ++row)
        if (book_.rules[size_t(row)].id == *id)
            table_->setCurrentCell(row, 0);
}

void RecurringWindow::ChangeRuleFromForm()
{
    const RecurringRule* chosen = ChosenRule();
    // The form is read only when a rule is chosen, so without one the button does nothing and
    // gives no message.
    std::optional<RecurringRule> rule = chosen ? FormRule() : std::nullopt;
    if (!rule)
        return;
    // Copied before Refresh, after which chosen would point into a replaced book.
    rule->id = chosen->id;
    if (const Outcome<> changed = ChangeRule(store_, *rule); !changed)
        Failed(changed.Reason());
    Refresh();
}

void RecurringWindow::RemoveChosenRule()
{
    const RecurringRule* chosen = ChosenRule();
    // The question is asked only if a rule is chosen; a refusal leaves file and table as they are.
    if (!chosen || !dialogs_.Ask(QStringLiteral("删除规则 %1？已记下的记录不受影响。").arg(chosen->id),
                                 QStringLiteral("周期记账")))
        return;
    if (const Outcome<> removed = RemoveRule(store_, chosen->id); !removed)
        Failed(removed.Reason());
    // The removed number is no longer found, so the first rule becomes current, or none if the
    // table is empty.
    Refresh();
}

void RecurringWindow::Failed(const QString& error)
{
    dialogs_.Tell(error, MessageIcon::Error, QStringLiteral("周期记账"));
}
