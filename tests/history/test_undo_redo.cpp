/*
 * Makes changes through the real window's buttons, lists and shortcuts, takes them back and makes
 * them again with the 撤销 and 重做 actions, and compares what the data files hold after each step.
 * The files are seeded before the window opens, and the list rows, rowids and expected texts used
 * later all rest on that seed. A change is named by a short text, turned into clicks by one
 * helper, and its result is read from disk as a snapshot. Snapshots are compared field by field,
 * or as one line of text where a table has to hold the expectation. Some tests also alter a file
 * with SQL between two steps, to see the step refused and the file's bytes left as they were.
 */
#include <QAction>
#include <QTest>

#include "bills/import_files.h"
#include "import_window/import_window.h"
#include "support/file_helpers.h"
#include "support/page_texts.h"
#include "support/window_fixture.h"

namespace {

// Later than the dates of the seeded records, which run from 1 to 5 December.
const QDateTime kNow(QDate(2026, 12, 20), QTime(9, 30));

// Amounts and persons all differ, so a lost, moved or swapped record shows in Describe's text.
// Written in this order they take rowids 1 to 3, which is why the SQL further down finds an added
// income at rowid 4.
std::vector<LedgerRecord> Incomes()
{
    return {Record(100, QDate(2026, 12, 1), "妈妈", "工资", "一"),
            Record(200, QDate(2026, 12, 2), "爸爸", "奖金", "二"),
            Record(300, QDate(2026, 12, 3), "乖乖", "利息", "三")};
}

// Everything the four data files hold, read back behind the program's back.
struct FilesHold {
    std::vector<LedgerRecord> incomes;
    std::vector<LedgerRecord> expenses;
    QStringList incomeCategories;
    QStringList expenseCategories;
    qint64 importLogEntries = 0;
    // Compares whole records, with date, category and note, which Describe leaves out. Comparing
    // two snapshots is therefore the stricter check.
    friend bool operator==(const FilesHold&, const FilesHold&) = default;
};

// A log that can't be opened counts as 0, the same as an empty one, so "log 0" doesn't tell
// whether the file exists.
qint64 ImportLogEntries()
{
    RecordStore store;
    return store.Open(ImportLogPath()) ? store.RecordCount() : 0;
}

FilesHold ReadFiles()
{
    return {ReadLedger(LedgerKind::Income), ReadLedger(LedgerKind::Expense), ReadCategories(LedgerKind::Income),
            ReadCategories(LedgerKind::Expense), ImportLogEntries()};
}

// The seed gives "100/妈妈,200/爸爸,300/乖乖 | 40/爸爸 | 工资,奖金 | 餐饮,交通 | log 0". Changing the format means
// rewriting the expected texts in both tables. QString::number keeps six significant digits:
// enough for the amounts here, but 12345.67 would come out as 12345.7.
QString Describe(const FilesHold& files)
{
    QStringList parts;
    for (const auto* ledger : {&files.incomes, &files.expenses}) {
        QStringList amounts;
        for (const LedgerRecord& record : *ledger)
            amounts << QString::number(record.amount) + u'/' + record.person;
        // An empty ledger still adds its (empty) part, so the later parts keep their places.
        parts << amounts.join(u',');
    }
    parts << files.incomeCategories.join(u',') << files.expenseCategories.join(u',')
          << QStringLiteral("log %1").arg(files.importLogEntries);
    return parts.join(QStringLiteral(" | "));
}

} // namespace

// Undo and redo of each kind of confirmed change, through the 编辑 menu of the real window, with
// the files read back after each step.
class UndoRedoTest final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each test function, and for each row of a table,
    // so no row sees the changes of another.
    void init();
    void cleanup();
    void undoAndRedoEachKindOfChange_data();
    void undoAndRedoEachKindOfChange();
    void undoRefusedWhenAnotherProgramChangedTheRecord_data();
    void undoRefusedWhenAnotherProgramChangedTheRecord();
    void redoAfterARefusedUndo();
    void aNewChangeEndsTheRedo();
    void undoesEveryChangeInOrderBackToTheStart();
    void noUndoWhileAdding();

