/*
 * Opens the main window on seven known records and works its find window as a user would, by
 * shortcut, filter box, header click and menu, then checks what is shown or exported. For each
 * test, init writes both ledgers into a new fixture before the main window opens, and cleanup
 * fails the test if the dialogs noted a problem. Open brings up the find window with Ctrl+F, and
 * the tests reach its controls by object name through the fixture. Expected counts and sums follow
 * from WriteFixture and from records a test adds itself.
 */
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include "find_window/find_model.h"
#include "find_window/find_reports.h"
#include "find_window/find_window.h"
#include "ledger/ledger_page.h"
#include "support/file_helpers.h"
#include "support/window_fixture.h"

namespace {

// Makes 本月 December 2026 and 今年 the year 2026.
const QDateTime kNow(QDate(2026, 12, 20), QTime(10, 30));

// Amounts whose binary sums are not exact, so the figures must be formed as the statistics
// page forms them to match.
void WriteFixture()
{
    // The counts in the tests lean on these three incomes and four expenses. Five records fall in
    // December 2026, one in March 2026 and one in 2025, so 本月, 今年 and 全部 give 5, 6 and 7. "Bob"
    // and "BOB" differ in case to try the text filter. As doubles, 0.1 + 0.2 is
    // 0.30000000000000004, which must still show as 0.3.
    WriteLedger(LedgerKind::Income, {Record(3000.1, QDate(2026, 12, 1), "爸爸", "工资", "十二月"),
                                     Record(0.7, QDate(2026, 12, 3), "妈妈", "奖金", "Bonus"),
                                     Record(200, QDate(2025, 12, 31), "乖乖", "压岁钱")});
    WriteLedger(LedgerKind::Expense, {Record(0.1, QDate(2026, 12, 2), "爸爸", "餐饮", "早饭 with Bob"),
                                      Record(0.2, QDate(2026, 12, 5), "妈妈", "餐饮", "BOB 的茶"),
                                      Record(88.8, QDate(2026, 12, 19), "妈妈", "服装", "冬衣"),
                                      Record(35.3, QDate(2026, 3, 1), "乖乖", "已停用", "旧账")});
}

QStringList Column(const FindModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, column)).toString();
    return texts;
}

// Press, release, then the double-click event itself, as the window system delivers them.
void DoubleClick(QTableView* table, QPoint at)
{
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, table->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(table->viewport(), &twice);
}

} // namespace

class FindWindowTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menusAndOneInstance();
    void closesFromTheKeyboard_data();
    void closesFromTheKeyboard();
    void filtersApplyAsTheUserTypes();
    void categoriesIncludeOnesNoLongerListed();
    void sumsMatchTheStatisticsPage_data();
    void sumsMatchTheStatisticsPage();
    void headerClickSorts();
    void reopeningShowsTheResultAsNew();
    void amountsRightAlignedInTheNumberForm();
    void jumpShowsTheRecordOnItsLedgerPage();
    void noJumpWhileAdding();
    void changesElsewhereShowAtTheNextFilterChange();
    void categoryReportAndNarrowing();
    void reportsShowTheResultAsItIsWhenFirstShown_data();
    void reportsShowTheResultAsItIsWhenFirstShown();
    void monthReportUpdatesInPlace();
    void exportAsksBeforeReplacing();
    void exportEverythingFromTheMenu();

private:
    FindWindow& Open();
    std::unique_ptr<WindowFixture> f_;
    QString exportPath_;
};

void FindWindowTest::init()
{
    // The order matters: the fixture has to exist before the ledgers are written, and they have to
    // be there when its window opens.
    f_ = std::make_unique<WindowFixture>(kNow);
    WriteFixture();
    f_->Open();
    exportPath_ = f_->Base().File("导出.csv");
    // Reads exportPath_ each time it is called, so a test can set another path just before it
    // exports.
    f_->Window().SetExportPathChooser([this](QWidget*) { return exportPath_; });
}

void FindWindowTest::cleanup()
{
    QVERIFY2(f_->Dialogs().Problems().isEmpty(), qPrintable(f_->Dialogs().Problems().join(u'\n')));
    f_.reset();
}

