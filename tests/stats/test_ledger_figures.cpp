// The figures behind the home page, the statistics page and the charts, computed from ledger
// files without a window: period totals, per-person sums and the year by month.

#include <QTest>

#include <limits>

#include "stats/ledger_figures.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

namespace {

using Records = std::vector<LedgerRecord>;

// First and last day of the month, so both edges of a period are exercised; the sum is 1000.25 +
// 500.5 = 1500.75.
const Records kMarchIncome{Record(1000.25, QDate(2008, 3, 1)), Record(500.5, QDate(2008, 3, 31))};
const Records kMarchExpense{Record(300.5, QDate(2008, 3, 15))};

} // namespace

// Lets QTest carry these types as data columns. The macro has to stand at global scope, outside
// the unnamed namespace above.
Q_DECLARE_METATYPE(Records)
Q_DECLARE_METATYPE(Period)

class LedgerFiguresTest final : public QObject {
    Q_OBJECT
private slots:
    // Each test sets up its own TempBaseDirectory before it writes a ledger, and its own
    // RecordStore after that, so no store is shared between tests.
    void periodTotals_data();
    void periodTotals();
    void periodTotalsCloseTheFiles();
    void monthFromFiles_data();
    void monthFromFiles();
    void personSums_data();
    void personSums();
    void personSumsOverManyDistinctPersons();
    void yearByMonth_data();
    void yearByMonth();
    void yearByMonthWithoutLedgers();
};

// Totals are expected as text, not as doubles, so that a stray last digit counts as a failure.
void LedgerFiguresTest::periodTotals_data()
{
    QTest::addColumn<Records>("income");
    QTest::addColumn<Records>("expense");
    QTest::addColumn<Period>("period");
    QTest::addColumn<QString>("incomeTotal");
    QTest::addColumn<QString>("expenseTotal");
    QTest::addColumn<QString>("surplus");
    QTest::newRow("March 2008") << kMarchIncome << kMarchExpense << Period::Month("2008", "3") << "1500.75"
                                << "300.5"
                                << "1200.25";
    QTest::newRow("year 2008") << kMarchIncome << kMarchExpense << Period::Year("2008") << "1500.75"
                               << "300.5"
                               << "1200.25";
    QTest::newRow("all time") << kMarchIncome << kMarchExpense << Period::AllTime() << "1500.75"
                              << "300.5"
                              << "1200.25";
    // Year and month are passed as plain text without a leading zero, as "3" and "10" show; both
    // must select exactly one month.
    QTest::newRow("October is not March") << kMarchIncome << kMarchExpense << Period::Month("2008", "10") << "0"
                                          << "0"
                                          << "0";
    QTest::newRow("another year") << kMarchIncome << kMarchExpense << Period::Year("2009") << "0"
                                  << "0"
                                  << "0";
    QTest::newRow("empty ledgers") << Records{} << Records{} << Period::AllTime() << "0"
                                   << "0"
                                   << "0";
    QTest::newRow("a month of the home page")
        << Records{Record(2000, QDate(2026, 12, 1)), Record(777, QDate(2025, 12, 20)),
                   Record(1000, QDate(2026, 12, 19))}
        << Records{Record(1250.5, QDate(2026, 12, 5)), Record(99, QDate(2026, 11, 30))} << Period::Month("2026", "12")
        << "3000"
        << "1250.5"
        << "1749.5";
    QTest::newRow("more expense than income")
        << Records{Record(100, QDate(2026, 6, 1))} << Records{Record(250.5, QDate(2026, 6, 2))} << Period::Year("2026")
        << "100"
        << "250.5"
        << "-150.5";
    // An empty ledger counts as 0, so the surplus is 0 - 42 = -42.
    QTest::newRow("only expense") << Records{} << Records{Record(42, QDate(2026, 6, 2))} << Period::AllTime() << "0"
                                  << "42"
                                  << "-42";
    // The amounts 1, 2 and 4 give a different total for each combination, so a wrong sum tells
    // which record was lost. The last one has an invalid date and still counts, because all time
    // sets no condition on the date.
    QTest::newRow("every date counts for all time")
        << Records{Record(1, QDate(1999, 1, 1)), Record(2, QDate(2030, 12, 31)), Record(4, QDate())} << Records{}
        << Period::AllTime() << "7"
        << "0"
        << "7";
    QTest::newRow("0.1 + 0.2 against 0.3")
        << Records{Record(0.1, QDate(2026, 1, 1)), Record(0.2, QDate(2026, 1, 2))}
        << Records{Record(0.3, QDate(2026, 1, 3))} << Period::Month("2026", "1") << "0.3"
        << "0.3"
        << "0";
    // Thirty times 0.07 is 2.1, and the expense record has no valid date but counts for all time,
    // so the surplus is exactly 2.
    QTest::newRow("many cents") << Records(30, Record(0.07, QDate(2026, 1, 1))) << Records{Record(0.1, QDate())}
                                << Period::AllTime() << "2.1"
                                << "0.1"
                                << "2";
    // The total needs 18 significant digits, more than a double can keep, so the sum has to be
    // held in a finer form than double.
    QTest::newRow("more digits than a double holds")
        << Records{Record(99999999999999.9, QDate(2026, 1, 1)), Record(0.0001, QDate(2026, 1, 1))} << Records{}
        << Period::Year("2026") << "99999999999999.9001"
        << "0"
        << "99999999999999.9001";
    // Each amount fits a double but their sum of 2e308 does not. The overflow is reported for the
    // income and the surplus, while the expense stays readable.
    QTest::newRow("income beyond the doubles")
        << Records{Record(1e308, QDate(2026, 1, 1)), Record(1e308, QDate(2026, 1, 1))}
        << Records{Record(1, QDate(2026, 1, 1))} << Period::AllTime() << "溢出"
        << "1"
        << "溢出";
}

