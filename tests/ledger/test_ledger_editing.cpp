/*
 * Checks adding, modifying and deleting through the page: the questions and messages shown, the
 * state of the buttons, and what the ledger file holds afterwards. One test object serves all
 * tests, so init gives each run a new fixture with a fixed clock, and cleanup checks the dialogs
 * and takes the fixture down again. A test writes its ledger before opening the window, and sets
 * the answer to a question before the click that asks it. The add button has two roles, its first
 * click starting an add and the next one saving it, and cancel ends the add without writing.
 */
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <sqlite3.h>

#include "base/text_functions.h"
#include "support/file_helpers.h"
#include "support/page_texts.h"
#include "support/window_fixture.h"

Q_DECLARE_METATYPE(LedgerKind)

namespace {

// Control names and texts of a kind's page, so that one test body serves both ledgers.
const LedgerPageTexts& N(LedgerKind kind) { return LedgerTexts(kind); }
// The buttons that are locked during an add, the ledger pages' own included. Exit, 按钮10, is left
// out because it has to stay usable.
const QStringList kPageButtons{"按钮17", "按钮1", "按钮2", "按钮3", "按钮4", "按钮9", "按钮15"};
// The time given to every fixture as the present, so the date proposed for a new record is known:
// 2026-12-20, whenever the tests run.
const QDateTime kNow(QDate(2026, 12, 20), QTime(21, 45, 10));

// The amounts add up to 600. The totals expected below start from that: 850 after adding 250, and
// 400 once the 200 of the second record is set to zero.
std::vector<LedgerRecord> ThreeRecords()
{
    return {Record(100, QDate(2008, 3, 5), "妈妈", "工资", "一"), Record(200, QDate(2008, 4, 1), "爸爸", "奖金", "二"),
            Record(300, QDate(2008, 5, 1), "乖乖", "利息", "三")};
}

} // namespace

class LedgerEditingTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void beginAddPreparesTheFormAndLocksTheWindow_data();
    void beginAddPreparesTheFormAndLocksTheWindow();
    void saveAddRefusesAnEmptyAmountThenAppends_data();
    void saveAddRefusesAnEmptyAmountThenAppends();
    void cancelAfterEditingWritesNothing();
    void cancelOnAnEmptyLedgerKeepsTheDefaults();
    void modifyWithAnEmptyAmountWritesZero();
    void modifyAnswerNoChangesNothing();
    void modifyRefusedWhenAnotherProgramChangedTheNote();
    void addThenModifyChangesTheNewRecord();
    void deleteAsksExactlyAndRemovesTheRecord_data();
    void deleteAsksExactlyAndRemovesTheRecord();
    void deletingTheLastRecordsThenModifyAndDeleteFail();
    void failedWritesShowTheirMessageAndChangeNothing();
    void exitStaysEnabledWhileAdding();
    void modifyKeepsAnUnreadableDateUnlessOneIsPicked_data();
    void modifyKeepsAnUnreadableDateUnlessOneIsPicked();

private:
    // Fills the table for the tests that run on both ledgers. It is no slot, so Qt Test does not
    // run it by itself.
    void kinds();
    // Held by pointer because it has to be built and destroyed around each run, while the test
    // object lives through all of them.
    std::unique_ptr<WindowFixture> fixture_;
};

void LedgerEditingTest::kinds()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::newRow("income") << LedgerKind::Income;
    QTest::newRow("expense") << LedgerKind::Expense;
}

// Qt Test calls this before each test and, where there is a table, before each row, so no row sees
// files or dialogs of the one before.
void LedgerEditingTest::init() { fixture_ = std::make_unique<WindowFixture>(kNow); }

// Runs after each test and each row, also when the test returned early. The problems have to be
// compared before the reset, which destroys the dialogs that hold them.
void LedgerEditingTest::cleanup()
{
    QCOMPARE(fixture_->Dialogs().Problems(), QStringList());
    fixture_.reset();
}

void LedgerEditingTest::beginAddPreparesTheFormAndLocksTheWindow_data() { kinds(); }

