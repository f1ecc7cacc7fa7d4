// The home page and the statistics page driven through the real window: their figures as the
// labels show them, the selectors, and which record files stay open.

#include <QComboBox>
#include <QGuiApplication>
#include <QTest>

#include "support/window_fixture.h"

namespace {
// The fixed clock makes December 2026 the current month, which the expected figures, the selector
// defaults and the last year offered all depend on.
const QDateTime kNow(QDate(2026, 12, 20), QTime(9, 0));
// Three groups of three, for all time, month and year, each holding income, expense and surplus.
// The tests loop over the list to show that figures not asked for stay at their reset value.
const QStringList kFigures{"总收入", "总支出", "盈余", "月收入", "月支出", "月盈余", "年收入", "年支出", "年盈余"};

// Gives 1000.25 + 500.5 = 1500.75 income, 300.5 expense and so 1200.25 surplus. The income sits on
// the first and last day of March, so a period that cuts off either edge gives a wrong sum.
// Callers construct their WindowFixture first.
void MarchOf2008()
{
    WriteLedger(LedgerKind::Income, {Record(1000.25, QDate(2008, 3, 1)), Record(500.5, QDate(2008, 3, 31))});
    WriteLedger(LedgerKind::Expense, {Record(300.5, QDate(2008, 3, 15))});
}
} // namespace

// Every test builds its own WindowFixture and ledgers, so the order of tests does not matter.
// Widgets are found by object name: 按钮17 leads to the home page, 按钮3 to the statistics page, and
// 按钮16, 按钮36 and 按钮37 compute the all-time, month and year figures.
class HomeAndStatisticsTest final : public QObject {
    Q_OBJECT
private slots:
    void homeShowsThisMonthAtStart();
    void homeButtonRecomputesAndResetsTheSelectors();
    void pagesAfterStartUpWaitForTheBackgroundReads();
    void negativeSurplusOnTheHomePage();
    void homeAcrossMidnightIntoANewMonth();
    void enteringStatisticsResetsFiguresAndSelectors();
    void selectorsOfferEveryYearFrom2006();
    void theThreeComputations_data();
    void theThreeComputations();
    void emptyLedgersAndNegativeSurplus();
    void allTimeLeavesTheExpenseLedgerOpen();
    void figuresAreExactDecimals_data();
    void figuresAreExactDecimals();
};

void HomeAndStatisticsTest::homeShowsThisMonthAtStart()
{
    WindowFixture f(kNow);
    // Only 2000 and 1000 count, giving 3000. The 777 falls in the same month of another year, and
    // the 99 below on the last day of the month before, so 3000 - 1250.5 = 1749.5 remains.
    WriteLedger(LedgerKind::Income, {Record(2000, QDate(2026, 12, 1)), Record(777, QDate(2025, 12, 20)),
                                     Record(1000, QDate(2026, 12, 19))});
    WriteLedger(LedgerKind::Expense, {Record(1250.5, QDate(2026, 12, 5)), Record(99, QDate(2026, 11, 30))});
    f.Open();
    QCOMPARE(f.Window().CurrentPage(), 0);
    QCOMPARE(f.Text("今日时间透明标签"), QStringLiteral("2026年12月20日"));
    QCOMPARE(f.Text("本月现收入"), QStringLiteral("3000"));
    QCOMPARE(f.Text("本月现支出"), QStringLiteral("1250.5"));
    QCOMPARE(f.Text("本月盈余"), QStringLiteral("1749.5"));
    QCOMPARE(f.Text("组合框1"), QStringLiteral("2026"));
    QCOMPARE(f.Text("组合框2"), QStringLiteral("12"));
    // Computing the start-up figures must leave no ledger open in the store.
    QVERIFY(!f.Store().IsOpen());
    QVERIFY(f.Dialogs().Boxes().isEmpty());
}