void LedgerFiguresTest::periodTotals()
{
    QFETCH(Records, income);
    QFETCH(Records, expense);
    QFETCH(Period, period);
    QFETCH(QString, incomeTotal);
    QFETCH(QString, expenseTotal);
    QFETCH(QString, surplus);
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, income);
    WriteLedger(LedgerKind::Expense, expense);
    RecordStore store;
    // The second pass uses the store in the state the first one left, which for all time means
    // with the expense ledger still open; the figures must not change.
    for (int twice = 0; twice < 2; ++twice) {
        const Totals totals = PeriodTotals(store, period);
        QCOMPARE(totals.income.Text(), incomeTotal);
        QCOMPARE(totals.expense.Text(), expenseTotal);
        QCOMPARE(totals.surplus.Text(), surplus);
    }
}

// Every row is asked for December 2026. The expense ledger is the same each time, written in
// monthFromFiles with 1250.5 inside the month and 99 on the day before it.
void LedgerFiguresTest::monthFromFiles_data()
{
    QTest::addColumn<Records>("income");
    QTest::addColumn<QByteArray>("incomeSql"); // run on the income ledger after the records; "remove" removes it
    // What VisitMonthInFile must return. With false the totals are still expected, with the income
    // counted as 0.
    QTest::addColumn<bool>("answeredFromFile");
    QTest::addColumn<QString>("incomeTotal");
    QTest::addColumn<QString>("expenseTotal");
    const QByteArray add = "INSERT INTO \"记录\" VALUES";
    QTest::newRow("empty ledgers") << Records{} << QByteArray() << true << "0"
                                   << "1250.5";
    // Only 2 and 4 lie in the month, which gives 6. Each amount is a different power of two, so a
    // wrong total names the record that slipped in or out.
    QTest::newRow("the month's edges") << Records{Record(1, QDate(2026, 11, 30)),  Record(2, QDate(2026, 12, 1)),
                                                  Record(4, QDate(2026, 12, 31)),  Record(8, QDate(2027, 1, 1)),
                                                  Record(16, QDate(2025, 12, 15)), Record(32, QDate())}
                                       << QByteArray() << true << "6"
                                       << "1250.5";
    // None of the inserted dates is a well-formed date of the month: wrong digit counts, day 32,
    // spaces around the text, full-width digits, another separator, a bare number. Only the
    // regular record of 10 counts, and the powers of two show which text was wrongly accepted.
    QTest::newRow("texts that are no date of the month")
        << Records{Record(10, QDate(2026, 12, 5))}
        << add + "(1,'2026-12-1','爸爸','',''),(2,'2026-12-001','爸爸','',''),(4,'2026-12-32','爸爸','',''),"
                 "(8,' 2026-12-05','爸爸','',''),(16,'2026-12-05 ','爸爸','',''),(32,'2026-12ĭ05','爸爸','',''),"
                 "(64,'２０２６-12-05','爸爸','',''),(128,'2026-12-0５','爸爸','',''),(256,20261205,'爸爸','',''),"
                 "(512,'2026年12月5日','爸爸','',''),(1024,'2026-12-','爸爸','',''),(2048,'','爸爸','','')"
        << true << "10"
        << "1250.5";
    // The same characters stored as a BLOB do count as a date, so 10 + 1000 = 1010.
    QTest::newRow("a date stored as bytes") << Records{Record(10, QDate(2026, 12, 5))}
                                            << add + "(1000,CAST('2026-12-06' AS BLOB),'爸爸','','')" << true << "1010"
                                            << "1250.5";
    // The exact sum is 99999999999999.9 + 0.1 + 0.2 + 0.0001 = 100000000000000.2001, again more
    // digits than a double keeps.
    QTest::newRow("exact decimals") << Records{Record(0.1, QDate(2026, 12, 1)), Record(0.2, QDate(2026, 12, 2)),
                                               Record(99999999999999.9, QDate(2026, 12, 3)),
                                               Record(0.0001, QDate(2026, 12, 4))}
                                    << QByteArray() << true << "100000000000000.2001"
                                    << "1250.5";
    // Amounts of more than four places are added as doubles, in record order, not date order.
    QTest::newRow("inexact amounts in record order")
        << Records{Record(1.000001, QDate(2026, 12, 20)), Record(-1.000001, QDate(2026, 12, 25)),
                   Record(1e-17, QDate(2026, 12, 1))}
        << QByteArray() << true << "0.00000000000000001"
        << "1250.5";
    // A missing date index is accepted: the file still answers, with the same result.
    QTest::newRow("a file made before the date index")
        << Records{Record(3, QDate(2026, 12, 5))} << QByteArray("DROP INDEX \"进帐时间索引\"") << true << "3"
        << "1250.5";
    // A ledger that does not exist is reported as not answered and counts as 0, without disturbing
    // the expense.
    QTest::newRow("missing income ledger") << Records{} << QByteArray("remove") << false << "0"
                                           << "1250.5";
    // With a foreign application_id the file is not read at all, so its 3 must not appear in the
    // total.
    QTest::newRow("another program's file")
        << Records{Record(3, QDate(2026, 12, 5))} << QByteArray("PRAGMA application_id=7") << false << "0"
        << "1250.5";
    // An additional trigger is enough for the file to be refused, although this one would fire
    // only on an insert and the record is still there.
    QTest::newRow("hostile trigger")
        << Records{Record(3, QDate(2026, 12, 5))}
        << QByteArray("CREATE TRIGGER \"清空\" AFTER INSERT ON \"记录\" BEGIN DELETE FROM \"记录\"; END") << false
        << "0"
        << "1250.5";
    // Unlike a missing index, a wrong one is refused. This partial index covers only amounts above
    // 5, so a search through it would miss the record of 3.
    QTest::newRow("our index name over another condition")
        << Records{Record(3, QDate(2026, 12, 5))}
        << QByteArray("DROP INDEX \"进帐时间索引\"; CREATE INDEX \"进帐时间索引\" ON \"记录\"(\"进帐时间\") "
                      "WHERE \"本次进帐\" > 5")
        << false << "0"
        << "1250.5";
}