FindWindow& FindWindowTest::Open()
{
    // The main window is made active again because the shortcut is its own, and an earlier find
    // window may have taken the focus.
    QApplication::setActiveWindow(&f_->Window());
    QTest::keyClick(&f_->Window(), Qt::Key_F, Qt::ControlModifier);
    FindWindow* window = f_->Window().findChild<FindWindow*>();
    if (window)
        (void)QTest::qWaitForWindowExposed(window);
    return *window;
}

void FindWindowTest::menusAndOneInstance()
{
    auto* query = f_->Find<QMenu>("查询菜单");
    auto* file = f_->Find<QMenu>("文件菜单");
    auto* find = f_->Window().findChild<QAction*>("查找记录");
    auto* exportAll = f_->Window().findChild<QAction*>("导出记录");
    QVERIFY(query->actions().contains(find));
    QVERIFY(file->actions().contains(exportAll));
    QCOMPARE(find->text(), QStringLiteral("查找记录(&F)…"));
    QCOMPARE(find->shortcut(), QKeySequence("Ctrl+F"));
    QCOMPARE(exportAll->text(), QStringLiteral("导出记录(&E)…"));
    QCOMPARE(exportAll->shortcut(), QKeySequence("Ctrl+E"));
    FindWindow& window = Open();
    QVERIFY(window.isVisible());
    QVERIFY(window.isWindow());
    QVERIFY(!window.isModal());
    // Closing and opening again must bring back the same window; a second FindWindow child would
    // make the count 2.
    window.close();
    Open();
    QCOMPARE(f_->Window().findChildren<FindWindow*>().size(), 1);
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 7 笔"));

    // These two clicks leave the income page in the midst of adding a record, and both menu
    // entries must be off meanwhile.
    f_->Click("按钮1");
    f_->Click("按钮5");
    QVERIFY(!find->isEnabled());
    QVERIFY(!exportAll->isEnabled());
}

void FindWindowTest::closesFromTheKeyboard_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Esc in the text box") << "文字框" << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Ctrl+W in the text box") << "文字框" << QKeySequence(QStringLiteral("Ctrl+W"));
    QTest::newRow("Esc in the results") << "结果表" << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Ctrl+W in the ledger box") << "账本框" << QKeySequence(QStringLiteral("Ctrl+W"));
}

void FindWindowTest::closesFromTheKeyboard()
{
    QFETCH(QString, focus);
    QFETCH(QKeySequence, keys);
    FindWindow& window = Open();
    QApplication::setActiveWindow(&window);
    auto* control = window.findChild<QWidget*>(focus);
    QVERIFY(control);
    control->setFocus();
    QTest::keySequence(control, keys);
    // Polled, since the closing may come only after further events have run. The main window must
    // stay open.
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(f_->Window().isVisible());
}

void FindWindowTest::filtersApplyAsTheUserTypes()
{
    Open();
    // Finds "Bob" and "BOB" in the notes, so case does not count.
    f_->Type("文字框", "bob");
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 2 笔"));
    f_->Type("文字框", "");
    auto* range = f_->Find<QComboBox>("期间框");
    range->setCurrentText("本月");
    // setCurrentText does not emit activated, the signal of a user's own choice, so the test sends
    // it. 本月 then fills both date boxes, and the result loses 200 (of 2025) and 35.3 (of March).
    emit range->activated(range->currentIndex());
    QCOMPARE(f_->Find<QDateEdit>("起始日期框")->date(), QDate(2026, 12, 1));
    QCOMPARE(f_->Find<QDateEdit>("截止日期框")->date(), QDate(2026, 12, 31));
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 5 笔"));
    // The filters work together: 妈妈 leaves 0.7, 0.2 and 88.8, then 支出 takes away 0.7 and the lower
    // limit of 1 takes away 0.2.
    f_->Find<QComboBox>("成员框")->setCurrentText("妈妈");
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 3 笔"));
    f_->Find<QComboBox>("账本框")->setCurrentText("支出");
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 2 笔"));
    f_->Type("金额下限框", "1");
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 1 笔"));
    QCOMPARE(f_->Text("支出合计"), QStringLiteral("支出 88.8 元"));
    // A date set by hand turns the range to 自定. Ending on the 18th drops the 88.8 of the 19th, and
    // the empty result shows 0 rather than a blank.
    f_->Find<QDateEdit>("截止日期框")->setDate(QDate(2026, 12, 18));
    QCOMPARE(f_->Text("期间框"), QStringLiteral("自定"));
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 0 笔"));
    QCOMPARE(f_->Text("盈余合计"), QStringLiteral("盈余 0 元"));
}