void HomeAndStatisticsTest::pagesAfterStartUpWaitForTheBackgroundReads()
{
    WindowFixture f(kNow);
    // The record of 31 December lies after the fixture's today but still counts, since the figure
    // covers the whole calendar month: 2000 + 0.1 + 0.2 = 2000.3.
    WriteLedger(LedgerKind::Income, {Record(2000, QDate(2026, 12, 1)), Record(0.1, QDate(2026, 12, 2)),
                                     Record(0.2, QDate(2026, 12, 31)), Record(777, QDate(2025, 12, 20))});
    WriteLedger(LedgerKind::Expense, {Record(0.3, QDate(2026, 12, 5))});
    f.Open();
    QCOMPARE(f.Text("本月现收入"), QStringLiteral("2000.3"));
    QCOMPARE(f.Text("本月现支出"), QStringLiteral("0.3"));
    QCOMPARE(f.Text("本月盈余"), QStringLiteral("2000"));
    // Asked for explicitly after the first figures are checked; the clicks that follow at once
    // must still find complete lists.
    f.Window().ReadLedgersInBackground();
    f.Click("按钮1");
    // The list holds all four records, including the one from 2025 that the month figure leaves
    // out.
    QCOMPARE(f.Find<ListBox>("收入明细超级列表框")->RowCount(), 4);
    // No override cursor may remain once the page is shown, or the whole application would keep
    // it.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    f.Click("按钮2");
    QCOMPARE(f.Find<ListBox>("支出明细超级列表框")->RowCount(), 1);
    // Going back home must give the same figures now that the ledgers have also been read by the
    // other route.
    f.Click("按钮17");
    QCOMPARE(f.Text("本月现收入"), QStringLiteral("2000.3"));
    QCOMPARE(f.Text("本月盈余"), QStringLiteral("2000"));
    QVERIFY(f.Dialogs().Boxes().isEmpty());
}

void HomeAndStatisticsTest::homeButtonRecomputesAndResetsTheSelectors()
{
    WindowFixture f(kNow);
    f.Open();
    QCOMPARE(f.Text("本月现收入"), QStringLiteral("0"));
    QCOMPARE(f.Text("本月盈余"), QStringLiteral("0"));
    // Written behind the open window, so the 40 can appear only if the home button reads the
    // ledger again.
    WriteLedger(LedgerKind::Income, {Record(40, QDate(2026, 12, 2))});
    f.Click("按钮3");
    // All three selectors are moved off their defaults, so that the reset can be seen in each.
    f.Find<QComboBox>("组合框1")->setCurrentText("2008");
    f.Find<QComboBox>("组合框2")->setCurrentText("3");
    f.Find<QComboBox>("组合框3")->setCurrentText("2010");
    f.Click("按钮17");
    QCOMPARE(f.Window().CurrentPage(), 0);
    QCOMPARE(f.Text("本月现收入"), QStringLiteral("40"));
    QCOMPARE(f.Text("组合框1"), QStringLiteral("2026"));
    QCOMPARE(f.Text("组合框2"), QStringLiteral("12"));
    QCOMPARE(f.Text("组合框3"), QStringLiteral("2026"));
}

void HomeAndStatisticsTest::negativeSurplusOnTheHomePage()
{
    WindowFixture f(kNow);
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2026, 12, 1))});
    WriteLedger(LedgerKind::Expense, {Record(300, QDate(2026, 12, 1))});
    f.Open();
    QCOMPARE(f.Text("本月盈余"), QStringLiteral("-200"));
}

void HomeAndStatisticsTest::homeAcrossMidnightIntoANewMonth()
{
    WindowFixture f(QDateTime(QDate(2026, 12, 31), QTime(23, 59)));
    WriteLedger(LedgerKind::Income, {Record(5, QDate(2026, 12, 31))});
    f.Open();
    QCOMPARE(f.Text("本月现收入"), QStringLiteral("5"));
    // Only the clock moves; the window stays open across midnight.
    f.SetNow(QDateTime(QDate(2027, 1, 1), QTime(0, 1)));
    f.Click("按钮17");
    // The date label keeps the day the window was opened, while the figures and the selectors
    // follow the new date. The 5 belongs to December, so January starts at 0.
    QCOMPARE(f.Text("今日时间透明标签"), QStringLiteral("2026年12月31日"));
    QCOMPARE(f.Text("本月现收入"), QStringLiteral("0"));
    QCOMPARE(f.Text("组合框1"), QStringLiteral("2027"));
}