// The home figures at start-up, read from the files, equal those read through the images.
void LedgerFiguresTest::monthFromFiles()
{
    QFETCH(Records, income);
    QFETCH(QByteArray, incomeSql);
    QFETCH(bool, answeredFromFile);
    QFETCH(QString, incomeTotal);
    QFETCH(QString, expenseTotal);
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, income);
    WriteLedger(LedgerKind::Expense, {Record(1250.5, QDate(2026, 12, 5)), Record(99, QDate(2026, 11, 30))});
    const QString path = LedgerPath(LedgerKind::Income);
    // Runs after the records are written, so the SQL can alter, extend or remove a ledger that was
    // complete before.
    if (incomeSql == "remove")
        QVERIFY(QFile::remove(path));
    else if (!incomeSql.isEmpty())
        QVERIFY(RunSql(path, incomeSql.constData()));
    // Taken after the SQL, so that the comparison at the end shows only what the reading did to
    // the file.
    const QByteArray before = FileBytes(path);
    const Period month = Period::Month("2026", "12");

    const LedgerFileNames& names = FilesOf(LedgerKind::Income);
    MoneySum direct;
    // The lowest level first: a static call that needs no store and hands each matching amount to
    // the callback. Its result says whether the file could answer at all, and only then is the sum
    // compared.
    QCOMPARE(RecordStore::VisitMonthInFile(path, LedgerLayout(LedgerKind::Income), names.amountField,
                                           PeriodCondition(month, names.dateField),
                                           [&direct](double amount) { direct.Add(amount); }),
             answeredFromFile);
    if (answeredFromFile)
        QCOMPARE(direct.Text(), incomeTotal);
    RecordStore store;
    const Totals fromFiles = MonthTotalsFromFiles(store, month);
    // Checked before PeriodTotals runs on the same store, so it speaks for MonthTotalsFromFiles
    // alone.
    QVERIFY(!store.IsOpen());
    // The second route to the same figures. Both must agree for every row, including those where
    // the file could not answer directly.
    const Totals throughImages = PeriodTotals(store, month);
    for (const Totals& totals : {fromFiles, throughImages}) {
        QCOMPARE(totals.income.Text(), incomeTotal);
        QCOMPARE(totals.expense.Text(), expenseTotal);
    }
    QCOMPARE(fromFiles.surplus.Text(), throughImages.surplus.Text());
    // Reading must not alter the ledger, for instance by restoring a dropped index or removing a
    // trigger.
    QCOMPARE(FileBytes(path), before);
}

