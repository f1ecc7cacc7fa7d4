/*
 * Exercises the settings page on which income and expense categories are added, renamed and
 * deleted. Each test starts from two small category files and an open main window, enters the page
 * with 按钮15, and drives it through its edit boxes, lists and buttons. Answers to yes/no questions
 * are given before the click that raises them, and the recorded dialog texts are then compared in
 * order. Changes are checked in the list on screen and in the file, because a failed or refused
 * action must leave both as they were.
 */
#include <QComboBox>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include "support/page_texts.h"
#include "support/window_fixture.h"

// Lets LedgerKind be used as a Qt Test data column and be fetched again with QFETCH.
Q_DECLARE_METATYPE(LedgerKind)

namespace {
// Gives the control names and message texts of one side, so the same test body can run for income
// and for expense.
const CategorySideTexts& N(LedgerKind kind) { return CategoryTexts(kind); }
} // namespace

class CategoriesPageTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void entryFillsBothLists();
    void firstAddIntoAnEmptyFile_data();
    void firstAddIntoAnEmptyFile();
    void spacesOnlyText();
    void modifyAndDeleteActOnTheFirstDuplicate();
    void deleteRemovesTheSelectedDuplicate_data();
    void deleteRemovesTheSelectedDuplicate();
    void unchangedModifyDoesNothing();
    void theSpareBoxIsSharedByBothLists();
    void modifyBeforeAnySelection();
    void deleteTwice();
    void noAnswersChangeNothing();
    void oneCategoryFileMissing();
    void failedWritesAreReported();
    void ledgerPagesSeeTheChangeAtTheirNextEntry();

private:
    ListBox* List(LedgerKind kind) { return fixture_->Find<ListBox>(N(kind).settingsList); }
    QStringList Rows(LedgerKind kind);
    std::unique_ptr<WindowFixture> fixture_;
};

// Reads what the list on screen shows; ReadCategories gives the file's content to compare it with.
QStringList CategoriesPageTest::Rows(LedgerKind kind)
{
    QStringList rows;
    for (int i = 0; i < List(kind)->RowCount(); ++i)
        rows << List(kind)->CellText(i);
    return rows;
}

// The files are written after the fixture is made and before the window opens, so the page finds
// them at its first entry.
void CategoriesPageTest::init()
{
    fixture_ = std::make_unique<WindowFixture>();
    WriteCategories(LedgerKind::Income, {"工资", "奖金", "利息"});
    WriteCategories(LedgerKind::Expense, {"餐饮", "交通"});
    fixture_->Open();
}

void CategoriesPageTest::cleanup()
{
    QCOMPARE(fixture_->Dialogs().Problems(), QStringList());
    fixture_.reset();
}

void CategoriesPageTest::entryFillsBothLists()
{
    WindowFixture& f = *fixture_;
    f.Click("按钮15");
    QCOMPARE(f.Window().CurrentPage(), 8);
    QCOMPARE(Rows(LedgerKind::Income), (QStringList{"工资", "奖金", "利息"}));
    QCOMPARE(Rows(LedgerKind::Expense), (QStringList{"餐饮", "交通"}));
    QCOMPARE(List(LedgerKind::Income)->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("收入项内容"));
    // This hidden box receives the selected text along with the visible one. Typing in the visible
    // box leaves it alone, so the page still knows which category is to be renamed.
    QVERIFY(!f.Find<QWidget>("备用编辑框")->isVisible());
    QCOMPARE(f.Find<QWidget>("分组框5")->geometry(), QRect(295, 13, 216, 232));
    // The store is closed again once both lists are filled.
    QVERIFY(!f.Store().IsOpen());
    f.SelectRow(N(LedgerKind::Income).settingsList, 1);
    QCOMPARE(f.Text("编辑框2"), QStringLiteral("奖金"));
    QCOMPARE(f.Text("备用编辑框"), QStringLiteral("奖金"));
}

void CategoriesPageTest::firstAddIntoAnEmptyFile_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::newRow("income") << LedgerKind::Income;
    QTest::newRow("expense") << LedgerKind::Expense;
}