void LedgerEditingTest::beginAddPreparesTheFormAndLocksTheWindow()
{
    QFETCH(LedgerKind, kind);
    WindowFixture& f = *fixture_;
    WriteLedger(kind, ThreeRecords());
    WriteCategories(kind, {"首项", "次项"});
    MainWindow& window = f.Open();
    // A widget gets the keyboard focus only in an active window; without the wait the focus check
    // below could find none.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    f.Click(N(kind).pageButton);
    f.Click(N(kind).addButton);

    QCOMPARE(QApplication::focusWidget(), f.Find<QWidget>(N(kind).amountBox));
    QCOMPARE(f.Text(N(kind).amountBox), QString());
    // The new record's date comes from the fixture's clock.
    QCOMPARE(f.Find<QDateEdit>(N(kind).dateBox)->date(), kNow.date());
    QCOMPARE(f.Text(N(kind).personBox), QStringLiteral("爸爸"));
    // The file written above holds only 首项 and 次项. The expense page proposes the first item of the
    // file, whereas the income page proposes 工资 even though the file lacks it.
    QCOMPARE(f.Text(N(kind).categoryBox), kind == LedgerKind::Income ? QStringLiteral("工资") : QStringLiteral("首项"));
    QCOMPARE(f.Text(N(kind).noteBox), QString());
    QCOMPARE(f.Text(N(kind).addButton), QStringLiteral("保存添加"));
    QCOMPARE(f.Text(N(kind).cancelButton), QStringLiteral("取消添加"));
    QVERIFY(f.Enabled(N(kind).addButton) && f.Enabled(N(kind).cancelButton));
    // The detail list is locked too: selecting a row would replace the half-filled form with
    // another record.
    for (const QString& name : QStringList{N(kind).modifyButton, N(kind).deleteButton, N(kind).detailList} +
                                   QStringList(N(kind).navigationButtons.begin(), N(kind).navigationButtons.end()) +
                                   kPageButtons)
        QVERIFY2(!f.Enabled(name), qPrintable(name));
    QVERIFY(f.Enabled("按钮10"));
    f.Click("按钮3"); // locked: stays on the ledger page
    QCOMPARE(window.CurrentPage(), N(kind).page);
    QCOMPARE(ReadLedger(kind).size(), size_t(3)); // nothing written yet

    // Cancelling has to undo both the locks and the changed captions.
    f.Click(N(kind).cancelButton);
    for (const QString& name : kPageButtons + QStringList{N(kind).modifyButton, N(kind).detailList})
        QVERIFY2(f.Enabled(name), qPrintable(name));
    QVERIFY(!f.Enabled(N(kind).cancelButton));
    QCOMPARE(f.Text(N(kind).addButton), QStringLiteral("添加"));
    QCOMPARE(f.Text(N(kind).cancelButton), QStringLiteral("取消"));
}

void LedgerEditingTest::saveAddRefusesAnEmptyAmountThenAppends_data() { kinds(); }

void LedgerEditingTest::saveAddRefusesAnEmptyAmountThenAppends()
{
    QFETCH(LedgerKind, kind);
    WindowFixture& f = *fixture_;
    WriteLedger(kind, ThreeRecords());
    f.Open();
    f.Click(N(kind).pageButton);
    f.Click(N(kind).addButton);
    // Second click, now in its saving role, with the amount still empty. It is refused with a
    // question and the add goes on, as the caption checked below shows.
    f.Click(N(kind).addButton);
    QCOMPARE(f.Dialogs().Texts(), QStringList{N(kind).emptyAmountMessage});
    QCOMPARE(f.Dialogs().Boxes().first().icon, MessageIcon::Question);
    QCOMPARE(f.Text(N(kind).addButton), QStringLiteral("保存添加"));

    f.Type(N(kind).amountBox, "250");
    f.Find<QComboBox>(N(kind).personBox)->setCurrentText("妈妈");
    f.Find<QComboBox>(N(kind).categoryBox)->setCurrentText("奖金");
    f.Find<QPlainTextEdit>(N(kind).noteBox)->setPlainText("年终\n奖");
    f.Click(N(kind).addButton);
    QCOMPARE(f.Dialogs().Texts().last(), QStringLiteral("添加成功！"));
    QCOMPARE(f.Dialogs().Boxes().last().icon, MessageIcon::Information);

    const std::vector<LedgerRecord> stored = ReadLedger(kind);
    QCOMPARE(stored.size(), size_t(4));
    // The new record goes to the end of the file, dated by the fixed clock, with the note's line
    // break kept.
    QCOMPARE(stored.back(), Record(250, kNow.date(), "妈妈", "奖金", "年终\n奖"));
    QCOMPARE(f.Text(N(kind).amountBox), QStringLiteral("250"));
    // 600 + 250.
    QCOMPARE(f.Text(N(kind).subtotalLabel), QStringLiteral("850"));
    auto* list = f.Find<ListBox>(N(kind).detailList);
    QCOMPARE(list->RowCount(), 4);
    QCOMPARE(list->CellText(3, 1), DateText(kNow.date()));
    QCOMPARE(f.Text(N(kind).addButton), QStringLiteral("添加"));
    QVERIFY(f.Enabled("按钮17"));
    // The added record becomes the current one, number 4, so a following modify or delete acts on
    // it.
    QCOMPARE(f.Store().RecordNumber(), 4);
}

