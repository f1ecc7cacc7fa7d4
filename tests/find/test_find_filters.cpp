/*
 * Checks the code behind the find window against two small ledgers written to a temporary base
 * directory: quick date ranges, filters, sorts, totals, reports, cell texts and the reuse of
 * ledgers already read. Before each test init writes the fixture and takes data_ from it through
 * store_. Most tests then pass data_ to FindRows and hand the resulting rows to a sort, a sum or a
 * report. Rows are compared by short names in a list, so an expected value fixes both which rows
 * come and their order. A test that changes the ledger files must take new data, since data_ keeps
 * what init read.
 */
#include <QTest>

#include <algorithm>

#include "find/find_columns.h"
#include "find/find_filter.h"
#include "find/find_sort.h"
#include "find/find_sums.h"
#include "support/temp_base.h"

// Lets addColumn and QFETCH carry a whole FindFilter as one test column, since Qt Test stores
// column values by their metatype.
Q_DECLARE_METATYPE(FindFilter)

namespace {

// The quick ranges are worked out from this fixed day, so the expected rows do not depend on the
// clock. E4, dated 31 December, lies after it and still belongs to 本月, which runs to the end of
// the month.
const QDate kToday(2026, 12, 20);

// Income I0..I3 and expense E0..E4; 停用项 is in no category list.
void WriteFixture()
{
    // A record's place in its list is the number in its row name, so inserting one shifts the
    // expected lists below. Many values sit on an edge: I2 and I3 fall on either side of New Year
    // 2026, I2 has an empty note, and 工资 is both I0's category and part of its note.
    WriteLedger(LedgerKind::Income, {Record(3000, QDate(2026, 12, 1), "爸爸", "工资", "十二月工资"),
                                     Record(500.5, QDate(2026, 11, 30), "妈妈", "奖金", "Bonus Q4"),
                                     Record(200, QDate(2025, 12, 31), "乖乖", "压岁钱", ""),
                                     Record(1000.25, QDate(2026, 1, 1), "妈妈", "停用项", "Bonus Q1 old")});
    WriteLedger(LedgerKind::Expense, {Record(88.5, QDate(2026, 12, 20), "爸爸", "餐饮", "午饭 with BOB"),
                                      Record(1200, QDate(2026, 12, 5), "妈妈", "服装", "冬衣"),
                                      Record(35, QDate(2026, 11, 1), "乖乖", "餐饮", "零食"),
                                      Record(800, QDate(2026, 3, 15), "爸爸", "通讯", "=SUM(A1) 话费"),
                                      Record(0.25, QDate(2026, 12, 31), "妈妈", "餐饮", "bob's tea")});
}

// Rows as "I0", "E3", ...
QStringList Names(const std::vector<RowRef>& rows)
{
    QStringList names;
    for (const RowRef row : rows)
        names << (row.Kind() == LedgerKind::Income ? u'I' : u'E') + QString::number(row.Index());
    return names;
}

// QuickRange::All gives two null dates; a null date leaves that end of the filter open, so such a
// filter passes all rows.
FindFilter InRange(QuickRange range)
{
    FindFilter filter;
    std::tie(filter.from, filter.to) = DatesOf(range, kToday);
    return filter;
}

} // namespace

// Qt Test runs a slot ending in _data first, to fill the table for the slot it is named after.
// init and cleanup run around each row of that table, so a row never sees files that another row
// has changed. The _data slots therefore run without the fixture and may hold only plain expected
// values.
class FindFiltersTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void quickRanges_data();
    void quickRanges();
    void filters_data();
    void filters();
    void sorting_data();
    void sorting();
    void sortingIsStableAndReversible();
    void amountsOfEveryFormSortByValue_data();
    void amountsOfEveryFormSortByValue();
    void rankedOrderPutsTiesInRecordOrder_data();
    void rankedOrderPutsTiesInRecordOrder();
    void totalsOfTheRows();
    void categoryReport();
    void monthReport();
    void monthReportKeepsTheLastTenYears();
    void cellsInTheProgramsForms();
    void reusesAnUnchangedLedgerAndSeesAChangedOne();
    void leavesTheStoreAsItWas();