void LedgerFiguresTest::periodTotalsCloseTheFiles()
{
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, kMarchIncome);
    RecordStore store;
    PeriodTotals(store, Period::AllTime());
    // All time is the exception: it leaves the ledger read last, the expense, open in the store.
    // The year and month totals below leave none open.
    QCOMPARE(store.OpenPath(), LedgerPath(LedgerKind::Expense));
    PeriodTotals(store, Period::Year("2008"));
    QVERIFY(!store.IsOpen());
    // Deleted only once the store holds no file, since Windows would refuse to delete an open one.
    QVERIFY(QFile::remove(LedgerPath(LedgerKind::Expense)));
    // A missing ledger is no failure: it counts as 0, and the surplus equals the income.
    const Totals missingExpense = PeriodTotals(store, Period::Month("2008", "3"));
    QCOMPARE(missingExpense.income.Text(), QStringLiteral("1500.75"));
    QCOMPARE(missingExpense.expense.Text(), QStringLiteral("0"));
    QCOMPARE(missingExpense.surplus.Text(), QStringLiteral("1500.75"));
    QVERIFY(!store.IsOpen());
}

// The kind travels as int and is cast back in personSums, so LedgerKind needs no metatype
// declaration. The sums are in the fixed order 爸爸, 妈妈, 乖乖.
void LedgerFiguresTest::personSums_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<Records>("records");
    QTest::addColumn<QStringList>("sums");
    QTest::newRow("income of all time by person")
        << int(LedgerKind::Income)
        << Records{Record(3000, QDate(2026, 1, 1), "爸爸"), Record(500, QDate(1999, 5, 5), "爸爸"),
                   Record(2000, QDate(2010, 1, 1), "妈妈")}
        << QStringList{"3500", "2000", "0"};
    // Names must match exactly: "爸爸 " with a trailing space counts for nobody, just like a
    // stranger or an empty text.
    QTest::newRow("other texts count for nobody")
        << int(LedgerKind::Income)
        << Records{Record(70, QDate(2010, 1, 1), "爸爸 "), Record(80, QDate(2010, 1, 1), "邻居"),
                   Record(90, QDate(2010, 1, 1), ""), Record(1, QDate(2010, 1, 1), "乖乖")}
        << QStringList{"0", "0", "1"};
    // The date plays no part here: the record with an invalid one is included, giving 10 + 5.5 =
    // 15.5.
    QTest::newRow("expense") << int(LedgerKind::Expense)
                             << Records{Record(10, QDate(2026, 1, 1), "乖乖"), Record(5.5, QDate(), "乖乖"),
                                        Record(7, QDate(2026, 1, 1), "妈妈")}
                             << QStringList{"0", "7", "15.5"};
    QTest::newRow("empty ledger") << int(LedgerKind::Expense) << Records{} << QStringList{"0", "0", "0"};
    // An overflow stays with its own person; the other sums remain exact.
    QTest::newRow("exact cents") << int(LedgerKind::Income)
                                 << Records{Record(0.1, QDate(2026, 1, 1), "妈妈"), Record(0.2, QDate(), "妈妈"),
                                            Record(1e308, QDate(), "爸爸"), Record(1e308, QDate(), "爸爸")}
                                 << QStringList{"溢出", "0.3", "0"};
}