void HomeAndStatisticsTest::enteringStatisticsResetsFiguresAndSelectors()
{
    WindowFixture f(kNow);
    MarchOf2008();
    f.Open();
    f.Click("按钮3");
    QCOMPARE(f.Window().CurrentPage(), 3);
    // On entry the figures are a bare "0". A computed figure carries the unit " 元", so the two can
    // be told apart even when the sum is zero.
    for (const QString& figure : kFigures)
        QCOMPARE(f.Text(figure), QStringLiteral("0"));
    f.Click("按钮16");
    f.Find<QComboBox>("组合框3")->setCurrentText("2008");
    f.Click("按钮37");
    QCOMPARE(f.Text("年收入"), QStringLiteral("1500.75 元"));
    // By the end of these two clicks the statistics page is showing again, and everything computed
    // or selected before must be back at its default.
    f.Click("按钮38");
    f.Click("按钮39");
    QCOMPARE(f.Window().CurrentPage(), 3);
    for (const QString& figure : kFigures)
        QCOMPARE(f.Text(figure), QStringLiteral("0"));
    QCOMPARE(f.Text("组合框3"), QStringLiteral("2026"));
    QCOMPARE(f.Text("标签2"), QStringLiteral("总共支出：\r\n"));
}

void HomeAndStatisticsTest::selectorsOfferEveryYearFrom2006()
{
    WindowFixture f(kNow);
    f.Open();
    for (const char* name : {"组合框1", "组合框3"}) {
        auto* years = f.Find<QComboBox>(name);
        QCOMPARE(years->itemText(0), QStringLiteral("2006"));
        // The list ends one year after the fixture's current year: 2026 + 1 = 2027.
        QCOMPARE(years->itemText(years->count() - 1), QStringLiteral("2027"));
    }
    auto* months = f.Find<QComboBox>("组合框2");
    QCOMPARE(months->count(), 12);
    QCOMPARE(months->itemText(0), QStringLiteral("1"));
    QCOMPARE(months->itemText(11), QStringLiteral("12"));
}

// Year and month are left empty where the button does not use them. The October and 2009 rows
// reuse the March ledgers, so any figure other than zero there means records leaked in from
// another period.
void HomeAndStatisticsTest::theThreeComputations_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QStringList>("figures");
    QTest::addColumn<QStringList>("expected");
    const QStringList marchFigures{"1500.75 元", "300.5 元", "1200.25 元"};
    const QStringList zeros{"0 元", "0 元", "0 元"};
    QTest::newRow("all time") << "按钮16"
                              << ""
                              << "" << QStringList{"总收入", "总支出", "盈余"} << marchFigures;
    QTest::newRow("March 2008") << "按钮36"
                                << "2008"
                                << "3" << QStringList{"月收入", "月支出", "月盈余"} << marchFigures;
    QTest::newRow("October 2008") << "按钮36"
                                  << "2008"
                                  << "10" << QStringList{"月收入", "月支出", "月盈余"} << zeros;
    QTest::newRow("year 2008") << "按钮37"
                               << "2008"
                               << "" << QStringList{"年收入", "年支出", "年盈余"} << marchFigures;
    QTest::newRow("year 2009") << "按钮37"
                               << "2009"
                               << "" << QStringList{"年收入", "年支出", "年盈余"} << zeros;
}

void HomeAndStatisticsTest::theThreeComputations()
{
    QFETCH(QString, button);
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QStringList, figures);
    QFETCH(QStringList, expected);
    WindowFixture f(kNow);
    MarchOf2008();
    f.Open();
    f.Click("按钮3");
    if (button == u"按钮36") {
        f.Find<QComboBox>("组合框1")->setCurrentText(year);
        f.Find<QComboBox>("组合框2")->setCurrentText(month);
    } else if (button == u"按钮37") {
        f.Find<QComboBox>("组合框3")->setCurrentText(year);
    }
    // The second click must replace the figures, not add to them: 1500.75 stays and does not
    // become 3001.5.
    for (int twice = 0; twice < 2; ++twice) {
        f.Click(button);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.Text(figures[i]), expected[i]);
    }
    // Each button may touch only its own three labels; the others keep the bare "0" without a
    // unit.
    for (const QString& other : kFigures)
        if (!figures.contains(other))
            QCOMPARE(f.Text(other), QStringLiteral("0"));
}

