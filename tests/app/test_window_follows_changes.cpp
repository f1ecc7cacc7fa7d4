// The window follows every change to the data files through the store's change notices: a set
// applied here and a file written by another program alike, without a click and without polling.

#include <QProgressBar>
#include <QSignalSpy>
#include <QTableWidget>

#include "budget_window/budget_window.h"
#include "find_window/find_model.h"
#include "find_window/find_window.h"
#include "support/file_helpers.h"
#include "support/window_fixture.h"

namespace {

// Long enough on a loaded machine; the phone service's entries must show within a second.
constexpr int kNoticeWait = 300;

// AppliedHere goes through the fixture's own store; OtherProgram writes to the ledger file with
// plain SQL, so the window can learn of it only from the file.
enum class Source { AppliedHere, OtherProgram };

// An expense of 20 for today, booked by a set this program applies or by another program.
bool BookExpense(WindowFixture& f, Source source)
{
    if (source == Source::OtherProgram)
        return RunSql(LedgerPath(LedgerKind::Expense),
                      "INSERT INTO \"记录\" VALUES (20, '2026-12-20', '乖乖', '零食', '茶饭');");
    ChangeSet set;
    set.File(LedgerPath(LedgerKind::Expense))
        .inserts.push_back(
            {0, {20.0, QDate(2026, 12, 20), QStringLiteral("乖乖"), QStringLiteral("零食"), QStringLiteral("茶饭")}});
    // Both branches book the same row of 20, so one expected value serves both sources: the 10
    // written by init plus 20 gives 30.
    return bool(f.Store().Apply(set));
}

// What the user reads in the control: a label's text, or how many rows a list shows.
QString Shown(WindowFixture& f, const QString& control)
{
    // The list is tried first and its row count turned into text, so one QString column in the
    // test data can hold both a count such as "2" and a label such as "30".
    if (auto* list = f.Window().findChild<ListBox*>(control))
        return QString::number(list->RowCount());
    return f.Text(control);
}

// Joins the first and third cells of the last row, for example "全部支出" and "10" to "全部支出 10". A
// missing or empty table gives an empty string, so a retried comparison goes on waiting instead of
// following a null item.
QString BudgetTotalLine(BudgetWindow& window)
{
    auto* table = window.findChild<QTableWidget*>(QStringLiteral("预算表"));
    if (!table || table->rowCount() == 0)
        return QString();
    const int last = table->rowCount() - 1;
    return table->item(last, 0)->text() + u' ' + table->item(last, 2)->text();
}

} // namespace

// QFETCH and addColumn carry the value in a QVariant, which must know the type. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Source)

class WindowFollowsChangesTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void shownPageFollows_data();
    void shownPageFollows();
    void findAndBudgetWindowsFollow_data();
    void findAndBudgetWindowsFollow();
    void pageMidAddTakesTheChangeWhenTheAddEnds();

private:
    std::unique_ptr<WindowFixture> f_;
};

void WindowFollowsChangesTest::init()
{
    // The fixture's day is the one BookExpense books for, in the same month as the record below,
    // so the month's figure counts both. The ledger is written before Open, so the window starts
    // out with one record.
    f_ = std::make_unique<WindowFixture>(QDateTime(QDate(2026, 12, 20), QTime(10, 30)));
    WriteLedger(LedgerKind::Expense, {Record(10, QDate(2026, 12, 1), "爸爸", "餐饮", "早饭")});
    MainWindow& window = f_->Open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

void WindowFollowsChangesTest::cleanup()
{
    QVERIFY2(f_->Dialogs().Problems().isEmpty(), qPrintable(f_->Dialogs().Problems().join(u'\n')));
    f_.reset();
}

void WindowFollowsChangesTest::shownPageFollows_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<Source>("source");
    QTest::newRow("home, applied here") << "按钮17"
                                        << "本月现支出"
                                        << "10"
                                        << "30" << Source::AppliedHere;
    QTest::newRow("home, another program") << "按钮17"
                                           << "本月现支出"
                                           << "10"
                                           << "30" << Source::OtherProgram;
    QTest::newRow("expense page, applied here") << "按钮2"
                                                << "支出明细超级列表框"
                                                << "1"
                                                << "2" << Source::AppliedHere;
    QTest::newRow("expense page, another program") << "按钮2"
                                                   << "支出明细超级列表框"
                                                   << "1"
                                                   << "2" << Source::OtherProgram;
}

void WindowFollowsChangesTest::shownPageFollows()
{
    QFETCH(QString, button);
    QFETCH(QString, control);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(Source, source);
    f_->Click(button);
    // Pins the state before the booking; without it a control that showed the final value from the
    // start would pass.
    QCOMPARE(Shown(*f_, control), before);
    QVERIFY(BookExpense(*f_, source));
    // The retry runs the event loop between attempts, which lets a queued notice arrive. Nothing
    // is clicked after the booking, so only the notice can bring the new value.
    QTRY_COMPARE_WITH_TIMEOUT(Shown(*f_, control), after, kNoticeWait);
}

void WindowFollowsChangesTest::findAndBudgetWindowsFollow_data()
{
    QTest::addColumn<Source>("source");
    QTest::newRow("applied here") << Source::AppliedHere;
    QTest::newRow("another program") << Source::OtherProgram;
}

void WindowFollowsChangesTest::findAndBudgetWindowsFollow()
{
    QFETCH(Source, source);
    // Both windows are open before the booking, so the new figures must reach windows already on
    // show and cannot come from their first load.
    FindWindow& find = f_->Window().OpenFindWindow();
    BudgetWindow& budget = f_->Window().OpenBudgetWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&find));
    QVERIFY(QTest::qWaitForWindowExposed(&budget));
    QCOMPARE(find.Model().rowCount(), 1);
    QCOMPARE(BudgetTotalLine(budget), QStringLiteral("全部支出 10"));
    QVERIFY(BookExpense(*f_, source));
    QTRY_COMPARE_WITH_TIMEOUT(find.Model().rowCount(), 2, kNoticeWait);
    QTRY_COMPARE_WITH_TIMEOUT(BudgetTotalLine(budget), QStringLiteral("全部支出 30"), kNoticeWait);
}

void WindowFollowsChangesTest::pageMidAddTakesTheChangeWhenTheAddEnds()
{
    f_->Click("按钮2");
    f_->Click("按钮11"); // 添加
    f_->Type("支出框", "7");
    // The spy is connected before the booking so that it cannot miss the notice. Waiting for it
    // gives the checks below their meaning: the page has had its chance to change and did not.
    QSignalSpy notices(&f_->Store().Notices(), &ChangeNotices::filesChanged);
    QVERIFY(BookExpense(*f_, Source::OtherProgram));
    QTRY_VERIFY(!notices.isEmpty());
    // The notice came while the record was being typed: the page keeps it as it was.
    QCOMPARE(f_->Text("支出框"), QStringLiteral("7"));
    QCOMPARE(Shown(*f_, "支出明细超级列表框"), QStringLiteral("1"));
    f_->Click("按钮14"); // 取消添加
    // Cancelling ends the add, and the list must go from 1 row to 2 though no further change is
    // made to the file.
    QTRY_COMPARE_WITH_TIMEOUT(Shown(*f_, "支出明细超级列表框"), QStringLiteral("2"), kNoticeWait);
}

// The tests show real widgets, so this needs the main that creates a full QApplication. The moc
// include follows because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(WindowFollowsChangesTest)
#include "test_window_follows_changes.moc"