void FindWindowTest::categoriesIncludeOnesNoLongerListed()
{
    Open();
    auto* list = f_->Find<QListWidget>("类别列表");
    const QList<QListWidgetItem*> old = list->findItems("已停用", Qt::MatchExactly);
    QCOMPARE(old.size(), 1);
    QVERIFY(!list->findItems("工资", Qt::MatchExactly).isEmpty());
    old.front()->setCheckState(Qt::Checked);
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 1 笔"));
    // Ticking a second category widens the result: a record needs to match just one of them, so 1
    // becomes 2.
    list->findItems("工资", Qt::MatchExactly).front()->setCheckState(Qt::Checked);
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 2 笔"));
}

void FindWindowTest::sumsMatchTheStatisticsPage_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("figures");
    QTest::newRow("本月 and the month figures") << "本月"
                                                << "按钮36" << QStringList{"月收入", "月支出", "月盈余"};
    QTest::newRow("今年 and the year figures") << "今年"
                                               << "按钮37" << QStringList{"年收入", "年支出", "年盈余"};
    QTest::newRow("全部 and the all-time figures") << "全部"
                                                   << "按钮16" << QStringList{"总收入", "总支出", "盈余"};
}

void FindWindowTest::sumsMatchTheStatisticsPage()
{
    QFETCH(QString, range);
    QFETCH(QString, button);
    QFETCH(QStringList, figures);
    // Added in another order, these amounts give another double: the figures must be summed in
    // record order, as the statistics page sums them.
    WriteLedger(LedgerKind::Expense, {Record(0.1, QDate(2026, 12, 2)), Record(0.2, QDate(2026, 12, 5)),
                                      Record(0.3, QDate(2026, 12, 19)), Record(35.3, QDate(2026, 3, 1))});
    // In doubles 0.1 + 0.2 + 0.3, the order just written, gives 0.6000000000000001, while 0.3 +
    // 0.2 + 0.1 gives 0.6.
    Open();
    auto* rangeBox = f_->Find<QComboBox>("期间框");
    rangeBox->setCurrentText(range);
    emit rangeBox->activated(rangeBox->currentIndex());
    const QStringList sums{f_->Text("收入合计"), f_->Text("支出合计"), f_->Text("盈余合计")};
    f_->Click("按钮3");
    f_->Click(button);
    const QStringList labels{"收入 ", "支出 ", "盈余 "};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sums[i], labels[i] + f_->Text(figures[i]));
}