private:
    // Makes one change the way the user does, by its name in the tables.
    void Make(const QString& change);
    void Undo() { Action("撤销")->trigger(); }
    void Redo() { Action("重做")->trigger(); }
    // Looks the action up by its object name, since its text changes with the step it offers. An
    // unknown name gives nullptr, which the callers don't expect.
    QAction* Action(const char* name) { return f_->Window().findChild<QAction*>(QString::fromUtf8(name)); }
    std::unique_ptr<WindowFixture> f_;
};

void UndoRedoTest::init()
{
    f_ = std::make_unique<WindowFixture>(kNow);
    WriteLedger(LedgerKind::Income, Incomes());
    WriteLedger(LedgerKind::Expense, {Record(40, QDate(2026, 12, 5), "爸爸", "餐饮", "午饭")});
    WriteCategories(LedgerKind::Income, {"工资", "奖金"});
    WriteCategories(LedgerKind::Expense, {"餐饮", "交通"});
    QVERIFY(QTest::qWaitForWindowActive(&f_->Open()));
}

void UndoRedoTest::cleanup()
{
    // Read before the reset, which destroys the fixture the dialogs belong to.
    QCOMPARE(f_->Dialogs().Problems(), QStringList());
    f_.reset();
}

// Each branch goes to its own page first, so changes can follow one another in any order as long
// as the rows they select are there.
void UndoRedoTest::Make(const QString& change)
{
    WindowFixture& f = *f_;
    const LedgerPageTexts& in = LedgerTexts(LedgerKind::Income);
    const LedgerPageTexts& out = LedgerTexts(LedgerKind::Expense);
    // The first click on the add button starts an entry, the second one saves it. The person is
    // not typed; the tables expect the new record under 爸爸.
    if (change == "add income") {
        f.Click(in.pageButton);
        f.Click(in.addButton);
        f.Type(in.amountBox, "49.75");
        f.Click(in.addButton);
    } else if (change == "add expense") {
        f.Click(out.pageButton);
        f.Click(out.addButton);
        f.Type(out.amountBox, "8.5");
        f.Click(out.addButton);
    } else if (change == "modify income") {
        // Row 1 of the seed is the income of 200. Only its amount is typed over, so the rest of
        // the record has to survive the change.
        f.Click(in.pageButton);
        f.SelectRow(in.detailList, 1);
        f.Type(in.amountBox, "12.5");
        // The answer is lined up before the click, because the question comes up while the click
        // is still being handled.
        f.Dialogs().AnswerYes();
        f.Click(in.modifyButton);
    } else if (change == "delete income") {
        f.Click(in.pageButton);
        f.SelectRow(in.detailList, 1);
        f.Dialogs().AnswerYes();
        f.Click(in.deleteButton);
    } else if (change == "delete expense") {
        f.Click(out.pageButton);
        f.SelectRow(out.detailList, 0);
        f.Dialogs().AnswerYes();
        f.Click(out.deleteButton);
    } else if (change == "add category") {
        f.Click("按钮15");
        f.Type("编辑框2", "利息");
        f.Dialogs().AnswerYes();
        f.Click("按钮28");
    } else if (change == "modify category") {
        f.Click("按钮15");
        // Row 1 of the seeded expense categories is 交通, which becomes 车费.
        f.SelectRow("支出内容列表框", 1);
        f.Type("编辑框3", "车费");
        f.Dialogs().AnswerYes();
        f.Click("按钮32");
    } else if (change == "delete category") {
        f.Click("按钮15");
        f.SelectRow("收入内容列表框", 0);
        f.Dialogs().AnswerYes();
        f.Click("按钮30");
    } else if (change == "import bill") {
        f.Window().SetBillFileChooser(
            [] { return QStringList{QStringLiteral(QINGHE_BILL_FIXTURES "/alipay_2023.csv")}; });
        QTest::keyClick(&f.Window(), Qt::Key_I, Qt::ControlModifier);
        // Looked up right after the key press, so the preview has to open during it and must not
        // block.
        auto* window = f.Window().findChild<ImportWindow*>();
        QVERIFY(window);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("导入按钮")), Qt::LeftButton);
    } else {
        // A misspelt name in a table fails here instead of passing as a change that did nothing.
        QFAIL(qPrintable("no such change: " + change));
    }
}

