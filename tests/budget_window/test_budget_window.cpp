/*
 * Drives the budget and recurring windows, and the main window's status line, as a user would: by
 * keys, clicks and texts in named controls. Each test gets a new WindowFixture with a fixed clock,
 * puts ledgers, budgets or rules on disk, and then opens the main window. What the windows show is
 * compared as lines of text, and what they saved is read back through a separate RecordStore.
 * Message boxes are answered by the fixture, so an answer has to be set before the click that asks
 * for it, and cleanup() fails a test whose dialogs met problems.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "budget/budget_file.h"
#include "budget_window/budget_window.h"
#include "import_window/import_window.h"
#include "recurring/recurring_file.h"
#include "recurring_window/due_check.h"
#include "recurring_window/due_dialog.h"
#include "recurring_window/recurring_window.h"
#include "support/file_helpers.h"
#include "support/window_fixture.h"

namespace {

// The fixture's clock stands on this day, so "this month" is December and "last month" November
// 2026.
const QDate kToday(2026, 12, 20);

LedgerRecord Expense(double amount, const QString& category, QDate date = kToday)
{
    return Record(amount, date, QStringLiteral("妈妈"), category);
}

// Searches the whole tree below the window by object name. A missing control marks the test as
// failed and gives null, because qFail does not leave the calling function.
template <typename T> T* In(QWidget* window, const QString& name)
{
    T* widget = window->findChild<T*>(name);
    if (!widget)
        QTest::qFail(qPrintable(QStringLiteral("no control named %1").arg(name)), __FILE__, __LINE__);
    return widget;
}

// The colour the bar is painted in, by its hue.
QString Hue(const QColor& color)
{
    const int hue = color.hsvHue();
    // Red lies on both sides of 0 on the hue circle, so 350 and 5 both count. A colour without hue
    // gives -1 and, like any hue between the bands, comes back as a number that shows up in the
    // failed comparison.
    if (hue >= 0 && (hue < 15 || hue > 345))
        return QStringLiteral("red");
    if (hue >= 25 && hue <= 60)
        return QStringLiteral("amber");
    if (hue >= 90 && hue <= 150)
        return QStringLiteral("green");
    return QStringLiteral("hue %1").arg(hue);
}

// The budget table as the user reads it: one line a row, the bar's text and colour last.
QStringList TableLines(BudgetWindow* window)
{
    auto* table = In<QTableWidget>(window, QStringLiteral("预算表"));
    QStringList lines;
    for (int row = 0; table && row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells << table->item(row, column)->text();
        // The share is a progress bar set into the fifth column, not an item, so it has to be
        // fetched as a cell widget.
        auto* bar = qobject_cast<QProgressBar*>(table->cellWidget(row, 4));
        cells << bar->text();
        // A row without a budget has no level, so its line ends with the bar's text and names no
        // colour: "全部支出 — 2320.5 — —".
        if (!bar->property("level").toString().isEmpty())
            cells << Hue(bar->palette().color(QPalette::Highlight));
        lines << cells.join(u' ');
    }
    return lines;
}

// Goes through the same controls as a user, so the window's own checks of the amount run too.
void SetInWindow(BudgetWindow* window, const QString& category, const QString& amount)
{
    auto* box = In<QComboBox>(window, QStringLiteral("类别框"));
    box->setCurrentIndex(box->findText(category));
    auto* edit = In<QLineEdit>(window, QStringLiteral("金额框"));
    edit->setText(amount);
    QTest::mouseClick(In<QPushButton>(window, QStringLiteral("设置按钮")), Qt::LeftButton);
}

RecurringRule MonthlyRent()
{
    RecurringRule rule;
    rule.ledger = LedgerKind::Expense;
    rule.amount = 3000;
    rule.person = QStringLiteral("爸爸");
    rule.category = QStringLiteral("房租房贷");
    rule.every = Repeat::Month;
    // With today on 20 December this makes three occurrences due: 30 September, 30 October and 30
    // November. The next one falls after today.
    rule.first = QDate(2026, 9, 30);
    return rule;
}

// The control that holds the focus, by its layout name: a spin box's inner edit stands for its box.
QString FocusedControl()
{
    // Climbs from the focused widget to the nearest ancestor with a name from the layout; names
    // that start with "qt_" are Qt's own for inner parts.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"))
            return w->objectName();
    return QStringLiteral("(none)");
}

} // namespace

// Every test runs with its own fixture, so windows, files and recorded dialog texts do not carry
// over from one to the next.
class BudgetWindowTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recurringWindowNamesARuleItCannotUse();
    void setsBudgetsAndShowsBarsByShare();
    void monthPickerRolloverAndCopyLast();
    void expenseAddAndModifyWarnInTheStatusLine();
    void importWarnsInTheStatusLine();
    void dueEntriesAreOfferedAfterTheFirstPaint();
    void moreThanAHundredDueAreOneQuestion();
    void recurringWindowShowsTheNextTwelveDates();
    void tabGoesThroughTheControlsInTheirVisualOrder_data();
    void tabGoesThroughTheControlsInTheirVisualOrder();

private:
    std::unique_ptr<WindowFixture> fixture_;
};

void BudgetWindowTest::init() { fixture_ = std::make_unique<WindowFixture>(QDateTime(kToday, QTime(9, 0))); }

void BudgetWindowTest::cleanup()
{
    // The recorder belongs to the fixture, so it is asked before the fixture goes.
    QVERIFY2(fixture_->Dialogs().Problems().isEmpty(), qPrintable(fixture_->Dialogs().Problems().join(u'\n')));
    fixture_.reset();
}

void BudgetWindowTest::setsBudgetsAndShowsBarsByShare()
{
    // The 999 of November must stay out of December's figures: 1700 + 90 + 30.5 + 500 = 2320.5.
    WriteLedger(LedgerKind::Expense, {Expense(1700, "餐饮"), Expense(90, "交通"), Expense(30.5, "交通"),
                                      Expense(500, "服饰"), Expense(999, "餐饮", QDate(2026, 11, 30))});
    MainWindow& window = fixture_->Open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier);
    auto* budget = window.findChild<BudgetWindow*>();
    QVERIFY(budget && budget->isVisible());
    QCOMPARE(In<QDateEdit>(budget, "月份框")->date(), QDate(2026, 12, 1));
    // Without budgets no category has a row, however much was spent on it; the row for all
    // expenses is there regardless.
    QCOMPARE(TableLines(budget), QStringList{"全部支出 — 2320.5 — —"});

    SetInWindow(budget, "餐饮", "2000");
    SetInWindow(budget, "交通", "100");
    SetInWindow(budget, "服饰", "1000");
    SetInWindow(budget, "全部支出", "3000");
    // The rows do not follow the order in which the budgets were set, and the total stands last.
    // Shares are shown as whole percents: 120.5 of 100 reads 120%, 2320.5 of 3000 is 77.35 and
    // reads 77%.
    QCOMPARE(TableLines(budget), (QStringList{"交通 100 120.5 -20.5 120% red", "餐饮 2000 1700 300 85% amber",
                                              "服饰 1000 500 500 50% green", "全部支出 3000 2320.5 679.5 77% green"}));
    // The file holds what was set, read back by another store.
    RecordStore other;
    const BudgetBook book = LoadBudgets(other);
    QCOMPARE(book.value("交通").own.at(BudgetMonth::Of(2026, 12)), 100.0);
    // The window's 全部支出 is stored under the empty category.
    QCOMPARE(book.value(QString()).own.at(BudgetMonth::Of(2026, 12)), 3000.0);

    // Three decimals are one too many, so the window answers with its message.
    SetInWindow(budget, "餐饮", "20.123");
    QCOMPARE(fixture_->Dialogs().Texts().last(),
             QStringLiteral("金额要写成不小于 0、最多两位小数的数，例如 2000 或 35.5。"));
    auto* category = In<QComboBox>(budget, "类别框");
    category->setCurrentIndex(category->findText("服饰"));
    QTest::mouseClick(In<QPushButton>(budget, "取消预算按钮"), Qt::LeftButton);
    // Taking the budget away takes the row away, although 500 was spent on 服饰 this month.
    QCOMPARE(TableLines(budget).size(), 3);
    QVERIFY(!LoadBudgets(other).value("服饰").own.count(BudgetMonth::Of(2026, 12)));
}

void BudgetWindowTest::monthPickerRolloverAndCopyLast()
{
    WriteLedger(LedgerKind::Expense, {Expense(1500, "餐饮", QDate(2026, 11, 3))});
    RecordStore setUp;
    QVERIFY(SetBudget(setUp, "餐饮", BudgetMonth::Of(2026, 11), 2000));
    MainWindow& window = fixture_->Open();
    BudgetWindow& budget = window.OpenBudgetWindow();
    // November's budget does not reach December by itself while rollover is off.
    QCOMPARE(TableLines(&budget), QStringList{"全部支出 — 0 — —"});
    In<QDateEdit>(&budget, "月份框")->setDate(QDate(2026, 11, 1));
    QCOMPARE(TableLines(&budget), (QStringList{"餐饮 2000 1500 500 75% green", "全部支出 — 1500 — —"}));

    // Rollover on: December carries November's budget and what was left of it.
    auto* category = In<QComboBox>(&budget, "类别框");
    category->setCurrentIndex(category->findText("餐饮"));
    QTest::mouseClick(In<QCheckBox>(&budget, "结转框"), Qt::LeftButton);
    In<QDateEdit>(&budget, "月份框")->setDate(QDate(2026, 12, 1));
    // November left 2000 - 1500 = 500, so December shows 2000 + 500 = 2500 although it has no
    // budget record of its own yet.
    QCOMPARE(TableLines(&budget), (QStringList{"餐饮 2500 0 2500 0% green", "全部支出 — 0 — —"}));
    QVERIFY(LoadBudgets(setUp).value("餐饮").rollover);

    QTest::mouseClick(In<QPushButton>(&budget, "沿用上月按钮"), Qt::LeftButton);
    // The copy writes the plain 2000, not the 2500 on show. The table stays as it was, since the
    // 500 carried over is added on reading.
    QCOMPARE(LoadBudgets(setUp).value("餐饮").own.at(BudgetMonth::Of(2026, 12)), 2000.0);
    QCOMPARE(TableLines(&budget), (QStringList{"餐饮 2500 0 2500 0% green", "全部支出 — 0 — —"}));
    // December now has a budget of its own, so a second copy is refused.
    QTest::mouseClick(In<QPushButton>(&budget, "沿用上月按钮"), Qt::LeftButton);
    QCOMPARE(fixture_->Dialogs().Texts().last(), QStringLiteral("2026-12 已有预算，没有沿用上月预算。"));
}

void BudgetWindowTest::expenseAddAndModifyWarnInTheStatusLine()
{
    WriteLedger(LedgerKind::Expense, {Expense(1500, "餐饮"), Expense(300, "交通")});
    RecordStore setUp;
    QVERIFY(SetBudget(setUp, "餐饮", BudgetMonth::Of(kToday), 2000));
    QVERIFY(SetBudget(setUp, "交通", BudgetMonth::Of(kToday), 500));
    QVERIFY(SetBudget(setUp, QString(), BudgetMonth::Of(kToday), 2800));
    WindowFixture& f = *fixture_;
    MainWindow& window = f.Open();
    f.Click("按钮2");
    // 按钮11 is pressed once before the fields are filled and once after; the message of success
    // belongs to the second press.
    f.Click("按钮11");
    f.Type("支出框", "200");
    f.Find<QComboBox>("支出项")->setCurrentText("餐饮");
    f.Click("按钮11");
    QCOMPARE(f.Dialogs().Texts().last(), QStringLiteral("添加成功！"));
    // The status line may change after the click has returned, so it is polled. The total is 2000
    // of 2800, 71 %, and is not mentioned.
    QTRY_COMPARE(window.StatusText(), QStringLiteral("餐饮本月已用 85%：1700 / 2000 元"));
    auto* line = f.Find<QLabel>("状态行");
    // Style rules reach a widget's palette when it is polished, so that is forced before the
    // colour is read.
    line->ensurePolished();
    QCOMPARE(line->palette().color(QPalette::WindowText), QColor(0xa0, 0x5a, 0x00)); // amber

    // The new record moves to 交通 and grows: 交通 past 100 % and the total past 80 %.
    f.Type("支出框", "450");
    f.Find<QComboBox>("支出项")->setCurrentText("交通");
    // The answer must be waiting before the click, since the question is put and answered within
    // it.
    f.Dialogs().AnswerYes();
    f.Click("按钮12");
    QCOMPARE(f.Dialogs().Texts().last(), QStringLiteral("修改成功！"));
    // 交通 goes from 300 to 300 + 450 = 750 of 500. The total goes from 2000 to 2250 of 2800, 80.4
    // %, shown as 80%.
    QTRY_COMPARE(
        window.StatusText(),
        QStringLiteral("交通本月超支 250 元（已用 150%：750 / 500 元）；全部支出本月已用 80%：2250 / 2800 元"));
    line->ensurePolished();
    // One line holds an amber and a red warning, and the red one decides its colour.
    QCOMPARE(line->palette().color(QPalette::WindowText), QColor(0xc0, 0x00, 0x00)); // red
    // Working out the warning reads other files and records; the page's store must still stand on
    // the expense ledger at the record just modified, the third.
    QCOMPARE(f.Store().OpenPath(), LedgerPath(LedgerKind::Expense));
    QCOMPARE(f.Store().RecordNumber(), 3);

    // The warning stays until the next change, which crosses nothing and ends it.
    f.Click("按钮11");
    // 餐饮 comes to 1501 of 2000, 75 %, and the total was past 80 % already, so no limit is newly
    // crossed.
    f.Type("支出框", "1");
    f.Find<QComboBox>("支出项")->setCurrentText("餐饮");
    f.Click("按钮11");
    QCOMPARE(f.Dialogs().Texts().last(), QStringLiteral("添加成功！"));
    QTRY_COMPARE(window.StatusText(), QString());
}

void BudgetWindowTest::importWarnsInTheStatusLine()
{
    // The bill's month: six expenses of 147.58 in all, net of a refund, against a budget of 180
    // for all expenses.
    fixture_.reset(); // the base directory of init() made way before the new one is made
    // The clock must stand in the bill's month, because warnings concern the current month alone.
    fixture_ = std::make_unique<WindowFixture>(QDateTime(QDate(2023, 2, 20), QTime(9, 0)));
    RecordStore setUp;
    QVERIFY(SetBudget(setUp, QString(), BudgetMonth::Of(2023, 2), 180));
    MainWindow& window = fixture_->Open();
    // Stands in for the file dialog. The directory is a string macro that the compiler joins with
    // the file name.
    window.SetBillFileChooser([] { return QStringList{QStringLiteral(QINGHE_BILL_FIXTURES "/alipay_2023.csv")}; });
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    auto* import = window.findChild<ImportWindow*>();
    QVERIFY(import);
    QTest::mouseClick(In<QPushButton>(import, "导入按钮"), Qt::LeftButton);
    // Compares the fixed opening alone; the rest of the message is left open.
    QCOMPARE(fixture_->Dialogs().Texts().last().left(5), QStringLiteral("导入完成："));
    // 147.58 of 180 is 81.99 %, shown as 81%: the percent is cut, not rounded.
    QTRY_COMPARE(window.StatusText(), QStringLiteral("全部支出本月已用 81%：147.58 / 180 元"));
}

void BudgetWindowTest::dueEntriesAreOfferedAfterTheFirstPaint()
{
    RecordStore setUp;
    const Outcome<qint64> added = AddRule(setUp, MonthlyRent());
    QVERIFY(added && *added > 0);
    MainWindow& window = fixture_->Open();
    window.StartDueCheck();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The check is started before the window has been painted and the dialog follows later, so the
    // test waits for it.
    QTRY_VERIFY(window.Due().Dialog());
    DueDialog* dialog = window.Due().Dialog();
    QCOMPARE(In<QLabel>(dialog, "到期说明")->text(), QStringLiteral("有 3 笔周期记账到期"));
    auto* list = In<QListWidget>(dialog, "到期列表");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("2026-09-30 支出 3000 元 房租房贷 爸爸"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("2026-10-30 支出 3000 元 房租房贷 爸爸"));
    // Unticking the October entry means skipping it, so the ledger gets September and November.
    list->item(1)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(In<QPushButton>(dialog, "记账按钮"), Qt::LeftButton);
    QCOMPARE(window.StatusText(), QStringLiteral("已记下 2 笔周期记账，跳过 1 笔。"));
    const std::vector<LedgerRecord> ledger = ReadLedger(LedgerKind::Expense);
    QCOMPARE(ledger.size(), size_t(2));
    QCOMPARE(ledger[0], Record(3000, QDate(2026, 9, 30), "爸爸", "房租房贷"));
    QCOMPARE(ledger[1], Record(3000, QDate(2026, 11, 30), "爸爸", "房租房贷"));
    // Nothing is offered again, not even the one skipped.
    window.Due().CheckNow();
    QVERIFY(!window.Due().Dialog());
    const RecurringBook book = RecurringBook::Load(setUp);
    // The skipped date is kept in the rule's history beside the two that were entered, which is
    // why it is not offered again.
    QCOMPARE(book.History(1).size(), size_t(3));
    QCOMPARE(book.History(1)[1].fate, OccurrenceFate::Skipped);
}

// 111 daily occurrences from 2026-09-01 to today: one question, not a list of 111 ticks.
void BudgetWindowTest::moreThanAHundredDueAreOneQuestion()
{
    // Keeps the person and the ledger of the rent rule. The days add up to 30 + 31 + 30 + 20 =
    // 111.
    RecurringRule daily = MonthlyRent();
    daily.amount = 10;
    daily.category = QStringLiteral("餐饮");
    daily.every = Repeat::Day;
    daily.first = QDate(2026, 9, 1);
    RecordStore setUp;
    QVERIFY(AddRule(setUp, daily));
    MainWindow& window = fixture_->Open();
    // "No" must leave no trace: nothing is entered and nothing is marked as skipped, so the second
    // check below finds all 111 again.
    fixture_->Dialogs().AnswerNo();
    window.Due().CheckNow();
    QCOMPARE(fixture_->Dialogs().Texts().size(), 1);
    QCOMPARE(fixture_->Dialogs().Texts().last(),
             QStringLiteral("有 111 笔周期记账到期，超过 100 笔。全部记入账本吗？选“否”则这次什么也不记。"));
    QVERIFY(!window.Due().Dialog());
    QVERIFY(ReadLedger(LedgerKind::Expense).empty());

    fixture_->Dialogs().AnswerYes();
    window.Due().CheckNow();
    QVERIFY(!window.Due().Dialog());
    QCOMPARE(window.StatusText(), QStringLiteral("已记下 111 笔周期记账，跳过 0 笔。"));
    const std::vector<LedgerRecord> ledger = ReadLedger(LedgerKind::Expense);
    QCOMPARE(ledger.size(), size_t(111));
    QCOMPARE(ledger.front(), Record(10, QDate(2026, 9, 1), "爸爸", "餐饮"));
    QCOMPARE(ledger.back(), Record(10, QDate(2026, 12, 20), "爸爸", "餐饮"));
}

// A rule another program made unusable is listed with its reason, never applied in silence.
void BudgetWindowTest::recurringWindowNamesARuleItCannotUse()
{
    MainWindow& window = fixture_->Open();
    RecurringWindow& recurring = window.OpenRecurringWindow();
    In<QLineEdit>(&recurring, "金额框")->setText("30");
    QTest::mouseClick(In<QPushButton>(&recurring, "新增按钮"), Qt::LeftButton);
    auto* refused = In<QLabel>(&recurring, "有误规则标签");
    QVERIFY(refused->isHidden());
    // The window is closed before its file is changed from outside, and opening it again has to
    // read the new state.
    recurring.close();
    QVERIFY(RunSql(RecurringPath(), "UPDATE \"记录\" SET \"金额\"=-5 WHERE \"种类\"='规则'"));
    RecurringWindow& again = window.OpenRecurringWindow();
    QCOMPARE(In<QTableWidget>(&again, "规则表")->rowCount(), 0);
    refused = In<QLabel>(&again, "有误规则标签");
    // isHidden() tells whether the label itself was hidden, whether or not its window is on the
    // screen.
    QVERIFY(!refused->isHidden());
    QVERIFY2(refused->text().contains(QStringLiteral("规则 1 有误，没有用它：")), qPrintable(refused->text()));
    QVERIFY2(refused->text().contains(QStringLiteral("金额 -5 不是大于 0")), qPrintable(refused->text()));
}

void BudgetWindowTest::recurringWindowShowsTheNextTwelveDates()
{
    MainWindow& window = fixture_->Open();
    RecurringWindow& recurring = window.OpenRecurringWindow();
    In<QComboBox>(&recurring, "账本框")->setCurrentText("收入");
    In<QLineEdit>(&recurring, "金额框")->setText("200.5");
    In<QComboBox>(&recurring, "成员框")->setCurrentText("乖乖");
    In<QComboBox>(&recurring, "类别框")->setCurrentText("压岁钱");
    In<QComboBox>(&recurring, "周期框")->setCurrentText("年");
    In<QDateEdit>(&recurring, "起始日期框")->setDate(QDate(2024, 2, 29));
    // The third way of ending is by number of times, which brings 次数框 into play.
    In<QComboBox>(&recurring, "结束方式框")->setCurrentIndex(2);
    In<QSpinBox>(&recurring, "次数框")->setValue(5);
    QTest::mouseClick(In<QPushButton>(&recurring, "新增按钮"), Qt::LeftButton);
    auto* table = In<QTableWidget>(&recurring, "规则表");
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("每年，从2024-02-29起，共5次"));
    auto* next = In<QListWidget>(&recurring, "下次日期列表");
    QStringList dates;
    for (int i = 0; i < next->count(); ++i)
        dates << next->item(i)->text();
    // Five yearly dates from 29 February 2024, moved to the 28th in common years: 2024, 2025,
    // 2026, 2027, 2028. Two of them lie after today, so the list stops short of twelve.
    QCOMPARE(dates, (QStringList{"2027-02-28", "2028-02-29"}));
    RecordStore other;
    const RecurringBook book = RecurringBook::Load(other);
    QCOMPARE(book.rules.size(), size_t(1));
    QCOMPARE(book.rules[0].category, QStringLiteral("压岁钱"));
    QCOMPARE(book.rules[0].amount, 200.5);

    fixture_->Dialogs().AnswerYes();
    QTest::mouseClick(In<QPushButton>(&recurring, "删除按钮"), Qt::LeftButton);
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(RecurringBook::Load(other).rules.empty());
}

// Tab walks the controls as they stand on the screen, top to bottom and left to right, so a screen
// reader reads them in that order too; a disabled button is passed by.
void BudgetWindowTest::tabGoesThroughTheControlsInTheirVisualOrder_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("预算") << "预算" << QStringList{"月份框", "沿用上月按钮", "预算表",       "类别框",
                                                   "金额框", "设置按钮",     "取消预算按钮", "结转框"};
    // 次数框 is missing from this list: Tab does not stop there in the window as it opens.
    QTest::newRow("周期记账") << "周期记账"
                              << QStringList{"规则表",     "下次日期列表", "历史列表", "账本框",   "金额框",
                                             "成员框",     "类别框",       "备注框",   "间隔框",   "周期框",
                                             "起始日期框", "结束方式框",   "新增按钮", "修改按钮", "删除按钮"};
}

void BudgetWindowTest::tabGoesThroughTheControlsInTheirVisualOrder()
{
    QFETCH(QString, window);
    QFETCH(QStringList, order);
    MainWindow& main = fixture_->Open();
    // The two windows have different types, so one side is cast to give the conditional expression
    // a common pointer type.
    QWidget* opened = window == u"预算" ? static_cast<QWidget*>(&main.OpenBudgetWindow()) : &main.OpenRecurringWindow();
    QVERIFY(QTest::qWaitForWindowActive(opened));
    opened->findChild<QWidget*>(order.first())->setFocus(Qt::TabFocusReason);
    // A date box takes Tab from part to part first; its parts count as one stop.
    QStringList walked{FocusedControl()};
    // The walk ends when the focus is back at the first control. While one name is recorded, the
    // focus may still be moving inside that first control, so being there does not end it. Three
    // presses a control, one for each part of a date, is the upper limit, so a focus that never
    // returns cannot loop forever.
    for (int presses = 0; presses < 3 * order.size() && (walked.size() == 1 || FocusedControl() != order.first());
         ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (FocusedControl() != walked.last())
            walked << FocusedControl();
    }
    // The first control has to come round again at the end, which shows that the circle is closed
    // and no further stop follows.
    QCOMPARE(walked, order + QStringList{order.first()});
}

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(BudgetWindowTest)
#include "test_budget_window.moc"