void FindWindowTest::headerClickSorts()
{
    FindWindow& window = Open();
    auto* table = f_->Find<QTableView>("结果表");
    QHeaderView* header = table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    // Sorted as numbers: as texts, 200 would come before 35.3.
    QCOMPARE(Column(window.Model(), 2), (QStringList{"0.1", "0.2", "0.7", "35.3", "88.8", "200", "3000.1"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    QCOMPARE(Column(window.Model(), 2).front(), QStringLiteral("3000.1"));
    // The sort holds for the next result.
    f_->Type("文字框", "bob");
    QCOMPARE(Column(window.Model(), 2), (QStringList{"0.2", "0.1"}));
}

void FindWindowTest::reopeningShowsTheResultAsNew()
{
    FindWindow& window = Open();
    QHeaderView* header = f_->Find<QTableView>("结果表")->horizontalHeader();
    // Sorting by amount and then by person must keep the amount order within each person, so the
    // sort has to be stable: 乖乖 gets 35.3 before 200, and 妈妈 0.2, 0.7, 88.8.
    for (const int column : {2, 3})
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    // Each person's rows in the amount order just made.
    const QStringList byAmount{"0.1", "3000.1", "35.3", "200", "0.2", "0.7", "88.8"};
    QCOMPARE(Column(window.Model(), 2), byAmount);
    window.hide();
    Open();
    // Shown again, the records are taken afresh: each person's rows in record order, income first.
    const QStringList inRecordOrder{"3000.1", "0.1", "200", "35.3", "0.7", "0.2", "88.8"};
    // The sort by person still holds, but the earlier order by amount is gone: the rows of 爸爸
    // change from 0.1, 3000.1 to 3000.1, 0.1.
    QCOMPARE(Column(window.Model(), 2), inRecordOrder);
    window.hide();
    Open();
    QCOMPARE(Column(window.Model(), 2), inRecordOrder);
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 7 笔"));
}

void FindWindowTest::amountsRightAlignedInTheNumberForm()
{
    FindWindow& window = Open();
    const FindModel& model = window.Model();
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("日期"));
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("备注"));
    // Unsorted rows come in record order, income first: row 0 is the 3000.1, and row 3, after
    // three incomes, is the first expense.
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("2026年12月1日"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("3000.1"));
    QCOMPARE(Qt::Alignment(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt()),
             Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(model.data(model.index(3, 1)).toString(), QStringLiteral("支出"));
}

void FindWindowTest::jumpShowsTheRecordOnItsLedgerPage()
{
    Open();
    f_->Type("文字框", "冬衣");
    auto* table = f_->Find<QTableView>("结果表");
    const QRect cell = table->visualRect(table->model()->index(0, 0));
    DoubleClick(table, cell.center());
    // 冬衣 is the third expense. Record numbers count from 1 and list rows from 0, so the same
    // record is 3 in the store and 2 in the list box.
    QCOMPARE(f_->Window().CurrentPage(), 2);
    QCOMPARE(f_->Store().OpenPath(), LedgerPath(LedgerKind::Expense));
    QCOMPARE(f_->Store().RecordNumber(), 3);
    QCOMPARE(f_->Text("支出框"), QStringLiteral("88.8"));
    QCOMPARE(f_->Find<ListBox>("支出明细超级列表框")->SelectedRow(), 2);
    // Enter does the same; the record stays current for the page's buttons.
    f_->Type("文字框", "Bonus");
    // Enter acts on the current row, so the table gets the focus and a current row first. Bonus is
    // the second income, hence record 2 on page 1.
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, 0));
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(f_->Window().CurrentPage(), 1);
    QCOMPARE(f_->Text("进帐框"), QStringLiteral("0.7"));
    QCOMPARE(f_->Store().RecordNumber(), 2);
}

void FindWindowTest::noJumpWhileAdding()
{
    FindWindow& window = Open();
    f_->Click("按钮1");
    f_->Click("按钮5");
    QCOMPARE(f_->Text("按钮5"), QStringLiteral("保存添加")); // still adding
    auto* table = f_->Find<QTableView>("结果表");
    // Row 5 is the second expense, as three incomes come first, so a jump would change both the
    // page and the open ledger.
    DoubleClick(table, table->visualRect(table->model()->index(5, 0)).center());
    QCOMPARE(f_->Window().CurrentPage(), 1);
    QCOMPARE(f_->Text("按钮5"), QStringLiteral("保存添加")); // still adding
    QCOMPARE(f_->Store().OpenPath(), LedgerPath(LedgerKind::Income));
    // Filtering while adding leaves the ledger being added to open.
    f_->Type("文字框", "茶");
    // The record found is an expense, yet the income ledger must stay the open one, since the
    // record being added belongs there.
    QCOMPARE(window.Model().rowCount(), 1);
    QCOMPARE(f_->Store().OpenPath(), LedgerPath(LedgerKind::Income));
}

void FindWindowTest::changesElsewhereShowAtTheNextFilterChange()
{
    FindWindow& window = Open();
    QCOMPARE(window.Model().rowCount(), 7);
    // Another program adds a record behind the store's back.
    QVERIFY(RunSql(LedgerPath(LedgerKind::Expense),
                   "INSERT INTO \"记录\" VALUES (12, '2026-12-20', '乖乖', '零食', '冰棍');"));
    // Typing makes the window read the ledgers again, so 冰棍 is found without the store having been
    // told of it.
    f_->Type("文字框", "冰");
    QCOMPARE(window.Model().rowCount(), 1);
    // A change through the pages shows when the window is shown again.
    window.hide();
    // Button 11 is clicked twice, first to begin adding an expense and then to save it.
    f_->Click("按钮2");
    f_->Click("按钮11");
    f_->Type("支出框", "7");
    f_->Find<QPlainTextEdit>("支出备注框")->setPlainText("冰淇淋");
    f_->Click("按钮11");
    Open();
    // The text filter outlives the hiding: 冰 now matches 冰棍 and 冰淇淋, and 12 + 7 gives 19.
    QCOMPARE(window.Model().rowCount(), 2);
    QCOMPARE(f_->Text("支出合计"), QStringLiteral("支出 19 元"));
}