void UndoRedoTest::undoAndRedoEachKindOfChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("undoCaption");
    QTest::addColumn<QString>("afterChange"); // the files after the change, as Describe writes them

    QTest::newRow("add an income record")
        << "add income"
        << "撤销(&U)：添加 本次进帐:49.75"
        << "100/妈妈,200/爸爸,300/乖乖,49.75/爸爸 | 40/爸爸 | 工资,奖金 | 餐饮,交通 | log 0";
    QTest::newRow("add an expense record")
        << "add expense"
        << "撤销(&U)：添加 本次支出:8.5"
        << "100/妈妈,200/爸爸,300/乖乖 | 40/爸爸,8.5/爸爸 | 工资,奖金 | 餐饮,交通 | log 0";
    QTest::newRow("modify a record") << "modify income"
                                     << "撤销(&U)：修改 本次进帐:12.5"
                                     << "100/妈妈,12.5/爸爸,300/乖乖 | 40/爸爸 | 工资,奖金 | 餐饮,交通 | log 0";
    // Taken from the middle so that an undo putting the record back at the end would give
    // 100,300,200 and fail.
    QTest::newRow("delete a record from the middle") << "delete income"
                                                     << "撤销(&U)：删除 本次进帐:200"
                                                     << "100/妈妈,300/乖乖 | 40/爸爸 | 工资,奖金 | 餐饮,交通 | log 0";
    // The two spaces between the bars are the emptied expense ledger.
    QTest::newRow("delete the only expense") << "delete expense"
                                             << "撤销(&U)：删除 本次支出:40"
                                             << "100/妈妈,200/爸爸,300/乖乖 |  | 工资,奖金 | 餐饮,交通 | log 0";
    QTest::newRow("add a category") << "add category"
                                    << "撤销(&U)：添加 收入项:利息"
                                    << "100/妈妈,200/爸爸,300/乖乖 | 40/爸爸 | 工资,奖金,利息 | 餐饮,交通 | log 0";
    QTest::newRow("modify a category") << "modify category"
                                       << "撤销(&U)：修改 支出项:车费"
                                       << "100/妈妈,200/爸爸,300/乖乖 | 40/爸爸 | 工资,奖金 | 餐饮,车费 | log 0";
    // One income and six expenses make the 7 of the caption and the 7 log entries. A single undo
    // has to take back both ledgers and the log, since the test then expects 撤销 to be disabled.
    QTest::newRow("import a bill, one step")
        << "import bill"
        << "撤销(&U)：导入账单 7 笔"
        << "100/妈妈,200/爸爸,300/乖乖,3000/爸爸 | 40/爸爸,49.74/爸爸,23.5/爸爸,-15.66/爸爸,50/爸爸,32/爸爸,8/爸爸 | "
           "工资,奖金 | 餐饮,交通 | log 7";
    // The income of 100 is booked under 工资 and stays in the ledger when that category goes.
    QTest::newRow("delete a category") << "delete category"
                                       << "撤销(&U)：删除 收入项:工资"
                                       << "100/妈妈,200/爸爸,300/乖乖 | 40/爸爸 | 奖金 | 餐饮,交通 | log 0";
}

// Goes through change, undo and redo once. The text from the table checks the change itself; the
// two snapshots then check that undo and redo land exactly on the state before and after it.
void UndoRedoTest::undoAndRedoEachKindOfChange()
{
    QFETCH(QString, change);
    QFETCH(QString, undoCaption);
    QFETCH(QString, afterChange);
    const FilesHold before = ReadFiles();
    QVERIFY(!Action("撤销")->isEnabled());
    Make(change);
    const FilesHold after = ReadFiles();
    QCOMPARE(Describe(after), afterChange);
    QCOMPARE(Action("撤销")->text(), undoCaption);
    // Drops the questions the change itself asked, so that the dialog checks below see those of
    // undo and redo alone.
    f_->Dialogs().Clear();

    Undo();
    QCOMPARE(ReadFiles(), before); // the record back in its place, with every field
    // Cuts off the menu's prefix: "撤销(&U)：添加 本次进帐:49.75" leaves "添加 本次进帐:49.75", which the status
    // line and the redo caption repeat.
    const QString description = undoCaption.mid(QStringLiteral("撤销(&U)：").size());
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("已撤销：") + description);
    QCOMPARE(Action("重做")->text(), QStringLiteral("重做(&R)：") + description);
    QVERIFY(!Action("撤销")->isEnabled());
    QCOMPARE(f_->Dialogs().Texts(), QStringList()); // no undo asks a question

    Redo();
    QCOMPARE(ReadFiles(), after);
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("已重做：") + description);
    QCOMPARE(Action("撤销")->text(), undoCaption);
    QVERIFY(!Action("重做")->isEnabled());
    QCOMPARE(f_->Dialogs().Texts(), QStringList());
}