private:
    // Held by pointer so that cleanup can end one directory and init can begin the next within the
    // same test object.
    std::unique_ptr<TempBaseDirectory> base_;
    RecordStore store_;
    FindData data_;
};

// The order matters: the directory must exist before the ledgers are written, and the ledgers
// before they are read into data_.
void FindFiltersTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    WriteFixture();
    data_ = TakeFindData(store_);
}

// Takes init back in reverse: the data and the open files are let go before the directory that
// holds the ledgers.
void FindFiltersTest::cleanup()
{
    data_ = {};
    store_.CloseAll();
    base_.reset();
}

// Ranges travel as int, which Qt Test can store without further declarations; quickRanges turns
// them back into QuickRange.
void FindFiltersTest::quickRanges_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("range");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QDate jan(2026, 1, 15);
    QTest::newRow("本月") << jan << int(QuickRange::ThisMonth) << QDate(2026, 1, 1) << QDate(2026, 1, 31);
    QTest::newRow("上月 across the year")
        << jan << int(QuickRange::LastMonth) << QDate(2025, 12, 1) << QDate(2025, 12, 31);
    // February has no 31st, so the day of the month must not carry over: the range runs from the
    // 1st to the 29th, the last day of that leap month.
    QTest::newRow("上月 of March in a leap year")
        << QDate(2024, 3, 31) << int(QuickRange::LastMonth) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("今年") << jan << int(QuickRange::ThisYear) << QDate(2026, 1, 1) << QDate(2026, 12, 31);
    QTest::newRow("去年") << jan << int(QuickRange::LastYear) << QDate(2025, 1, 1) << QDate(2025, 12, 31);
    // Twelve whole months with the current one as the last, so 15 January 2026 gives February 2025
    // to the end of January 2026.
    QTest::newRow("最近12个月") << jan << int(QuickRange::Last12Months) << QDate(2025, 2, 1) << QDate(2026, 1, 31);
    QTest::newRow("全部") << jan << int(QuickRange::All) << QDate() << QDate();
}

void FindFiltersTest::quickRanges()
{
    QFETCH(QDate, today);
    QFETCH(int, range);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const auto dates = DatesOf(QuickRange(range), today);
    QCOMPARE(dates.first, from);
    QCOMPARE(dates.second, to);
}