void LedgerEditingTest::cancelAfterEditingWritesNothing()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, ThreeRecords());
    f.Open();
    f.Click("按钮1");
    // Moves to record 2 first. Had the add begun at record 1, a cancel that merely returned to the
    // start of the ledger would pass unnoticed.
    f.Click("按钮19");
    f.Click("按钮5");
    f.Type("进帐框", "999");
    f.Click("按钮6");
    QCOMPARE(ReadLedger(LedgerKind::Income), ThreeRecords());
    QCOMPARE(f.Text("进帐框"), QStringLiteral("200")); // the record shown before the add
    QCOMPARE(f.Text("进帐人"), QStringLiteral("爸爸"));
    QCOMPARE(f.Text("进帐项"), QStringLiteral("奖金"));
    QVERIFY(f.Dialogs().Boxes().isEmpty());
}

// With no records there is nothing to go back to, so the form is left as it is: the proposed
// person and also the typed 12 remain. Nothing reaches the file.
void LedgerEditingTest::cancelOnAnEmptyLedgerKeepsTheDefaults()
{
    WindowFixture& f = *fixture_;
    f.Open();
    f.Click("按钮2");
    f.Click("按钮11");
    f.Type("支出框", "12");
    f.Click("按钮14");
    QVERIFY(ReadLedger(LedgerKind::Expense).empty());
    QCOMPARE(f.Text("支出框"), QStringLiteral("12"));
    QCOMPARE(f.Text("支出人"), QStringLiteral("爸爸"));
    QCOMPARE(f.Find<ListBox>("支出明细超级列表框")->RowCount(), 0);
}

// An add refuses an empty amount, but a modify takes it as 0. The other fields of the record must
// survive, and the form, the total and the list row all have to show the stored result: 100 + 0 +
// 300 = 400.
void LedgerEditingTest::modifyWithAnEmptyAmountWritesZero()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, ThreeRecords());
    f.Open();
    f.Click("按钮1");
    f.SelectRow("收入明细超级列表框", 1);
    f.Type("进帐框", "");
    // Set in advance, as the question comes up and is answered within the click that follows.
    f.Dialogs().AnswerYes();
    f.Click("按钮8");
    QCOMPARE(f.Dialogs().Texts(), (QStringList{"是否更新数据？", "修改成功！"}));
    QCOMPARE(f.Dialogs().Boxes().first().title, QStringLiteral("询问"));
    QCOMPARE(f.Dialogs().Boxes().first().buttons, MessageButtons::YesNo);
    std::vector<LedgerRecord> expected = ThreeRecords();
    expected[1].amount = 0;
    QCOMPARE(ReadLedger(LedgerKind::Income), expected);
    QCOMPARE(f.Text("进帐框"), QStringLiteral("0"));
    QCOMPARE(f.Text("进帐小计"), QStringLiteral("400"));
    QCOMPARE(f.Find<ListBox>("收入明细超级列表框")->CellText(1, 0), QStringLiteral("0"));
}

void LedgerEditingTest::modifyAnswerNoChangesNothing()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Expense, ThreeRecords());
    f.Open();
    f.Click("按钮2");
    f.Type("支出框", "1");
    f.Dialogs().AnswerNo();
    f.Click("按钮12");
    // Only the question was shown; after a no there is neither a success nor a failure message.
    QCOMPARE(f.Dialogs().Texts(), QStringList{"是否更新数据？"});
    QCOMPARE(ReadLedger(LedgerKind::Expense), ThreeRecords());
}