// The SQL addresses records by rowid: an added income is 4 after three seeded ones, an added
// category 3 after two, and the modified income is 2. The last column shows the other program's
// data still in place after the refusal.
void UndoRedoTest::undoRefusedWhenAnotherProgramChangedTheRecord_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("which"); // which file another program changes after the change
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("filesAfter");
    const QString income = "income";
    QTest::newRow("added record changed")
        << "add income" << income << QByteArray("UPDATE \"记录\" SET \"进帐人\"='妈妈' WHERE rowid=4")
        << "100/妈妈,200/爸爸,300/乖乖,49.75/妈妈 | 40/爸爸 | 工资,奖金 | 餐饮,交通 | log 0";
    // The record the undo would remove is already gone, and that too is a refusal, not a success.
    QTest::newRow("added record deleted") << "add income" << income << QByteArray("DELETE FROM \"记录\" WHERE rowid=4")
                                          << "100/妈妈,200/爸爸,300/乖乖 | 40/爸爸 | 工资,奖金 | 餐饮,交通 | log 0";
    QTest::newRow("modified record changed")
        << "modify income" << income << QByteArray("UPDATE \"记录\" SET \"本次进帐\"=13 WHERE rowid=2")
        << "100/妈妈,13/爸爸,300/乖乖 | 40/爸爸 | 工资,奖金 | 餐饮,交通 | log 0";
    // Deleting the one expense frees rowid 1. The other program's record takes it, so putting the
    // old one back would overwrite or displace a stranger's record.
    QTest::newRow("deleted record's place taken")
        << "delete expense"
        << "expense"
        << QByteArray("INSERT INTO \"记录\"(rowid,\"本次支出\",\"支出时间\",\"支出人\",\"支出项\",\"支出备注\") "
                      "VALUES(1,7,'2026-12-06','乖乖','零食','')")
        << "100/妈妈,200/爸爸,300/乖乖 | 7/乖乖 | 工资,奖金 | 餐饮,交通 | log 0";
    QTest::newRow("added category changed")
        << "add category"
        << "income categories" << QByteArray("UPDATE \"记录\" SET \"收入项内容\"='利息收入' WHERE rowid=3")
        << "100/妈妈,200/爸爸,300/乖乖 | 40/爸爸 | 工资,奖金,利息收入 | 餐饮,交通 | log 0";
}

void UndoRedoTest::undoRefusedWhenAnotherProgramChangedTheRecord()
{
    QFETCH(QString, change);
    QFETCH(QString, which);
    QFETCH(QByteArray, sql);
    QFETCH(QString, filesAfter);
    // Any name other than the two ledgers' leads to the income categories.
    const QString file = which == "income"    ? LedgerPath(LedgerKind::Income)
                         : which == "expense" ? LedgerPath(LedgerKind::Expense)
                                              : CategoryPath(LedgerKind::Income);
    Make(change);
    const QString caption = Action("撤销")->text();
    QVERIFY(RunSql(file, sql.constData()));
    // Taken after the SQL, so a difference later can come from the undo alone.
    const QByteArray bytes = FileBytes(file);

    Undo();
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("撤销失败：这条记录已被另一个程序改过"));
    QCOMPARE(FileBytes(file), bytes); // nothing written
    QCOMPARE(Describe(ReadFiles()), filesAfter);
    QCOMPARE(Action("撤销")->text(), caption); // still the next one to undo
    QVERIFY(!Action("重做")->isEnabled());
}