void CategoriesPageTest::firstAddIntoAnEmptyFile()
{
    QFETCH(LedgerKind, kind);
    WindowFixture& f = *fixture_;
    WriteCategories(kind, {});
    f.Click("按钮15");
    QCOMPARE(List(kind)->RowCount(), 0);
    f.Type(N(kind).settingsEdit, "  new  ");
    f.Dialogs().AnswerYes();
    f.Click(N(kind).settingsAddButton);
    // The question shows the text with its typed spaces, although the stored name is trimmed. The
    // mid(1) leaves out the first character of the ending.
    QCOMPARE(f.Dialogs().Texts(), (QStringList{"是否将<   new   " + N(kind).addQuestionEnding.mid(1), "添加成功！"}));
    QCOMPARE(f.Dialogs().Boxes().first().title, QStringLiteral("提示"));
    QCOMPARE(f.Dialogs().Boxes().last().icon, MessageIcon::Information);
    QCOMPARE(ReadCategories(kind), QStringList{"new"}); // stored trimmed
    QCOMPARE(Rows(kind), QStringList{"new"});
    QCOMPARE(f.Text(N(kind).settingsEdit), QString());
    QVERIFY(!f.Store().IsOpen());
}

void CategoriesPageTest::spacesOnlyText()
{
    WindowFixture& f = *fixture_;
    f.Click("按钮15");
    f.Type("编辑框2", "   ");
    f.Click("按钮28");
    // Adding blank text is ignored without a word, while modifying to blank text gets a message.
    QVERIFY(f.Dialogs().Boxes().isEmpty());
    f.Click("按钮29");
    QCOMPARE(f.Dialogs().Texts(), QStringList{"不能修改为空内容！"});
    QCOMPARE(f.Dialogs().Boxes().first().icon, MessageIcon::Information);
    QCOMPARE(ReadCategories(LedgerKind::Income), (QStringList{"工资", "奖金", "利息"}));
}

void CategoriesPageTest::modifyAndDeleteActOnTheFirstDuplicate()
{
    WindowFixture& f = *fixture_;
    f.Click("按钮15");
    f.Type("编辑框2", "奖金");
    f.Dialogs().AnswerYes();
    f.Click("按钮28");
    QCOMPARE(Rows(LedgerKind::Income), (QStringList{"工资", "奖金", "利息", "奖金"}));
    // Row 3 is the second 奖金, but the rename looks the text up from the start of the file and
    // changes the one in row 1.
    f.SelectRow("收入内容列表框", 3);
    f.Type("编辑框2", "年终奖");
    f.Dialogs().AnswerYes();
    f.Click("按钮29");
    // The first two texts belong to the add above: its question and its success message. The later
    // mid(4) skips the rename's two as well.
    QCOMPARE(f.Dialogs().Texts().mid(2), (QStringList{"是否要将＜ 奖金 ＞修改为＜ 年终奖 ＞?", "修改成功！"}));
    QCOMPARE(ReadCategories(LedgerKind::Income), (QStringList{"工资", "年终奖", "利息", "奖金"}));
    QCOMPARE(f.Text("编辑框2"), QString());
    // One 奖金 is left at this point, so this delete does not show which duplicate would go; the
    // next test does.
    f.SelectRow("收入内容列表框", 3);
    f.Dialogs().AnswerYes();
    f.Click("按钮30");
    QCOMPARE(f.Dialogs().Texts().mid(4), (QStringList{"是否删除＜奖金 ＞?", "删除成功！"}));
    QCOMPARE(ReadCategories(LedgerKind::Income), (QStringList{"工资", "年终奖", "利息"}));
    QCOMPARE(f.Text("编辑框2"), QStringLiteral("奖金")); // delete keeps the text
}

void CategoriesPageTest::deleteRemovesTheSelectedDuplicate_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("left");
    // The list is 餐饮, 交通, 餐饮 when the delete runs. What remains differs only in order, so
    // comparing the whole list shows which of the two was removed.
    QTest::newRow("the second of two") << 2 << QStringList{"餐饮", "交通"};
    QTest::newRow("the first of two") << 0 << QStringList{"交通", "餐饮"};
}

void CategoriesPageTest::deleteRemovesTheSelectedDuplicate()
{
    QFETCH(int, selected);
    QFETCH(QStringList, left);
    WindowFixture& f = *fixture_;
    f.Click("按钮15");
    f.Type("编辑框3", "餐饮");
    f.Dialogs().AnswerYes();
    f.Click("按钮33"); // the page takes a second 餐饮
    QCOMPARE(Rows(LedgerKind::Expense), (QStringList{"餐饮", "交通", "餐饮"}));
    f.SelectRow("支出内容列表框", selected);
    f.Dialogs().AnswerYes();
    f.Click("按钮31");
    QCOMPARE(f.Dialogs().Texts().mid(2), (QStringList{"是否删除＜餐饮 ＞?", "删除成功！"}));
    QCOMPARE(ReadCategories(LedgerKind::Expense), left);
    QCOMPARE(Rows(LedgerKind::Expense), left);
}