void LedgerFiguresTest::personSums()
{
    QFETCH(int, kind);
    QFETCH(Records, records);
    QFETCH(QStringList, sums);
    TempBaseDirectory base;
    WriteLedger(LedgerKind(kind), records);
    RecordStore store;
    // PersonSums is given a store with the ledger already open, unlike PeriodTotals, which is
    // called on a store with nothing opened beforehand.
    QVERIFY(OpenAlone(store, LedgerPath(LedgerKind(kind))));
    const PersonFigures figures = PersonSums(store, LedgerKind(kind));
    QCOMPARE((QStringList{figures[0].Text(), figures[1].Text(), figures[2].Text()}), sums);
}

void LedgerFiguresTest::personSumsOverManyDistinctPersons()
{
    // So many distinct person texts that the store reads them from the file, not from memory.
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, {Record(0.1, QDate(2026, 1, 1), "爸爸"), Record(0.2, QDate(2026, 1, 1), "妈妈")});
    // Adds 5000 differently named guests of 0.01 each, then one more record for 爸爸. His two
    // records lie on either side of the guests, so his 0.1 + 0.2 = 0.3 comes out only if the whole
    // ledger is read.
    QVERIFY(RunSql(LedgerPath(LedgerKind::Income),
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                   "INSERT INTO \"记录\" SELECT 0.01, '2026-01-02', '客人' || i, '工资', '' FROM n; "
                   "INSERT INTO \"记录\" VALUES (0.2, '2026-01-03', '爸爸', '工资', '');"));
    RecordStore store;
    QVERIFY(OpenAlone(store, LedgerPath(LedgerKind::Income)));
    const PersonFigures figures = PersonSums(store, LedgerKind::Income);
    QCOMPARE((QStringList{figures[0].Text(), figures[1].Text(), figures[2].Text()}), (QStringList{"0.3", "0.2", "0"}));
    // The overall sum includes the guests: 0.1 + 0.2 + 5000 * 0.01 + 0.2 = 50.5.
    QCOMPARE(LedgerSum(store, FilesOf(LedgerKind::Income).amountField).Text(), QStringLiteral("50.5"));
}