void FindFiltersTest::filters_data()
{
    QTest::addColumn<FindFilter>("filter");
    QTest::addColumn<QStringList>("expected");
    // Builds a filter that differs from the default one only in what the given lambda sets, so
    // each row below shows just the fields it is about.
    const auto with = [](auto change) {
        FindFilter filter;
        change(filter);
        return filter;
    };
    const QStringList all{"I0", "I1", "I2", "I3", "E0", "E1", "E2", "E3", "E4"};
    QTest::newRow("no filter") << FindFilter{} << all;
    QTest::newRow("income") << with([](auto& f) { f.ledger = LedgerChoice::Income; })
                            << QStringList{"I0", "I1", "I2", "I3"};
    QTest::newRow("expense") << with([](auto& f) { f.ledger = LedgerChoice::Expense; })
                             << QStringList{"E0", "E1", "E2", "E3", "E4"};
    QTest::newRow("本月") << InRange(QuickRange::ThisMonth) << QStringList{"I0", "E0", "E1", "E4"};
    // Both ends of November are hit: E2 is dated the 1st and I1 the 30th.
    QTest::newRow("上月") << InRange(QuickRange::LastMonth) << QStringList{"I1", "E2"};
    // Only I2, dated 31 December 2025, drops out. I3 on 1 January and E4 on 31 December are the
    // first and last days that count.
    QTest::newRow("今年") << InRange(QuickRange::ThisYear)
                          << QStringList{"I0", "I1", "I3", "E0", "E1", "E2", "E3", "E4"};
    QTest::newRow("去年") << InRange(QuickRange::LastYear) << QStringList{"I2"};
    QTest::newRow("全部") << InRange(QuickRange::All) << all;
    QTest::newRow("both bounds inclusive") << with([](auto& f) {
        f.from = QDate(2026, 11, 30);
        f.to = QDate(2026, 12, 1);
    }) << QStringList{"I0", "I1"};
    QTest::newRow("from only") << with([](auto& f) { f.from = QDate(2026, 12, 20); }) << QStringList{"E0", "E4"};
    QTest::newRow("to only") << with([](auto& f) { f.to = QDate(2025, 12, 31); }) << QStringList{"I2"};
    QTest::newRow("person") << with([](auto& f) { f.person = "妈妈"; }) << QStringList{"I1", "I3", "E1", "E4"};
    QTest::newRow("one category") << with([](auto& f) { f.categories = {"餐饮"}; }) << QStringList{"E0", "E2", "E4"};
    QTest::newRow("several categories of both lists") << with([](auto& f) {
        f.categories = {"餐饮", "工资"};
    }) << QStringList{"I0", "E0", "E2", "E4"};
    // The filter compares the text stored in the record, so a category that no list offers any
    // more can still be found.
    QTest::newRow("category no longer in a list")
        << with([](auto& f) { f.categories = {"停用项"}; }) << QStringList{"I3"};
    // 餐 is only a part of 餐饮 and so matches no category here, while the same character as search
    // text below finds three rows.
    QTest::newRow("category is a whole text") << with([](auto& f) { f.categories = {"餐"}; }) << QStringList{};
    // I2 is exactly 200 and stays in; I3 at 1000.25 is just above the upper bound and stays out.
    // The next two rows put a record exactly on each bound: I3 on 1000.25 from below and E2 on 35
    // from above.
    QTest::newRow("amount range inclusive") << with([](auto& f) {
        f.amountFrom = 200;
        f.amountTo = 1000;
    }) << QStringList{"I1", "I2", "E3"};
    QTest::newRow("amount from only") << with([](auto& f) { f.amountFrom = 1000.25; }) << QStringList{"I0", "I3", "E1"};
    QTest::newRow("amount to only") << with([](auto& f) { f.amountTo = 35; }) << QStringList{"E2", "E4"};
    QTest::newRow("text in note, either case") << with([](auto& f) { f.text = "Bob"; }) << QStringList{"E0", "E4"};
    QTest::newRow("text in category") << with([](auto& f) { f.text = "餐"; }) << QStringList{"E0", "E2", "E4"};
    // I0 matches in its note and in its category, yet must be listed once.
    QTest::newRow("text in note or category") << with([](auto& f) { f.text = "工资"; }) << QStringList{"I0"};
    QTest::newRow("text across note and category matches nothing")
        << with([](auto& f) { f.text = "工资餐饮"; }) << QStringList{};
    // 冬衣 is the note of E1 and 零食 that of E2, the record after it. A search over notes laid end to
    // end must reject a hit that runs over the seam.
    QTest::newRow("text across two notes matches nothing")
        << with([](auto& f) { f.text = "冬衣零食"; }) << QStringList{};
    // The same seam between I0, whose note ends in 工资, and I1, whose note begins with Bonus, this
    // time where letter case is ignored.
    QTest::newRow("text across two notes, either case, matches nothing")
        << with([](auto& f) { f.text = "工资bonus"; }) << QStringList{};
    QTest::newRow("text in several notes") << with([](auto& f) { f.text = "bonus q"; }) << QStringList{"I1", "I3"};
    // E4 is the last expense record, so the hit ends where the notes themselves end.
    QTest::newRow("text ending the last note") << with([](auto& f) { f.text = "TEA"; }) << QStringList{"E4"};
    QTest::newRow("text beginning the first note") << with([](auto& f) { f.text = "十二"; }) << QStringList{"I0"};
    // Built by a lambda called on the spot, because it starts from a date range and not from the
    // default filter. All conditions must hold at once: I0 and E0 are in the month but fail on
    // ledger or person.
    QTest::newRow("combined") << [] {
        FindFilter f = InRange(QuickRange::ThisMonth);
        f.ledger = LedgerChoice::Expense;
        f.person = "妈妈";
        return f;
    }() << QStringList{"E1", "E4"};
    // 乖乖 has records, but only in December 2025 and November 2026, so each condition alone finds
    // rows and the two together find none.
    QTest::newRow("empty result") << [] {
        FindFilter f = InRange(QuickRange::ThisMonth);
        f.person = "乖乖";
        return f;
    }() << QStringList{};
}