// A refused undo must not cost the user the redo of a step undone earlier. The expense is undone,
// the income's undo is refused, and the expense can still be redone.
void UndoRedoTest::redoAfterARefusedUndo()
{
    Make("add income"); // 49.75, row 4
    Make("add expense");
    Undo(); // the expense goes
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(1));
    // Changes just the note, so the refusal shows that amount and person are not the only fields
    // compared.
    QVERIFY(RunSql(LedgerPath(LedgerKind::Income), "UPDATE \"记录\" SET \"进帐备注\"='改过' WHERE rowid=4"));
    Undo(); // the income was changed elsewhere: refused
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("撤销失败：这条记录已被另一个程序改过"));
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(4));
    Redo(); // the expense taken back before comes again
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("已重做：添加 本次支出:8.5"));
    QCOMPARE(ReadLedger(LedgerKind::Expense).back().amount, 8.5);

    // A redo is refused in the same way: another program took the place of the record.
    Undo();
    QVERIFY(RunSql(LedgerPath(LedgerKind::Expense), "UPDATE \"记录\" SET \"支出备注\"='x' WHERE rowid=1"));
    // Names no rowid, so SQLite takes one above the largest. The undo left row 1 alone, which
    // gives 2, the place the redo needs.
    QVERIFY(RunSql(LedgerPath(LedgerKind::Expense),
                   "INSERT INTO \"记录\" VALUES(9,'2026-12-07','妈妈','水果','')")); // takes row 2
    const QByteArray bytes = FileBytes(LedgerPath(LedgerKind::Expense));
    Redo();
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("重做失败：这条记录已被另一个程序改过"));
    QCOMPARE(FileBytes(LedgerPath(LedgerKind::Expense)), bytes);
}

// Once something new is done, the undone income must not come back, neither by the menu nor by its
// shortcut.
void UndoRedoTest::aNewChangeEndsTheRedo()
{
    Make("add income"); // 49.75
    Undo();
    QVERIFY(Action("重做")->isEnabled());
    Make("add expense"); // 8.5
    QVERIFY(!Action("重做")->isEnabled());
    // Pressed although the action is disabled; the files then show that 49.75 stayed away.
    QTest::keyClick(&f_->Window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Describe(ReadFiles()),
             QStringLiteral("100/妈妈,200/爸爸,300/乖乖 | 40/爸爸,8.5/爸爸 | 工资,奖金 | 餐饮,交通 | log 0"));
    QCOMPARE(Action("撤销")->text(), QStringLiteral("撤销(&U)：添加 本次支出:8.5"));
}

void UndoRedoTest::undoesEveryChangeInOrderBackToTheStart()
{
    const FilesHold start = ReadFiles();
    // The order is part of the test: modify and delete both work on row 1 of the income list, and
    // the last change adds to an expense ledger emptied two steps before.
    const QStringList changes{"add income",     "modify income",   "delete income", "add category",
                              "delete expense", "modify category", "add expense"};
    // states[i] holds the files after i changes: eight states for seven changes, the first being
    // the seed.
    std::vector<FilesHold> states{start};
    for (const QString& change : changes) {
        Make(change);
        states.push_back(ReadFiles());
    }
    // Starts one before the last state, which the files hold already, so seven undos lead back to
    // the seed.
    for (auto state = states.rbegin() + 1; state != states.rend(); ++state) {
        QVERIFY(Action("撤销")->isEnabled());
        QTest::keyClick(&f_->Window(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Describe(ReadFiles()), Describe(*state));
    }
    QVERIFY(!Action("撤销")->isEnabled());
    // The loop compares the short text, which reads well in a failure; this compares each field.
    QCOMPARE(ReadFiles(), start);
    for (size_t i = 1; i < states.size(); ++i) {
        QTest::keyClick(&f_->Window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Describe(ReadFiles()), Describe(states[i]));
    }
}

// While a new record is being entered, undo is locked, and it comes back when the entry is
// cancelled.
void UndoRedoTest::noUndoWhileAdding()
{
    Make("add income");
    const LedgerPageTexts& in = LedgerTexts(LedgerKind::Income);
    f_->Click(in.addButton);
    QVERIFY(!Action("撤销")->isEnabled());
    QTest::keyClick(&f_->Window(), Qt::Key_Z, Qt::ControlModifier);
    // Three seeded and one added: the shortcut took nothing away.
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(4));
    f_->Click(in.cancelButton);
    QVERIFY(Action("撤销")->isEnabled());
}

// Creates a QApplication, which the widgets need. The moc include below is required because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(UndoRedoTest)
#include "test_undo_redo.moc"