void FindWindowTest::categoryReportAndNarrowing()
{
    FindWindow& window = Open();
    f_->Find<QTabWidget>("页签")->setCurrentIndex(1);
    QPieSeries* pie = window.Reports().Pie();
    // The expenses are 88.8 + 35.3 + 0.3 = 124.4, so 服装 has 71.4% and 已停用 28.4%. Slices and table
    // rows run from the largest down.
    QCOMPARE(pie->count(), 3);
    // The pie names a slice with its share; the table beside it gives the amount.
    QCOMPARE(pie->slices()[0]->label(), QStringLiteral("服装 71.4%"));
    QCOMPARE(pie->slices()[1]->label(), QStringLiteral("已停用 28.4%"));
    auto* table = f_->Find<QTableWidget>("类别表");
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("88.8"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("35.3"));
    QCOMPARE(table->item(2, 0)->text(), QStringLiteral("餐饮"));
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("0.3")); // 0.1 + 0.2, summed exactly
    QCOMPARE(table->item(2, 3)->text(), QStringLiteral("2"));
    f_->Find<QComboBox>("报表账本框")->setCurrentText("收入");
    QCOMPARE(pie->count(), 3);
    // 3000.1 of 3000.1 + 0.7 + 200 = 3200.8.
    QCOMPARE(pie->slices()[0]->label(), QStringLiteral("工资 93.7%"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("3000.1"));

    f_->Find<QComboBox>("报表账本框")->setCurrentText("支出");
    // A click on a table row leads back to the result tab, with that row's category as the filter.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(2, 0)).center());
    QCOMPARE(f_->Find<QTabWidget>("页签")->currentIndex(), 0);
    QCOMPARE(window.CurrentFilter().categories, QStringList{"餐饮"});
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 2 笔"));
    // The first slice is still 服装, although the filter was just narrowed to 餐饮. Clicking it
    // replaces the chosen category instead of adding a second one.
    emit pie->clicked(pie->slices()[0]);
    QCOMPARE(window.CurrentFilter().categories, QStringList{"服装"});
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 1 笔"));
}

void FindWindowTest::reportsShowTheResultAsItIsWhenFirstShown_data()
{
    QTest::addColumn<bool>("otherProgram"); // else the 家庭成员 filter is changed
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("expenseRows"); // category and amount, as the table shows them
    // 妈妈 has three records, of which 88.8 and 0.2 are expenses. In the other row all seven stay
    // and the new 12 for 零食 takes its place by amount, between 35.3 and 0.3.
    QTest::newRow("a filter changed on the 查找 tab") << false << "共 3 笔" << QStringList{"服装 88.8", "餐饮 0.2"};
    QTest::newRow("a record another program added, followed on the 查找 tab")
        << true << "共 8 笔" << QStringList{"服装 88.8", "已停用 35.3", "零食 12", "餐饮 0.3"};
}

// The window sums the reports of each result beside it, before they are shown: what they show
// is the result of the moment they are looked at.
void FindWindowTest::reportsShowTheResultAsItIsWhenFirstShown()
{
    QFETCH(bool, otherProgram);
    QFETCH(QString, count);
    QFETCH(QStringList, expenseRows);
    Open();
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 7 笔"));
    if (otherProgram)
        QVERIFY(RunSql(LedgerPath(LedgerKind::Expense),
                       "INSERT INTO \"记录\" VALUES (12, '2026-12-20', '乖乖', '零食', '冰棍');"));
    else
        f_->Find<QComboBox>("成员框")->setCurrentText("妈妈");
    // Waits, because after another program's write nothing in the window has been touched, and it
    // has to notice the change by itself. Only then is the reports tab shown for the first time.
    QTRY_COMPARE(f_->Text("笔数标签"), count);
    f_->Find<QTabWidget>("页签")->setCurrentIndex(1);
    auto* table = f_->Find<QTableWidget>("类别表");
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, 0)->text() + u' ' + table->item(row, 1)->text();
    QCOMPARE(rows, expenseRows);
}