// FindRows gives income before expense and each ledger in record order; comparing whole lists
// checks that too.
void FindFiltersTest::filters()
{
    QFETCH(FindFilter, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(Names(FindRows(data_, filter)), expected);
}

// Rows reach the sort in record order, so equal values are expected in that order, income first.
void FindFiltersTest::sorting_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("日期") << int(FindColumn::Date) << QStringList{"I2", "I3", "E3", "E2", "I1", "I0", "E1", "E0", "E4"};
    QTest::newRow("收/支") << int(FindColumn::Ledger)
                           << QStringList{"I0", "I1", "I2", "I3", "E0", "E1", "E2", "E3", "E4"};
    QTest::newRow("金额") << int(FindColumn::Amount)
                          << QStringList{"E4", "E2", "E0", "I2", "I1", "E3", "I3", "E1", "I0"};
    // Pinyin gives bàba, guāiguai, māma. Plain code point order would put 乖 (U+4E56) and 妈
    // (U+5988) before 爸 (U+7238).
    QTest::newRow("家庭成员 in pinyin order")
        << int(FindColumn::Person) << QStringList{"I0", "E0", "E3", "I2", "E2", "I1", "I3", "E1", "E4"};
    // 停用项 is in no category list and still takes its pinyin place, between 奖金 and 通讯.
    QTest::newRow("类别 in pinyin order")
        << int(FindColumn::Category) << QStringList{"E0", "E2", "E4", "E1", "I0", "I1", "I3", "E3", "I2"};
    // Notes go by character code, not pinyin: empty first, then the equals sign, B, b and the
    // Chinese texts, with 零食 last. I3 and I1 differ only at their eighth character, Q1 against Q4,
    // so a comparison of a short prefix would leave them as a tie.
    QTest::newRow("备注, whole texts beyond the first characters")
        << int(FindColumn::Note) << QStringList{"I2", "E3", "I3", "I1", "E4", "E1", "I0", "E0", "E2"};
}

void FindFiltersTest::sorting()
{
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    std::vector<RowRef> rows = FindRows(data_, {});
    SortRows(data_, rows, FindColumn(column), Qt::AscendingOrder);
    QCOMPARE(Names(rows), expected);
}

// Sorts the same rows three times in a row, as each step depends on the order left by the one
// before.
void FindFiltersTest::sortingIsStableAndReversible()
{
    std::vector<RowRef> rows = FindRows(data_, {});
    SortRows(data_, rows, FindColumn::Amount, Qt::DescendingOrder);
    QCOMPARE(Names(rows), (QStringList{"I0", "E1", "I3", "E3", "I1", "I2", "E0", "E2", "E4"}));
    // Ties keep the order they had: 爸爸 rows in the amount order just made.
    SortRows(data_, rows, FindColumn::Person, Qt::AscendingOrder);
    QCOMPARE(Names(rows).mid(0, 3), (QStringList{"I0", "E3", "E0"}));
    // Descending order must not reverse ties. After the sort by person the expense rows stand as
    // E3, E0, E2, E1, E4, and they keep that order while moving ahead of the income rows.
    SortRows(data_, rows, FindColumn::Ledger, Qt::DescendingOrder);
    QCOMPARE(Names(rows).mid(0, 5), (QStringList{"E3", "E0", "E2", "E1", "E4"}));
}