namespace {

// Builds a full year of twelve values from the months named, leaving the others at 0. Months are
// numbered from 1, so {3, 800} lands at index 2; a number outside 1 to 12 would fall outside the
// list.
QList<double> Months(std::initializer_list<std::pair<int, double>> values)
{
    QList<double> months(12, 0.0);
    for (const auto& [month, value] : values)
        months[month - 1] = value;
    return months;
}

// An absent year becomes an empty list, which can never equal the twelve values from Months, so a
// ledger that could not be read is not mistaken for one without records.
QList<double> AsList(const std::optional<MonthTotals>& months)
{
    QList<double> values;
    if (months)
        for (const MoneySum& month : *months)
            values << month.Sum();
    return values;
}

} // namespace

void LedgerFiguresTest::yearByMonth_data()
{
    QTest::addColumn<Records>("income");
    QTest::addColumn<Records>("expense");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QList<double>>("incomeMonths");
    QTest::addColumn<QList<double>>("expenseMonths");
    // The rows fix how it comes about: the largest single income amount of any year, without its
    // fraction, plus 3000. For 2008 that is 5000 + 3000 = 8000. Expenses and the chosen year have
    // no influence.
    QTest::addColumn<qint64>("axisMaximum");
    const Records income2008{Record(5000, QDate(2008, 1, 10)), Record(1200, QDate(2008, 3, 3))};
    const Records expense2008{Record(800, QDate(2008, 3, 20))};
    QTest::newRow("2008") << income2008 << expense2008 << "2008" << Months({{1, 5000}, {3, 1200}}) << Months({{3, 800}})
                          << qint64(8000);
    QTest::newRow("a larger income of 2006 sets the maximum")
        << Records{Record(5000, QDate(2008, 1, 10)), Record(9000, QDate(2006, 6, 6))} << expense2008 << "2008"
        << Months({{1, 5000}}) << Months({{3, 800}}) << qint64(12000);
    // 9000.75 is cut to 9000 before the 3000 is added, which gives 12000.
    QTest::newRow("the fraction of the maximum is dropped")
        << Records{Record(5000, QDate(2008, 1, 10)), Record(9000.75, QDate(2006, 6, 6))} << Records{} << "2008"
        << Months({{1, 5000}}) << Months({}) << qint64(12000);
    // January sums to 9000 and one expense is 50000, yet the maximum follows the largest single
    // income amount: 3000 + 3000 = 6000. Months may therefore exceed the axis.
    QTest::newRow("the maximum is not widened for a month's sum")
        << Records{Record(3000, QDate(2008, 1, 5)), Record(3000, QDate(2008, 1, 6)), Record(3000, QDate(2008, 1, 7))}
        << Records{Record(50000, QDate(2008, 2, 1))} << "2008" << Months({{1, 9000}}) << Months({{2, 50000}})
        << qint64(6000);
    // Checks that months 1, 10, 11 and 12 are kept apart although their numbers share digits. The
    // 30 belongs to January of another year and must not show up in any month.
    QTest::newRow("October counts for October only")
        << Records{Record(400, QDate(2008, 10, 1)), Record(30, QDate(2009, 1, 1)), Record(2, QDate(2008, 11, 1)),
                   Record(1, QDate(2008, 12, 31))}
        << Records{} << "2008" << Months({{10, 400}, {11, 2}, {12, 1}}) << Months({}) << qint64(3400);
    // The year has to match from its beginning, so "08" does not find 2008. The maximum stays
    // 8000, because it does not depend on the year asked for.
    QTest::newRow("a year text that no date has")
        << income2008 << expense2008 << "08" << Months({}) << Months({}) << qint64(8000);
    // The year text is taken as given, and spaces are not treated alike on both sides: one in
    // front still finds the months, while one behind, in the next row, finds none.
    QTest::newRow("a space before the year still matches")
        << income2008 << expense2008 << " 2008" << Months({{1, 5000}, {3, 1200}}) << Months({{3, 800}}) << qint64(8000);
    QTest::newRow("a space after the year matches no month")
        << income2008 << expense2008 << "2008 " << Months({}) << Months({}) << qint64(8000);
    QTest::newRow("cents in a month") << Records{Record(0.1, QDate(2008, 1, 1)), Record(0.2, QDate(2008, 1, 31)),
                                                 Record(9000.75, QDate(2006, 1, 1))}
                                      << Records{Record(0.7, QDate(2008, 12, 1)), Record(0.1, QDate(2008, 12, 1))}
                                      << "2008" << Months({{1, 0.3}}) << Months({{12, 0.8}}) << qint64(12000);
    // The infinite amount of 2007 makes the maximum unusable, and it falls back to 0; the figures
    // of 2008 are unaffected.
    QTest::newRow("a largest amount beyond the doubles")
        << Records{Record(1e308, QDate(2008, 1, 1)), Record(std::numeric_limits<double>::infinity(), QDate(2007, 1, 1))}
        << Records{} << "2008" << Months({{1, 1e308}}) << Months({}) << qint64(0);
    // Without any income the maximum is 0, not 0 + 3000, and the expenses are still reported.
    QTest::newRow("empty income ledger") << Records{} << expense2008 << "2008" << Months({}) << Months({{3, 800}})
                                         << qint64(0);
}

