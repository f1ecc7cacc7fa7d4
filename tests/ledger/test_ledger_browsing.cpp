/*
 * Drives a ledger page the way a user would and compares the form, the detail list and the total
 * with the records that were stored. Every test builds its WindowFixture first, then puts the
 * files into the state it needs, and only then opens the window and clicks. Tests that cover both
 * ledgers take their control names through N and mostly their rows from data(), while the others
 * name the controls of one page directly. Several tests change or remove a file after the page has
 * been shown and enter the page again, to see what is refreshed and what stays.
 */
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextOption>

#include "screen/layout.h"
#include "support/file_helpers.h"
#include "support/page_texts.h"
#include "support/window_fixture.h"

// QTest carries each data row's values in QVariants, so the enum has to be a known metatype before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(LedgerKind)

namespace {

// Control names of a kind's ledger page.
const LedgerPageTexts& N(LedgerKind kind) { return LedgerTexts(kind); }

// The dates are deliberately not in order: 2008, 2007, 2010. A page that sorted by date would show
// 200 first, so the expected sequence 100, 200, 50 also proves that stored order is kept. The
// amounts add up to 350. The second note has a line break and the third is empty.
std::vector<LedgerRecord> ThreeRecords()
{
    return {Record(100, QDate(2008, 3, 5), "妈妈", "工资", "第一条"),
            Record(200, QDate(2007, 1, 2), "爸爸", "奖金", "两行\n备注"),
            Record(50, QDate(2010, 10, 12), "乖乖", "已删掉的项", "")};
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data is not a
// test itself; it fills the table for the test of the same name, which then runs once per row.
class LedgerBrowsingTest final : public QObject {
    Q_OBJECT
private slots:
    void enteringShowsTheFirstRecordTheListAndTheTotal_data();
    void enteringShowsTheFirstRecordTheListAndTheTotal();
    void navigationStopsAtBothEnds_data();
    void navigationStopsAtBothEnds();
    void selectingARowShowsItsRecord();
    void emptyLedgerLeavesTheFormAsItWas();
    void missingCategoryFileIsReportedOnce();
    void missingLedgerChangesNothing();
    void noDataFolderAtAll();
    void identicalRecordsAreBothListed();
    void captionsAreColouredPerKind();
    void longNotesShowWholeInTheBoxAndCutInTheList_data();
    void longNotesShowWholeInTheBoxAndCutInTheList();
    void anUnreadableDateShowsAnEmptyDateBox_data();
    void anUnreadableDateShowsAnEmptyDateBox();

private:
    // Kept out of the slots section, otherwise Qt Test would run it as a test of its own.
    void data();
};

void LedgerBrowsingTest::data()
{
    // QFETCH finds the column by this text at run time, so it has to match the variable name in
    // the tests exactly.
    QTest::addColumn<LedgerKind>("kind");
    QTest::newRow("income") << LedgerKind::Income;
    QTest::newRow("expense") << LedgerKind::Expense;
}

void LedgerBrowsingTest::enteringShowsTheFirstRecordTheListAndTheTotal_data() { data(); }

void LedgerBrowsingTest::enteringShowsTheFirstRecordTheListAndTheTotal()
{
    QFETCH(LedgerKind, kind);
    WindowFixture fixture;
    WriteLedger(kind, ThreeRecords());
    // One item is written twice on purpose: the box must offer all 3 entries in file order,
    // without merging the equal ones.
    WriteCategories(kind, {"工资", "奖金", "工资"});
    fixture.Open();
    fixture.Click(N(kind).pageButton);
    QCOMPARE(fixture.Window().CurrentPage(), N(kind).page);
    QCOMPARE(fixture.Text(N(kind).amountBox), QStringLiteral("100"));
    QCOMPARE(fixture.Find<QDateEdit>(N(kind).dateBox)->date(), QDate(2008, 3, 5));
    QCOMPARE(fixture.Text(N(kind).personBox), QStringLiteral("妈妈"));
    QCOMPARE(fixture.Text(N(kind).categoryBox), QStringLiteral("工资"));
    QCOMPARE(fixture.Text(N(kind).noteBox), QStringLiteral("第一条"));
    // 100 + 200 + 50, the sum of the whole ledger and not just of the record shown.
    QCOMPARE(fixture.Text(N(kind).subtotalLabel), QStringLiteral("350"));

    auto* categories = fixture.Find<QComboBox>(N(kind).categoryBox);
    QCOMPARE(categories->count(), 3);
    QCOMPARE(categories->itemText(2), QStringLiteral("工资"));

    auto* list = fixture.Find<ListBox>(N(kind).detailList);
    QCOMPARE(list->RowCount(), 3);
    // The form shows record 1, yet no row is selected; entering a page must not look like a click
    // on the first row.
    QCOMPARE(list->SelectedRow(), -1);
    // CellText gives the whole note with its line break. The shortened text that the list displays
    // is checked in longNotesShowWholeInTheBoxAndCutInTheList.
    const QStringList row1{"200", "2007年1月2日", "爸爸", "奖金", "两行\n备注"};
    for (int column = 0; column < 5; ++column)
        QCOMPARE(list->CellText(1, column), row1[column]);
    // This category is not among the items written above, but the list still shows what the record
    // holds.
    QCOMPARE(list->CellText(2, 3), QStringLiteral("已删掉的项"));
    for (int column = 0; column < 5; ++column)
        QCOMPARE(list->model()->headerData(column, Qt::Horizontal).toString(), N(kind).columnTitles[column]);
    QVERIFY(fixture.Dialogs().Boxes().isEmpty());
    QVERIFY(fixture.Store().IsOpen()); // the page's ledger stays open for its buttons
    QCOMPARE(fixture.Store().OpenPath(), LedgerPath(kind));
}

void LedgerBrowsingTest::navigationStopsAtBothEnds_data() { data(); }

void LedgerBrowsingTest::navigationStopsAtBothEnds()
{
    QFETCH(LedgerKind, kind);
    // The order is first, previous, next, last. The calls below rely on it.
    const auto& nav = N(kind).navigationButtons;
    WindowFixture fixture;
    WriteLedger(kind, ThreeRecords());
    fixture.Open();
    fixture.Click(N(kind).pageButton);
    fixture.Click(nav[1]); // previous on record 1: nothing
    QCOMPARE(fixture.Text(N(kind).amountBox), QStringLiteral("100"));
    fixture.Click(nav[2]);
    QCOMPARE(fixture.Text(N(kind).amountBox), QStringLiteral("200"));
    // Moving to another record leaves the total alone.
    QCOMPARE(fixture.Text(N(kind).subtotalLabel), QStringLiteral("350"));
    fixture.Click(nav[3]);
    QCOMPARE(fixture.Text(N(kind).amountBox), QStringLiteral("50"));
    QCOMPARE(fixture.Text(N(kind).personBox), QStringLiteral("乖乖"));
    QCOMPARE(fixture.Text(N(kind).categoryBox), QStringLiteral("已删掉的项"));
    fixture.Click(nav[2]); // next on the last record: nothing
    QCOMPARE(fixture.Text(N(kind).amountBox), QStringLiteral("50"));
    fixture.Click(nav[0]);
    QCOMPARE(fixture.Text(N(kind).amountBox), QStringLiteral("100"));

    // The file is replaced while the page is open, and pressing the page button again has to pick
    // up the new content. With a single record each of the four buttons is at an end already, so
    // the amount stays 7 throughout.
    WriteLedger(kind, {Record(7, QDate(2009, 9, 9))});
    fixture.Click(N(kind).pageButton);
    for (const QString& button : {nav[0], nav[3], nav[1], nav[2]}) {
        fixture.Click(button);
        QCOMPARE(fixture.Text(N(kind).amountBox), QStringLiteral("7"));
    }
}

// Rows count from 0 and the amounts are 10 to 50, so row r must show (r + 1) * 10: row 4 gives 50
// and row 0 gives 10. Selecting a row also moves the current record, which is why the next button
// then leads to 20.
void LedgerBrowsingTest::selectingARowShowsItsRecord()
{
    WindowFixture fixture;
    std::vector<LedgerRecord> five;
    for (int i = 1; i <= 5; ++i)
        five.push_back(Record(i * 10, QDate(2008, 1, i)));
    WriteLedger(LedgerKind::Income, five);
    fixture.Open();
    fixture.Click("按钮1");
    fixture.SelectRow("收入明细超级列表框", 4);
    QCOMPARE(fixture.Text("进帐框"), QStringLiteral("50"));
    QCOMPARE(fixture.Find<ListBox>("收入明细超级列表框")->SelectedRow(), 4);
    fixture.SelectRow("收入明细超级列表框", 0);
    QCOMPARE(fixture.Text("进帐框"), QStringLiteral("10"));
    fixture.Click("按钮19"); // navigation goes on from the selected record
    QCOMPARE(fixture.Text("进帐框"), QStringLiteral("20"));
}

// The first visit fills the form with 80, the second finds no records. The form has nothing to
// load and keeps the old values, but the total and the list still have to follow the file.
void LedgerBrowsingTest::emptyLedgerLeavesTheFormAsItWas()
{
    WindowFixture fixture;
    WriteLedger(LedgerKind::Expense, {Record(80, QDate(2008, 2, 2), "妈妈", "餐饮")});
    fixture.Open();
    fixture.Click("按钮2");
    WriteLedger(LedgerKind::Expense, {});
    fixture.Click("按钮2");
    QCOMPARE(fixture.Text("支出框"), QStringLiteral("80"));
    QCOMPARE(fixture.Text("支出小计"), QStringLiteral("0")); // the sum of no records
    QCOMPARE(fixture.Find<ListBox>("支出明细超级列表框")->RowCount(), 0);
}

void LedgerBrowsingTest::missingCategoryFileIsReportedOnce()
{
    WindowFixture fixture;
    WriteLedger(LedgerKind::Income, ThreeRecords());
    fixture.Open();
    fixture.Click("按钮1");
    // The test writes no categories itself; these 9 items come from the file already in place,
    // which is removed next.
    QCOMPARE(fixture.Find<QComboBox>("进帐项")->count(), 9);
    QVERIFY(QFile::remove(CategoryPath(LedgerKind::Income)));
    fixture.Click("按钮1");
    // The whole list of texts is compared, so a second message for the same click would fail here.
    QCOMPARE(fixture.Dialogs().Texts(), QStringList{"无法打开系统数据库，请检查！"});
    const auto& box = fixture.Dialogs().Boxes().first();
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.icon, MessageIcon::Error);
    QCOMPARE(fixture.Find<QComboBox>("进帐项")->count(), 9); // keeps the items it had
    // The ledger is still read although the categories could not be.
    QCOMPARE(fixture.Text("进帐框"), QStringLiteral("100"));
    QCOMPARE(fixture.Find<ListBox>("收入明细超级列表框")->RowCount(), 3);
}

// Unlike a missing category file, a missing ledger brings no message. The page keeps the form and
// the 3 rows of the earlier visit.
void LedgerBrowsingTest::missingLedgerChangesNothing()
{
    WindowFixture fixture;
    WriteLedger(LedgerKind::Income, ThreeRecords());
    fixture.Open();
    fixture.Click("按钮1");
    QVERIFY(QFile::remove(LedgerPath(LedgerKind::Income)));
    fixture.Click("按钮1");
    QVERIFY(fixture.Dialogs().Boxes().isEmpty());
    QCOMPARE(fixture.Text("进帐框"), QStringLiteral("100"));
    QCOMPARE(fixture.Find<ListBox>("收入明细超级列表框")->RowCount(), 3);
    fixture.Click("按钮19"); // no file open: navigation does nothing
    QCOMPARE(fixture.Text("进帐框"), QStringLiteral("100"));
}

void LedgerBrowsingTest::noDataFolderAtAll()
{
    WindowFixture fixture;
    // Has to happen after the fixture is built and before the window opens, so that the program
    // starts without the folder.
    QVERIFY(QDir(fixture.Base().File("data")).removeRecursively());
    fixture.Open();
    fixture.Click("按钮2");
    QCOMPARE(fixture.Window().CurrentPage(), 2);
    // One message for the click, although the whole folder is gone.
    QCOMPARE(fixture.Dialogs().Texts(), QStringList{"无法打开系统数据库，请检查！"});
    // A null QString equals an empty one in this comparison, so the box only has to be blank.
    QCOMPARE(fixture.Text("支出框"), QString());
    QCOMPARE(fixture.Text("支出人"), QStringLiteral("爸爸"));
    QCOMPARE(fixture.Find<ListBox>("支出明细超级列表框")->RowCount(), 0);
}

void LedgerBrowsingTest::identicalRecordsAreBothListed()
{
    WindowFixture fixture;
    WriteLedger(LedgerKind::Income, {Record(5, QDate(2008, 1, 1)), Record(5, QDate(2008, 1, 1))});
    fixture.Open();
    fixture.Click("按钮1");
    QCOMPARE(fixture.Find<ListBox>("收入明细超级列表框")->RowCount(), 2);
    fixture.SelectRow("收入明细超级列表框", 1);
    // The two records have the same text in every field, so only the store's record number, which
    // counts from 1, can tell that row 1 led to the second of them.
    QCOMPARE(fixture.Store().RecordNumber(), 2);
}

void LedgerBrowsingTest::captionsAreColouredPerKind()
{
    WindowFixture fixture;
    fixture.Open();
    for (const LedgerKind kind : kLedgerKinds) {
        // captionLabels, captionTexts and the labels on the page are matched by index, so the two
        // arrays must stay in the same order.
        for (size_t i = 0; i < N(kind).captionLabels.size(); ++i) {
            auto* label = fixture.Find<QLabel>(N(kind).captionLabels[i]);
            QCOMPARE(label->text(), N(kind).captionTexts[i]);
            QCOMPARE(label->palette().color(QPalette::WindowText), N(kind).captionColour);
        }
        QCOMPARE(fixture.Find<QLabel>(N(kind).subtotalLabel)->palette().color(QPalette::WindowText),
                 N(kind).captionColour);
        // No page has been entered yet: cancel starts out disabled, since no add is under way.
        QVERIFY(!fixture.Enabled(N(kind).cancelButton));
        QCOMPARE(fixture.Text(N(kind).cancelButton), QStringLiteral("取消"));
        // Qt's stronger focus policies contain the TabFocus bit along with others, so the policy
        // is masked before comparing. The Tab key reaches the income page's person box but not the
        // expense page's.
        QCOMPARE(fixture.Find<QWidget>(N(kind).personBox)->focusPolicy() & Qt::TabFocus,
                 kind == LedgerKind::Income ? Qt::TabFocus : Qt::NoFocus);
    }
    QCOMPARE(fixture.Text("按钮20"), QStringLiteral("|<"));
    QCOMPARE(fixture.Text("按钮21"), QStringLiteral(">|"));
}

void LedgerBrowsingTest::longNotesShowWholeInTheBoxAndCutInTheList_data()
{
    // Wrapping a stretch without a break opportunity at word boundaries costs the square of its
    // length (a pasted run of 10 million characters never comes back), so the note box wraps
    // such a note anywhere; ordinary notes keep their words whole. The box shows a note whole up
    // to 100,000 characters (a longer one by its start: test_long_note).
    QTest::addColumn<QString>("note");
    // What the list displays: the first line, cut after 256 characters. The mark … is added only
    // if something was left out, so a short note of one line appears unchanged.
    QTest::addColumn<QString>("listed");
    QTest::addColumn<bool>("wrapsAnywhere");
    QTest::newRow("words") << "买菜 and some English words"
                           << "买菜 and some English words" << false;
    QTest::newRow("two lines") << "两行\n备注"
                               << "两行…" << false;
    // Just under the 100,000 characters up to which the box shows a note whole. With the first
    // line and its break in front, 4 characters more, it is 99,994 and still fits.
    const QString run(99'990, u'a');
    QTest::newRow("one pasted run") << run << QString(256, u'a') + u'…' << true;
    QTest::newRow("a run after a first line") << "第一行\n" + run << "第一行…" << true;
    // Ten characters a line, 10,000 times, gives exactly 100,000, the longest note still shown
    // whole. It is long but has a break in every line, so it keeps wrapping at words.
    QTest::newRow("many lines of Chinese")
        << QStringLiteral("今天买了很多东西，\n").repeated(10'000) << "今天买了很多东西，…" << false;
}

void LedgerBrowsingTest::longNotesShowWholeInTheBoxAndCutInTheList()
{
    QFETCH(QString, note);
    QFETCH(QString, listed);
    QFETCH(bool, wrapsAnywhere);
    WindowFixture fixture;
    // The second record has an ordinary note, to show that the wrap mode is set anew for each
    // record and does not stick after a long one.
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2008, 3, 5), "妈妈", "工资", note),
                                     Record(5, QDate(2008, 3, 6), "爸爸", "奖金", "short words")});
    fixture.Open();
    fixture.Click("按钮1");
    auto* noteBox = fixture.Find<QPlainTextEdit>("进帐备注框");
    QCOMPARE(noteBox->toPlainText(), note);
    QCOMPARE(noteBox->wordWrapMode(),
             wrapsAnywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    auto* list = fixture.Find<ListBox>("收入明细超级列表框");
    // The model's display text is the shortened one, while CellText still returns the full note.
    QCOMPARE(list->model()->index(0, 4).data().toString(), listed);
    QCOMPARE(list->CellText(0, 4), note);
    fixture.Click("按钮19"); // the next, ordinary note wraps at words again
    QCOMPARE(noteBox->toPlainText(), QStringLiteral("short words"));
    QCOMPARE(noteBox->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Goes back to the first note before starting an add, so that in the rows with a long run the
    // new record begins from a box that wraps anywhere.
    fixture.Click("按钮20");
    fixture.Click("按钮5"); // a new record's note, typed from scratch, wraps at words
    QCOMPARE(noteBox->toPlainText(), QString());
    QCOMPARE(noteBox->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void LedgerBrowsingTest::anUnreadableDateShowsAnEmptyDateBox_data()
{
    // Each value is an SQL literal that is pasted into the UPDATE statement as it stands. Text
    // therefore brings its own single quotes, while NULL and the number go without.
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("rubbish text") << QByteArray("'去年春天'");
    QTest::newRow("empty text") << QByteArray("''");
    QTest::newRow("no value") << QByteArray("NULL");
    QTest::newRow("month 13") << QByteArray("'2008-13-05'");
    QTest::newRow("slashes") << QByteArray("'2008/03/05'");
    QTest::newRow("a number") << QByteArray("20080305");
}

void LedgerBrowsingTest::anUnreadableDateShowsAnEmptyDateBox()
{
    QFETCH(QByteArray, stored);
    WindowFixture fixture;
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2008, 3, 5)), Record(200, QDate(2009, 4, 6))});
    // The highest rowid belongs to the second record. It is changed before the window opens, so
    // the program never sees the original date.
    QVERIFY(RunSql(LedgerPath(LedgerKind::Income),
                   "UPDATE \"记录\" SET \"进帐时间\"=" + stored + " WHERE rowid=(SELECT max(rowid) FROM \"记录\");"));
    fixture.Open();
    fixture.Click("按钮1");
    auto* dateBox = fixture.Find<QDateEdit>("进帐时间");
    QCOMPARE(dateBox->text(), QStringLiteral("2008年3月5日"));
    fixture.Click("按钮19");
    QCOMPARE(fixture.Text("进帐框"), QStringLiteral("200"));
    // The box says that there is no date, whereas the list cell below is simply empty.
    QCOMPARE(dateBox->text(), QStringLiteral("无日期"));
    QCOMPARE(fixture.Find<ListBox>("收入明细超级列表框")->CellText(1, 1), QString());
    // Returning to a readable record must bring a real date back into the box.
    fixture.Click("按钮20");
    QCOMPARE(dateBox->text(), QStringLiteral("2008年3月5日"));
}

QTEST_MAIN(LedgerBrowsingTest)
#include "test_ledger_browsing.moc"