void FindFiltersTest::amountsOfEveryFormSortByValue_data()
{
    QTest::addColumn<QList<double>>("income");
    QTest::addColumn<QList<double>>("expense");
    QTest::addColumn<QStringList>("expected"); // ascending, ties in record order
    // The tie is 0.01 in both ledgers, where I1 comes before E2 because income precedes expense.
    QTest::newRow("whole 分, a refund, zero and a tie")
        << QList<double>{3000, 0.01, 0} << QList<double>{-35.5, 88.5, 0.01}
        << QStringList{"E0", "I2", "I1", "E2", "E1", "I0"};
    // Rounded to whole 分, 0.125 and 0.1251 would tie with each other and with a neighbour, so the
    // order must come from the exact amounts.
    QTest::newRow("parts of a 分") << QList<double>{0.125, 0.12, 0.13} << QList<double>{0.1251}
                                   << QStringList{"I1", "I0", "E0", "I2"};
    // The amounts span 60,000,000 yuan, which is 6,000,000,000 分 and more than the 4,294,967,296
    // that 32 bits can tell apart.
    QTest::newRow("further apart than 2^32 分")
        << QList<double>{30000000, -30000000} << QList<double>{0.01, 29999999.99}
        << QStringList{"I1", "E0", "E1", "I0"};
    // The opposite case: the values, about 5,000,000,000 分, are beyond 32 bits while they differ
    // by at most 2 分.
    QTest::newRow("near each other, far from zero")
        << QList<double>{50000000.01, 50000000} << QList<double>{50000000.02, 50000000}
        << QStringList{"I1", "E1", "I0", "E0"};
}

// Replaces both ledgers of the fixture with records that differ only in amount, so nothing but the
// amount and the record order can decide the result.
void FindFiltersTest::amountsOfEveryFormSortByValue()
{
    QFETCH(QList<double>, income);
    QFETCH(QList<double>, expense);
    QFETCH(QStringList, expected);
    for (const auto& [kind, amounts] : {std::pair{LedgerKind::Income, income}, {LedgerKind::Expense, expense}}) {
        std::vector<LedgerRecord> records;
        for (const double amount : amounts)
            records.push_back(Record(amount, QDate(2026, 12, 1), "爸爸", "餐饮", "饭"));
        WriteLedger(kind, records);
    }
    // data_ was taken before the files were rewritten, so a new store and new data are needed to
    // see these records.
    RecordStore store;
    const FindData data = TakeFindData(store);
    std::vector<RowRef> rows = FindRows(data, {});
    PutInRankOrder(*RanksOf(data, FindColumn::Amount), rows, Qt::AscendingOrder);
    QCOMPARE(Names(rows), expected);
}

// Unlike SortRows, which keeps ties as they came, PutInRankOrder puts them in record order in both
// directions. 家庭成员 down thus reverses the groups but lists 妈妈 as I1, I3, E1, E4.
void FindFiltersTest::rankedOrderPutsTiesInRecordOrder_data()
{
    QTest::addColumn<int>("ledger");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("金额 up") << int(LedgerChoice::All) << int(FindColumn::Amount) << true
                             << QStringList{"E4", "E2", "E0", "I2", "I1", "E3", "I3", "E1", "I0"};
    QTest::newRow("金额 down") << int(LedgerChoice::All) << int(FindColumn::Amount) << false
                               << QStringList{"I0", "E1", "I3", "E3", "I1", "I2", "E0", "E2", "E4"};
    QTest::newRow("家庭成员 up") << int(LedgerChoice::All) << int(FindColumn::Person) << true
                                 << QStringList{"I0", "E0", "E3", "I2", "E2", "I1", "I3", "E1", "E4"};
    QTest::newRow("家庭成员 down, each person's rows in record order")
        << int(LedgerChoice::All) << int(FindColumn::Person) << false
        << QStringList{"I1", "I3", "E1", "E4", "I2", "E2", "I0", "E0", "E3"};
    QTest::newRow("类别 down, expense only") << int(LedgerChoice::Expense) << int(FindColumn::Category) << false
                                             << QStringList{"E3", "E1", "E0", "E2", "E4"};
    QTest::newRow("收/支 down") << int(LedgerChoice::All) << int(FindColumn::Ledger) << false
                                << QStringList{"E0", "E1", "E2", "E3", "E4", "I0", "I1", "I2", "I3"};
}