void HomeAndStatisticsTest::emptyLedgersAndNegativeSurplus()
{
    WindowFixture f(kNow);
    f.Open();
    f.Click("按钮3");
    f.Click("按钮16");
    QCOMPARE(f.Text("总收入"), QStringLiteral("0 元"));
    QCOMPARE(f.Text("盈余"), QStringLiteral("0 元"));
    // The ledgers are filled while the page is open, so the year button has to read them anew. No
    // year was selected, so it uses the default 2026: 100 - 250.5 = -150.5.
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2026, 6, 1))});
    WriteLedger(LedgerKind::Expense, {Record(250.5, QDate(2026, 6, 2))});
    f.Click("按钮37");
    QCOMPARE(f.Text("年盈余"), QStringLiteral("-150.5 元"));
}

void HomeAndStatisticsTest::allTimeLeavesTheExpenseLedgerOpen()
{
    WindowFixture f(kNow);
    f.Open();
    f.Click("按钮3");
    f.Click("按钮16");
    // The all-time computation ends with the expense ledger still open in the store, whereas the
    // month computation below leaves nothing open.
    QCOMPARE(f.Store().OpenPath(), LedgerPath(LedgerKind::Expense));
    f.Click("按钮36");
    QVERIFY(!f.Store().IsOpen());
}

void HomeAndStatisticsTest::figuresAreExactDecimals_data()
{
    QTest::addColumn<QList<double>>("income");
    QTest::addColumn<QList<double>>("expense");
    QTest::addColumn<QStringList>("figures"); // income, expense, surplus as the home page shows them
    QTest::newRow("0.1 + 0.2 against 0.3")
        << QList<double>{0.1, 0.2} << QList<double>{0.3} << QStringList{"0.3", "0.3", "0"};
    // Thirty times 0.07 is exactly 2.1, and 2.1 - 0.1 is exactly 2; summing as doubles could leave
    // stray digits in the text.
    QTest::newRow("many cents") << QList<double>(30, 0.07) << QList<double>{0.1} << QStringList{"2.1", "0.1", "2"};
    // The sum of 2e308 is above the largest double, about 1.8e308. The overflow carries over into
    // the surplus, but the expense is still shown.
    QTest::newRow("income beyond the doubles")
        << QList<double>{1e308, 1e308} << QList<double>{5} << QStringList{"溢出", "5", "溢出"};
    // Negative amounts overflow downwards and give the same word, again in the surplus too.
    QTest::newRow("expense beyond the doubles")
        << QList<double>{5} << QList<double>{-1e308, -1e308} << QStringList{"5", "溢出", "溢出"};
}

void HomeAndStatisticsTest::figuresAreExactDecimals()
{
    QFETCH(QList<double>, income);
    QFETCH(QList<double>, expense);
    QFETCH(QStringList, figures);
    WindowFixture f(kNow);
    // Puts every amount on one day of the current month, so the month, the year and all time cover
    // the same records and one set of expected figures serves all three buttons.
    const auto records = [](const QList<double>& amounts) {
        std::vector<LedgerRecord> result;
        for (const double amount : amounts)
            result.push_back(Record(amount, QDate(2026, 12, 3)));
        return result;
    };
    WriteLedger(LedgerKind::Income, records(income));
    WriteLedger(LedgerKind::Expense, records(expense));
    f.Open();
    QCOMPARE((QStringList{f.Text("本月现收入"), f.Text("本月现支出"), f.Text("本月盈余")}), figures);
    f.Click("按钮3");
    // The unit is appended to whatever the figure says, so an overflow reads "溢出 元" here but has
    // no unit on the home page.
    const QStringList withUnit{figures[0] + " 元", figures[1] + " 元", figures[2] + " 元"};
    f.Click("按钮16");
    QCOMPARE((QStringList{f.Text("总收入"), f.Text("总支出"), f.Text("盈余")}), withUnit);
    f.Click("按钮36");
    QCOMPARE((QStringList{f.Text("月收入"), f.Text("月支出"), f.Text("月盈余")}), withUnit);
    f.Click("按钮37");
    QCOMPARE((QStringList{f.Text("年收入"), f.Text("年支出"), f.Text("年盈余")}), withUnit);
}

QTEST_MAIN(HomeAndStatisticsTest)
#include "test_home_and_statistics.moc"