void FindWindowTest::monthReportUpdatesInPlace()
{
    FindWindow& window = Open();
    auto* range = f_->Find<QComboBox>("期间框");
    range->setCurrentText("今年");
    emit range->activated(range->currentIndex());
    f_->Find<QTabWidget>("页签")->setCurrentIndex(1);
    FindReports& reports = window.Reports();
    QBarSet* income = reports.IncomeBars();
    // 今年 covers all twelve months, with records or without. Bar 0 is January, so 11 is December, 5
    // the empty June and 2 March.
    QCOMPARE(income->count(), 12);
    QCOMPARE(reports.MonthAxis()->categories().front(), QStringLiteral("2026-01"));
    QCOMPARE(income->at(11), 3000.1 + 0.7);
    QCOMPARE(income->at(5), 0.0);
    QCOMPARE(reports.ExpenseBars()->at(2), 35.3);
    QCOMPARE(reports.SurplusLine()->count(), 12);
    // March has no income, so its surplus is 0 − 35.3.
    QCOMPARE(reports.SurplusLine()->at(2).y(), -35.3);
    QPieSeries* pie = reports.Pie();
    f_->Find<QComboBox>("成员框")->setCurrentText("妈妈");
    // The same bar set and pie must be filled anew, not replaced: the pointers taken before the
    // filter change go on being used below.
    QCOMPARE(reports.IncomeBars(), income);
    QCOMPARE(reports.Pie(), pie);
    QCOMPARE(income->at(11), 0.7);
    QCOMPARE(reports.ExpenseBars()->at(2), 0.0);
    range->setCurrentText("全部");
    emit range->activated(range->currentIndex());
    QCOMPARE(income->count(), 1); // 妈妈's records are all of 2026-12
    f_->Find<QComboBox>("成员框")->setCurrentText("全部");
    // 全部 runs from the first month with a record to the last, the empty ones between included:
    // 2025-12 to 2026-12 makes 13.
    QCOMPARE(income->count(), 13);
    QCOMPARE(reports.MonthAxis()->categories().front(), QStringLiteral("2025-12"));
    QCOMPARE(income->at(0), 200.0);
}

void FindWindowTest::exportAsksBeforeReplacing()
{
    Open();
    f_->Type("文字框", "bob");
    QVERIFY(WriteFileBytes(exportPath_, "earlier"));
    // After a No the file must still hold what it held before.
    f_->Dialogs().AnswerNo();
    f_->Click("导出按钮");
    QCOMPARE(FileBytes(exportPath_), QByteArray("earlier"));
    f_->Dialogs().AnswerYes();
    f_->Click("导出按钮");
    const QByteArray csv = FileBytes(exportPath_);
    // Three line ends are the header and the two records found, so the export holds the filtered
    // result and not all seven records.
    QCOMPARE(csv.count("\r\n"), 3);
    QVERIFY(csv.contains("BOB 的茶"));
    QCOMPARE(f_->Dialogs().Boxes().back().text, QStringLiteral("已导出 2 条记录到 %1").arg(exportPath_));
    // The first box is the question from the round answered No; the last, checked above, is the
    // report of the finished export.
    QCOMPARE(f_->Dialogs().Boxes().front().icon, MessageIcon::Question);
}

void FindWindowTest::exportEverythingFromTheMenu()
{
    // Set before the shortcut, as the chooser reads it during the export. Nothing exists at this
    // path yet, so the report is the only box; a question about replacing would make it two.
    exportPath_ = f_->Base().File("全部.xlsx");
    QApplication::setActiveWindow(&f_->Window());
    QTest::keyClick(&f_->Window(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(QFile::exists(exportPath_));
    QCOMPARE(f_->Dialogs().Boxes().size(), 1);
    QCOMPARE(f_->Dialogs().Boxes().front().text, QStringLiteral("已导出 7 条记录到 %1").arg(exportPath_));
    // The folder does not exist, so the export cannot succeed, and the user must be told in an
    // error box.
    exportPath_ = f_->Base().File("没有这个目录/全部.csv");
    f_->Window().ExportEverything();
    QCOMPARE(f_->Dialogs().Boxes().back().icon, MessageIcon::Error);
    QVERIFY(f_->Dialogs().Boxes().back().text.startsWith(QStringLiteral("无法导出到 ")));
}

QTEST_MAIN(FindWindowTest)
#include "test_find_window.moc"