void LedgerEditingTest::modifyRefusedWhenAnotherProgramChangedTheNote()
{
    // So many distinct notes that the store keeps them in the file rather than in memory.
    WindowFixture& f = *fixture_;
    // The amount equals the record's number, which makes record 1 easy to recognise later.
    std::vector<LedgerRecord> records;
    for (int i = 1; i <= 5000; ++i)
        records.push_back(Record(i, QDate(2008, 1, 1), "妈妈", "工资", QStringLiteral("备注%1").arg(i)));
    WriteLedger(LedgerKind::Income, records);
    f.Open();
    f.Click("按钮1");
    f.SelectRow("收入明细超级列表框", 0);
    QCOMPARE(f.Find<QPlainTextEdit>("进帐备注框")->toPlainText(), QStringLiteral("备注1"));
    // The note changes in the file after the form has shown 备注1, so the program's view of this
    // record is now out of date.
    QVERIFY(RunSql(LedgerPath(LedgerKind::Income), "UPDATE \"记录\" SET \"进帐备注\"='另一个程序写的' WHERE rowid=1"));
    f.Type("进帐框", "7");
    f.Dialogs().AnswerYes();
    f.Click("按钮8");
    QCOMPARE(f.Dialogs().Texts(), (QStringList{"是否更新数据？", "修改失败！"}));
    f.Dialogs().Clear();
    const std::vector<LedgerRecord> stored = ReadLedger(LedgerKind::Income);
    // The amount is still 1 and not the typed 7: the refused modify wrote no part of the record
    // and left the other program's note in place.
    QCOMPARE(stored.front(), Record(1, QDate(2008, 1, 1), "妈妈", "工资", "另一个程序写的"));
    // The form now shows the record as the file holds it, and a modify of that goes ahead.
    QCOMPARE(f.Find<QPlainTextEdit>("进帐备注框")->toPlainText(), QStringLiteral("另一个程序写的"));
    // The form was refilled after the refusal, which dropped the typed amount, so it has to be
    // entered again.
    f.Type("进帐框", "7");
    f.Dialogs().AnswerYes();
    f.Click("按钮8");
    QCOMPARE(f.Dialogs().Texts(), (QStringList{"是否更新数据？", "修改成功！"}));
    QCOMPARE(ReadLedger(LedgerKind::Income).front(), Record(7, QDate(2008, 1, 1), "妈妈", "工资", "另一个程序写的"));
}

// Saves a new record of 40 and modifies it twice without selecting it. The second modify has no
// further change to make, but it must still hit the same record. The three older records stay as
// they were and the fourth ends at 45.
void LedgerEditingTest::addThenModifyChangesTheNewRecord()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, ThreeRecords());
    f.Open();
    f.Click("按钮1");
    f.Click("按钮5");
    f.Type("进帐框", "40");
    f.Click("按钮5");
    f.Type("进帐框", "45");
    f.Dialogs().AnswerYes();
    f.Click("按钮8");
    f.Dialogs().AnswerYes();
    f.Click("按钮8");
    const std::vector<LedgerRecord> stored = ReadLedger(LedgerKind::Income);
    QCOMPARE(stored.size(), size_t(4));
    QCOMPARE(std::vector<LedgerRecord>(stored.begin(), stored.begin() + 3), ThreeRecords());
    QCOMPARE(stored[3].amount, 45.0);
}

void LedgerEditingTest::deleteAsksExactlyAndRemovesTheRecord_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::addColumn<bool>("yes");
    QTest::newRow("income, yes") << LedgerKind::Income << true;
    QTest::newRow("income, no") << LedgerKind::Income << false;
    QTest::newRow("expense, yes") << LedgerKind::Expense << true;
}