// The ranks are made from all of the data while the rows may be a filtered part of it, as in the
// row with expense only.
void FindFiltersTest::rankedOrderPutsTiesInRecordOrder()
{
    QFETCH(int, ledger);
    QFETCH(int, column);
    QFETCH(bool, ascending);
    QFETCH(QStringList, expected);
    FindFilter filter;
    filter.ledger = LedgerChoice(ledger);
    std::vector<RowRef> rows = FindRows(data_, filter);
    std::reverse(rows.begin(), rows.end()); // whatever order the rows come in
    PutInRankOrder(*RanksOf(data_, FindColumn(column)), rows, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    QCOMPARE(Names(rows), expected);
}

void FindFiltersTest::totalsOfTheRows()
{
    // December holds I0 as income and E0, E1 and E4 as expense: 88.5 + 1200 + 0.25 = 1288.75, and
    // 3000 - 1288.75 = 1711.25. Whole amounts are written without decimals.
    const FindTotals month = TotalsOf(data_, FindRows(data_, InRange(QuickRange::ThisMonth)));
    QCOMPARE(month.count, 4);
    QCOMPARE(month.income.Text(), QStringLiteral("3000"));
    QCOMPARE(month.expense.Text(), QStringLiteral("1288.75"));
    QCOMPARE(month.surplus.Text(), QStringLiteral("1711.25"));
    const FindTotals lastYear = TotalsOf(data_, FindRows(data_, InRange(QuickRange::LastYear)));
    QCOMPARE(lastYear.expense.Text(), QStringLiteral("0"));
    QCOMPARE(lastYear.surplus.Text(), QStringLiteral("200"));
    const FindTotals none = TotalsOf(data_, {});
    QCOMPARE(none.count, 0);
    QCOMPARE(none.surplus.Text(), QStringLiteral("0"));
}

void FindFiltersTest::categoryReport()
{
    // Rows of both ledgers go in and only the expense ones are counted. Categories come with the
    // largest amount first; 餐饮 sums E0, E2 and E4 to 88.5 + 35 + 0.25 = 123.75.
    const auto report = CategoryReport(data_, FindRows(data_, {}), LedgerKind::Expense);
    QCOMPARE(report.size(), size_t(3));
    QCOMPARE(report[0].category, QStringLiteral("服装"));
    QCOMPARE(report[0].amount.Text(), QStringLiteral("1200"));
    QCOMPARE(report[0].count, 1);
    QCOMPARE(report[1].category, QStringLiteral("通讯"));
    QCOMPARE(report[2].category, QStringLiteral("餐饮"));
    QCOMPARE(report[2].amount.Text(), QStringLiteral("123.75"));
    QCOMPARE(report[2].count, 3);
    // A share is a fraction of the ledger's total over the given rows, here 1200 + 800 + 123.75 =
    // 2123.75.
    QCOMPARE(report[0].share, 1200.0 / 2123.75);
    // The month's rows include three expenses; they must not lower the share of 工资, the only
    // income category.
    const auto income = CategoryReport(data_, FindRows(data_, InRange(QuickRange::ThisMonth)), LedgerKind::Income);
    QCOMPARE(income.size(), size_t(1));
    QCOMPARE(income[0].share, 1.0);
}

void FindFiltersTest::monthReport()
{
    const std::vector<RowRef> rows = FindRows(data_, {});
    // The bounds pick the months, though the rows cover more. October has no records and still
    // gets an entry of zeros, so the months stay without gaps.
    const auto quarter = MonthReport(data_, rows, QDate(2026, 10, 1), QDate(2026, 12, 31));
    QCOMPARE(quarter.size(), size_t(3));
    QCOMPARE(quarter[0].month, 10);
    QCOMPARE(quarter[0].income, 0.0);
    QCOMPARE(quarter[0].expense, 0.0);
    QCOMPARE(quarter[1].income, 500.5);
    QCOMPARE(quarter[1].expense, 35.0);
    QCOMPARE(quarter[1].surplus, 465.5);
    QCOMPARE(quarter[2].year, 2026);
    QCOMPARE(quarter[2].income, 3000.0);
    QCOMPARE(quarter[2].expense, 1288.75);
    // Open bounds take the rows' first and last month: 2025-12 to 2026-12.
    const auto open = MonthReport(data_, rows, {}, {});
    QCOMPARE(open.size(), size_t(13));
    QCOMPARE(open.front().year, 2025);
    QCOMPARE(open.front().income, 200.0);
    // Entry 0 is December 2025 and entry 1 January 2026, so entry 2 is February, a month inside
    // the range without records.
    QCOMPARE(open[2].month, 2);
    QCOMPARE(open[2].income + open[2].expense, 0.0);
    // Without bounds and without rows there is no first or last month to take, so the report is
    // empty.
    QVERIFY(MonthReport(data_, {}, {}, {}).empty());
}

void FindFiltersTest::monthReportKeepsTheLastTenYears()
{
    // The bounds span 27 years, or 324 months. The report keeps the last 120, so it begins in
    // January 2017 and drops the earlier months, not the recent ones.
    const auto report = MonthReport(data_, FindRows(data_, {}), QDate(2000, 1, 1), QDate(2026, 12, 31));
    QCOMPARE(report.size(), size_t(120));
    QCOMPARE(report.front().year, 2017);
    QCOMPARE(report.front().month, 1);
    QCOMPARE(report.back().month, 12);
}

void FindFiltersTest::cellsInTheProgramsForms()
{
    // I3, whose date shows that month and day are written without leading zeros.
    const RowRef row = RowRef::Of(LedgerKind::Income, 3);
    QCOMPARE(CellText(data_, row, FindColumn::Date), QStringLiteral("2026年1月1日"));
    QCOMPARE(CellText(data_, row, FindColumn::Ledger), QStringLiteral("收入"));
    QCOMPARE(CellText(data_, row, FindColumn::Amount), QStringLiteral("1000.25"));
    QCOMPARE(CellText(data_, row, FindColumn::Person), QStringLiteral("妈妈"));
    QCOMPARE(CellText(data_, row, FindColumn::Category), QStringLiteral("停用项"));
    QCOMPARE(CellText(data_, row, FindColumn::Note), QStringLiteral("Bonus Q1 old"));
    QCOMPARE(CellText(data_, RowRef::Of(LedgerKind::Expense, 4), FindColumn::Amount), QStringLiteral("0.25"));
}

void FindFiltersTest::reusesAnUnchangedLedgerAndSeesAChangedOne()
{
    // These copies keep the old ledgers alive, so a newly read one cannot land at the same address
    // and pass for the old one in the comparisons below.
    auto incomeBefore = data_.ledgers[0];
    auto expenseBefore = data_.ledgers[1];
    QVERIFY(OpenAlone(store_, LedgerPath(LedgerKind::Expense)));
    QVERIFY(store_.Append(Record(9, QDate(2026, 12, 20), "乖乖", "餐饮", "冰棍").Values()));
    store_.CloseAll();
    // Given the earlier data, TakeFindData hands on the income ledger itself, seen by its equal
    // pointer, and reads only the expense ledger anew, where the appended record becomes E5.
    const FindData again = TakeFindData(store_, &data_);
    QCOMPARE(again.ledgers[0].get(), incomeBefore.get());
    QVERIFY(again.ledgers[1].get() != expenseBefore.get());
    QCOMPARE(Names(FindRows(again, InRange(QuickRange::ThisMonth))), (QStringList{"I0", "E0", "E1", "E4", "E5"}));
    // The earlier result still shows the records as they were.
    QCOMPARE(data_.Ledger(LedgerKind::Expense).Count(), 5);
}

// Taking data goes through the caller's store, so it must restore what the caller had: the open
// file and the current record in the first half, a closed store in the second.
void FindFiltersTest::leavesTheStoreAsItWas()
{
    QVERIFY(OpenAlone(store_, LedgerPath(LedgerKind::Expense)));
    store_.GoTo(3);
    TakeFindData(store_, &data_);
    QCOMPARE(store_.OpenPath(), LedgerPath(LedgerKind::Expense));
    QCOMPARE(store_.RecordNumber(), 3);
    store_.CloseAll();
    TakeFindData(store_, &data_);
    QVERIFY(!store_.IsOpen());
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// here, after the class.
QTEST_GUILESS_MAIN(FindFiltersTest)
#include "test_find_filters.moc"