void LedgerFiguresTest::yearByMonth()
{
    QFETCH(Records, income);
    QFETCH(Records, expense);
    QFETCH(QString, year);
    QFETCH(QList<double>, incomeMonths);
    QFETCH(QList<double>, expenseMonths);
    QFETCH(qint64, axisMaximum);
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, income);
    WriteLedger(LedgerKind::Expense, expense);
    RecordStore store;
    // Repeated on one store to show that a call leaves nothing behind that changes the next; each
    // call also has to close the files it opened.
    for (int twice = 0; twice < 2; ++twice) {
        const YearFigures figures = YearByMonth(store, year);
        QCOMPARE(AsList(figures.income), incomeMonths);
        QCOMPARE(AsList(figures.expense), expenseMonths);
        QCOMPARE(figures.axisMaximum, axisMaximum);
        QVERIFY(!store.IsOpen());
    }
}

void LedgerFiguresTest::yearByMonthWithoutLedgers()
{
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Expense, {Record(800, QDate(2008, 3, 20))});
    QVERIFY(QFile::remove(LedgerPath(LedgerKind::Income)));
    RecordStore store;
    YearFigures figures = YearByMonth(store, "2008");
    // A missing ledger yields an empty optional, whereas an existing ledger without records yields
    // twelve zeros, as the rows above show. The other ledger is still computed.
    QVERIFY(!figures.income);
    QCOMPARE(AsList(figures.expense), Months({{3, 800}}));
    QVERIFY(!store.IsOpen());
    // Possible because the store was just found closed. With both ledgers gone the call still
    // returns normally, with both sides empty.
    QVERIFY(QFile::remove(LedgerPath(LedgerKind::Expense)));
    figures = YearByMonth(store, "2008");
    QVERIFY(!figures.income);
    QVERIFY(!figures.expense);
}

// The figures are computed without any window, so a core application is enough and no display is
// needed.
QTEST_GUILESS_MAIN(LedgerFiguresTest)
#include "test_ledger_figures.moc"