void LedgerEditingTest::deleteAsksExactlyAndRemovesTheRecord()
{
    QFETCH(LedgerKind, kind);
    QFETCH(bool, yes);
    WindowFixture& f = *fixture_;
    std::vector<LedgerRecord> records = ThreeRecords();
    // A note that must not turn up in the question, which lists only amount, date, person and
    // category. The total becomes 100 + 150 + 300 = 550.
    records[1] = Record(150, QDate(2008, 3, 5), "妈妈", "工资", "不出现在问题里");
    WriteLedger(kind, records);
    f.Open();
    f.Click(N(kind).pageButton);
    f.SelectRow(N(kind).detailList, 1);
    f.Dialogs().Answer(yes ? MessageAnswer::Yes : MessageAnswer::No);
    f.Click(N(kind).deleteButton);

    const auto& labels = N(kind).deleteQuestionLabels;
    // Compared character by character, with the run of spaces after the first line and the \r\n
    // breaks, so any change to the wording or layout has to be made here as well.
    const QString question = QStringLiteral("是否确定要删除此记录：                   \r\n\r\n") + labels[0] +
                             QStringLiteral("150\r\n") + labels[1] + QStringLiteral("2008年3月5日\r\n") + labels[2] +
                             QStringLiteral("妈妈\r\n") + labels[3] + QStringLiteral("工资");
    QCOMPARE(f.Dialogs().Boxes().first().text, question);
    QCOMPARE(f.Dialogs().Boxes().first().title, QStringLiteral("警告：删除后无法恢复！"));
    QCOMPARE(f.Dialogs().Boxes().first().icon, MessageIcon::Question);
    if (!yes) {
        QCOMPARE(f.Dialogs().Boxes().size(), 1);
        QCOMPARE(ReadLedger(kind), records);
        // After a no there is nothing more to check; cleanup still runs.
        return;
    }
    QCOMPARE(f.Dialogs().Texts().last(), QStringLiteral("删除成功！"));
    QCOMPARE(ReadLedger(kind), (std::vector<LedgerRecord>{records[0], records[2]}));
    auto* list = f.Find<ListBox>(N(kind).detailList);
    QCOMPARE(list->RowCount(), 2);
    // The record of 300 moved up from row 2 to row 1.
    QCOMPARE(list->CellText(1, 0), QStringLiteral("300"));
    QCOMPARE(f.Text(N(kind).amountBox), QStringLiteral("300")); // the record that took number 2
    // 550 - 150.
    QCOMPARE(f.Text(N(kind).subtotalLabel), QStringLiteral("400"));
}

void LedgerEditingTest::deletingTheLastRecordsThenModifyAndDeleteFail()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, {Record(1, QDate(2008, 1, 1)), Record(2, QDate(2008, 1, 2))});
    f.Open();
    f.Click("按钮1");
    // Goes to the last record, number 2. Once it is deleted there is no record with that number,
    // so the page falls back to the one before, with amount 1.
    f.Click("按钮21");
    f.Dialogs().AnswerYes();
    f.Click("按钮7");
    QCOMPARE(f.Text("进帐框"), QStringLiteral("1")); // the new last record
    f.Dialogs().AnswerYes();
    f.Click("按钮7");
    QVERIFY(ReadLedger(LedgerKind::Income).empty());
    QCOMPARE(f.Text("进帐框"), QStringLiteral("1")); // none left: the form keeps the deleted values
    // Drops the messages of the two successful deletions, so that the comparison below sees only
    // the two failures.
    f.Dialogs().Clear();
    f.Dialogs().AnswerYes();
    f.Click("按钮8");
    f.Dialogs().AnswerYes();
    f.Click("按钮7");
    // The form still shows 1, yet the question names an amount of 0 and blank fields: it is built
    // from the current record, of which there is none, and not from what the form displays. Both
    // actions still ask before they fail.
    QCOMPARE(f.Dialogs().Texts(), (QStringList{"是否更新数据？", "修改失败！",
                                               "是否确定要删除此记录：                   \r\n\r\n本次进帐:0\r\n"
                                               "进帐时间：\r\n进帐人：\r\n进帐项:",
                                               "删除失败！"}));
    QVERIFY(ReadLedger(LedgerKind::Income).empty());
}

void LedgerEditingTest::failedWritesShowTheirMessageAndChangeNothing()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, ThreeRecords());
    f.Open();
    f.Click("按钮1");
    // Another program holds the ledger's write lock for the whole attempt.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(LedgerPath(LedgerKind::Income)).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, before anything is written. The program can
    // then still read the ledger, but none of its three writes can go through.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    f.Click("按钮5");
    f.Type("进帐框", "5");
    f.Click("按钮5");
    QCOMPARE(f.Dialogs().Texts(), QStringList{"添加失败！"});
    QCOMPARE(f.Dialogs().Boxes().first().icon, MessageIcon::Error);
    QCOMPARE(f.Text("按钮5"), QStringLiteral("保存添加")); // still adding
    // The failed save left the add under way, and modify and delete are locked until it is
    // cancelled.
    f.Click("按钮6");
    f.Dialogs().AnswerYes();
    f.Click("按钮8");
    f.Dialogs().AnswerYes();
    f.Click("按钮7");
    // The texts so far are the failed add, the update question, the failed modify, the delete
    // question and the failed delete, so index 2 is the modify's result. value() gives an empty
    // string if the list is shorter, which makes the comparison fail instead of the program stop.
    QCOMPARE(f.Dialogs().Texts().value(2), QStringLiteral("修改失败！"));
    QCOMPARE(f.Dialogs().Texts().last(), QStringLiteral("删除失败！"));
    // The lock has to go before the next deletion, which is expected to succeed.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(ReadLedger(LedgerKind::Income), ThreeRecords());
    // The failed deletion does not come back with the next one.
    f.Click("按钮21");
    f.Dialogs().AnswerYes();
    f.Click("按钮7");
    // The failed deletion was aimed at record 1 and this one at record 3. Only record 3 may be
    // gone; a deletion left pending would have taken record 1 along.
    QCOMPARE(ReadLedger(LedgerKind::Income), (std::vector<LedgerRecord>{ThreeRecords()[0], ThreeRecords()[1]}));
}