void CategoriesPageTest::unchangedModifyDoesNothing()
{
    WindowFixture& f = *fixture_;
    f.Click("按钮15");
    f.SelectRow("收入内容列表框", 0);
    f.Click("按钮29");
    // An ordinary space in front and a full-width one (U+3000) behind are both trimmed, so the
    // text equals the selected name and no question is asked.
    f.Type("编辑框2", " 工资\u3000");
    f.Click("按钮29");
    QVERIFY(f.Dialogs().Boxes().isEmpty());
}

void CategoriesPageTest::theSpareBoxIsSharedByBothLists()
{
    WindowFixture& f = *fixture_;
    f.Click("按钮15");
    // Selecting in the expense list puts 餐饮 into the shared hidden box, and the income side's
    // rename then takes it as the old name.
    f.SelectRow("支出内容列表框", 0); // 餐饮
    f.Type("编辑框2", "工资2");
    f.Dialogs().AnswerYes();
    f.Click("按钮29"); // looks 餐饮 up in the income file: not there
    // Modify asks first and looks the name up afterwards, so the question appears but no success
    // message follows.
    QCOMPARE(f.Dialogs().Texts(), QStringList{"是否要将＜ 餐饮 ＞修改为＜ 工资2 ＞?"});
    f.Click("按钮30"); // not found: silent, without a question
    QCOMPARE(f.Dialogs().Boxes().size(), 1);
    QCOMPARE(ReadCategories(LedgerKind::Income), (QStringList{"工资", "奖金", "利息"}));
    QCOMPARE(ReadCategories(LedgerKind::Expense), (QStringList{"餐饮", "交通"}));
}

void CategoriesPageTest::modifyBeforeAnySelection()
{
    WindowFixture& f = *fixture_;
    f.Click("按钮15");
    f.Type("编辑框3", "住房");
    f.Dialogs().AnswerYes();
    f.Click("按钮32");
    // Nothing was selected, so the old name in the question is blank, and even a yes changes
    // nothing.
    QCOMPARE(f.Dialogs().Texts(), QStringList{"是否要将＜  ＞修改为＜ 住房 ＞?"});
    QCOMPARE(ReadCategories(LedgerKind::Expense), (QStringList{"餐饮", "交通"}));
    QVERIFY(f.Store().IsOpen()); // left open; the next operation or exit closes it
    f.Click("按钮10");
    QVERIFY(!f.Store().IsOpen());
}

void CategoriesPageTest::deleteTwice()
{
    WindowFixture& f = *fixture_;
    f.Click("按钮15");
    f.SelectRow("支出内容列表框", 1);
    f.Dialogs().AnswerYes();
    f.Click("按钮31");
    // The edit box still holds 交通 after the first delete, but the name is no longer in the file.
    // The second click ends before any question, so one answer is enough for both.
    f.Click("按钮31");
    QCOMPARE(f.Dialogs().Texts(), (QStringList{"是否删除＜交通 ＞?", "删除成功！"}));
    QCOMPARE(ReadCategories(LedgerKind::Expense), QStringList{"餐饮"});
    f.Type("编辑框3", "");
    f.Click("按钮31"); // empty edit box: nothing at all
    QCOMPARE(f.Dialogs().Boxes().size(), 2);
}

void CategoriesPageTest::noAnswersChangeNothing()
{
    WindowFixture& f = *fixture_;
    f.Click("按钮15");
    f.SelectRow("收入内容列表框", 2);
    // The selected 利息 is in the edit box, so 按钮28 asks about adding it a second time and 按钮30
    // about deleting it.
    for (const char* button : {"按钮28", "按钮30"}) {
        f.Dialogs().AnswerNo();
        f.Click(button);
    }
    f.Type("编辑框2", "别的");
    f.Dialogs().AnswerNo();
    f.Click("按钮29");
    // Three questions and no result messages: a no ends the action at once.
    QCOMPARE(f.Dialogs().Boxes().size(), 3);
    QCOMPARE(ReadCategories(LedgerKind::Income), (QStringList{"工资", "奖金", "利息"}));
    QCOMPARE(Rows(LedgerKind::Income), (QStringList{"工资", "奖金", "利息"}));
}

void CategoriesPageTest::oneCategoryFileMissing()
{
    WindowFixture& f = *fixture_;
    f.Click("按钮15");
    // The file is removed after the page has been filled, so the second entry finds one side
    // missing and must still refresh the other.
    QVERIFY(QFile::remove(CategoryPath(LedgerKind::Income)));
    WriteCategories(LedgerKind::Expense, {"新的"});
    f.Click("按钮15");
    QCOMPARE(Rows(LedgerKind::Income), (QStringList{"工资", "奖金", "利息"})); // keeps what it had
    QCOMPARE(Rows(LedgerKind::Expense), QStringList{"新的"});
    QVERIFY(f.Dialogs().Boxes().isEmpty());
    f.Type("编辑框2", "x");
    f.Dialogs().AnswerYes();
    f.Click("按钮28");
    f.SelectRow("收入内容列表框", 0);
    f.Type("编辑框2", "y");
    f.Dialogs().AnswerYes();
    f.Click("按钮29");
    f.Click("按钮30");
    const QStringList texts = f.Dialogs().Texts();
    QCOMPARE(texts.value(1), QStringLiteral("数据库原因，添加失败！"));
    QCOMPARE(texts.value(3), QStringLiteral("数据库原因，修改失败！"));
    // Delete fails at index 4 without a question before it, because it has to look the name up
    // first. Add and modify each leave a question and then an error.
    QCOMPARE(texts.value(4), QStringLiteral("数据库原因，删除失败！"));
    QCOMPARE(f.Dialogs().Boxes().value(4).icon, MessageIcon::Error);
    // SQLite by default creates a missing file when it opens one, so this makes sure the failed
    // actions did not leave an empty database behind.
    QVERIFY(!QFile::exists(CategoryPath(LedgerKind::Income)));
}

void CategoriesPageTest::failedWritesAreReported()
{
    WindowFixture& f = *fixture_;
    f.Click("按钮15");
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(CategoryPath(LedgerKind::Expense)).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE holds the write lock on a second connection while others can still read.
    // Lookups therefore succeed and the writes themselves fail.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    f.Type("编辑框3", "加不进");
    f.Dialogs().AnswerYes();
    f.Click("按钮33");
    f.SelectRow("支出内容列表框", 0);
    f.Type("编辑框3", "改不了");
    f.Dialogs().AnswerYes();
    f.Click("按钮32");
    f.Dialogs().AnswerYes();
    f.Click("按钮31");
    // The lock is released before the file is read back below.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const QStringList texts = f.Dialogs().Texts();
    QCOMPARE(texts.value(1), QStringLiteral("数据库原因，添加失败！"));
    QCOMPARE(texts.value(3), QStringLiteral("数据库原因，修改失败！"));
    // Here the delete does ask first, since the name can still be found; its error is therefore at
    // index 5, not 4 as with the missing file.
    QCOMPARE(texts.value(5), QStringLiteral("数据库原因，删除失败！"));
    QVERIFY(!texts.contains(QStringLiteral("添加成功！")));
    QCOMPARE(ReadCategories(LedgerKind::Expense), (QStringList{"餐饮", "交通"}));
    // A failed action keeps the typed text, so the user can try again.
    QCOMPARE(f.Text("编辑框3"), QStringLiteral("改不了"));
}

void CategoriesPageTest::ledgerPagesSeeTheChangeAtTheirNextEntry()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, {Record(10, QDate(2008, 1, 1), "爸爸", "工资")});
    // The ledger page fills its category box on entry, here before the rename. The box keeps 工资
    // until 按钮1 is clicked again.
    f.Click("按钮1");
    f.Click("按钮15");
    f.SelectRow("收入内容列表框", 0);
    f.Type("编辑框2", "薪水");
    f.Dialogs().AnswerYes();
    f.Click("按钮29");
    auto* box = f.Find<QComboBox>("进帐项");
    QCOMPARE(box->itemText(0), QStringLiteral("工资"));
    f.Click("按钮1");
    QCOMPARE(box->itemText(0), QStringLiteral("薪水"));
    // The box shows the record's own text even though 工资 is no longer among its choices.
    QCOMPARE(f.Text("进帐项"), QStringLiteral("工资")); // the record keeps its text
    QCOMPARE(ReadLedger(LedgerKind::Income).front().category, QStringLiteral("工资"));
}

QTEST_MAIN(CategoriesPageTest)
#include "test_categories_page.moc"