// Exit works in the middle of an add: the window asks to be closed, the ledger is let go, and the
// typed 9 is dropped without being saved.
void LedgerEditingTest::exitStaysEnabledWhileAdding()
{
    WindowFixture& f = *fixture_;
    f.Open();
    f.Click("按钮2");
    f.Click("按钮11");
    f.Type("支出框", "9");
    bool exited = false;
    // Connected before the click, because the signal is sent while the click is handled.
    QObject::connect(&f.Window(), &MainWindow::exitRequested, [&] { exited = true; });
    f.Click("按钮10");
    QVERIFY(exited);
    QVERIFY(!f.Store().IsOpen());
    QVERIFY(ReadLedger(LedgerKind::Expense).empty());
}

void LedgerEditingTest::modifyKeepsAnUnreadableDateUnlessOneIsPicked_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::addColumn<QByteArray>("stored");
    // An invalid QDate means that the date box is left untouched; a valid one is put into the box
    // before the modify.
    QTest::addColumn<QDate>("picked");
    QTest::addColumn<QString>("shownAfter");
    QTest::newRow("income, rubbish, untouched")
        << LedgerKind::Income << QByteArray("'去年春天'") << QDate() << "无日期";
    QTest::newRow("expense, empty, untouched") << LedgerKind::Expense << QByteArray("''") << QDate() << "无日期";
    QTest::newRow("income, rubbish, a date picked")
        << LedgerKind::Income << QByteArray("'去年春天'") << QDate(2009, 1, 2) << "2009年1月2日";
}

void LedgerEditingTest::modifyKeepsAnUnreadableDateUnlessOneIsPicked()
{
    QFETCH(LedgerKind, kind);
    QFETCH(QByteArray, stored);
    QFETCH(QDate, picked);
    QFETCH(QString, shownAfter);
    WindowFixture& f = *fixture_;
    WriteLedger(kind, ThreeRecords());
    // The date column has a different name in each ledger.
    const QByteArray dateField = kind == LedgerKind::Income ? "进帐时间" : "支出时间";
    QVERIFY(RunSql(LedgerPath(kind), "UPDATE \"记录\" SET \"" + dateField + "\"=" + stored + " WHERE rowid=2;"));
    f.Open();
    f.Click(N(kind).pageButton);
    f.SelectRow(N(kind).detailList, 1);
    auto* dateBox = f.Find<QDateEdit>(N(kind).dateBox);
    QCOMPARE(dateBox->text(), QStringLiteral("无日期"));
    f.Type(N(kind).amountBox, "250");
    // Setting an invalid date would not stand for a user who leaves the box alone, so nothing is
    // set in those rows.
    if (picked.isValid())
        dateBox->setDate(picked);
    f.Dialogs().AnswerYes();
    f.Click(N(kind).modifyButton);
    QCOMPARE(f.Dialogs().Texts(), (QStringList{"是否更新数据？", "修改成功！"}));
    std::vector<LedgerRecord> expected = ThreeRecords();
    expected[1].amount = 250;
    // In the untouched rows this is an invalid date, which is also how ReadLedger returns a date
    // it can't read. A modify that had filled in some real date, today's for instance, would
    // differ.
    expected[1].date = picked;
    QCOMPARE(ReadLedger(kind), expected);
    // The box goes on saying 无日期 after the modify unless a date was picked.
    QCOMPARE(dateBox->text(), shownAfter);
}

// Supplies main() with an application object for the widgets. The .moc file is included below it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(LedgerEditingTest)
#include "test_ledger_editing.moc"
