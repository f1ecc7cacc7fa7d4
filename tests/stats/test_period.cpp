/*
 * Checks how a date is matched against a year and month given as text, and how a ledger is summed
 * over such a period. Two table tests pin the answers of InMonth and InYear for chosen texts. A
 * third compares both with the text route, where a date is written out, cut to its prefix and
 * compared with a key. The last test applies that text rule to random records in memory and
 * expects LedgerSum to reach the same total from the file, so a changed matching rule has to
 * change on both sides.
 */
#include <QRandomGenerator>
#include <QTest>

#include "base/text_functions.h"
#include "stats/period.h"
#include "store/ledger_files.h"
#include "support/temp_base.h"

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// named without that ending.
class PeriodTest final : public QObject {
    Q_OBJECT
private slots:
    void inMonth_data();
    void inMonth();
    void inYear_data();
    void inYear();
    void matchersAgreeWithTheTextRules();
    void keysAndPrefixes();
    void ledgerSumEqualsAPlainSum();
};

void PeriodTest::inMonth_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<bool>("in");
    const QDate march5(2008, 3, 5);
    QTest::newRow("same month") << march5 << "2008"
                                << "3" << true;
    // The month is compared as text, and a date's text has no leading zero, as in 2008年3月5日, so
    // "03" does not match March.
    QTest::newRow("leading zero month") << march5 << "2008"
                                        << "03" << false;
    QTest::newRow("other year") << march5 << "2009"
                                << "3" << false;
    // "2008年1" also begins 2008年10月12日, so a comparison that stopped before the closing 月 would
    // count October as January.
    QTest::newRow("January is not October") << QDate(2008, 10, 1) << "2008"
                                            << "1" << false;
    QTest::newRow("January is not November") << QDate(2008, 11, 30) << "2008"
                                             << "1" << false;
    QTest::newRow("October") << QDate(2008, 10, 12) << "2008"
                             << "10" << true;
    QTest::newRow("space before the year") << march5 << " 2008"
                                           << "3" << true;
    // InMonth accepts a space before the year but not after it, while InYear accepts both, so the
    // two cannot share one trimmed year.
    QTest::newRow("space after the year") << march5 << "2008 "
                                          << "3" << false;
    QTest::newRow("two-digit year") << march5 << "08"
                                    << "3" << false;
    QTest::newRow("month 13") << march5 << "2008"
                              << "13" << false;
    QTest::newRow("no date") << QDate() << "2008"
                             << "3" << false;
}

void PeriodTest::inMonth()
{
    QFETCH(QDate, date);
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(bool, in);
    QCOMPARE(InMonth(date, year, month), in);
}

void PeriodTest::inYear_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("year");
    QTest::addColumn<bool>("in");
    QTest::newRow("same year") << QDate(2008, 12, 31) << "2008" << true;
    QTest::newRow("other year") << QDate(2007, 12, 31) << "2008" << false;
    QTest::newRow("two-digit year") << QDate(2008, 1, 1) << "08" << false;
    QTest::newRow("space before") << QDate(2008, 1, 1) << " 2008" << true;
    QTest::newRow("space after") << QDate(2008, 1, 1) << "2008 " << true;
    // The ideographic space U+3000 counts as white space here, just as the plain one does.
    QTest::newRow("full-width space after") << QDate(2008, 1, 1) << "2008\u3000" << true;
    QTest::newRow("year with 年") << QDate(2008, 1, 1) << "2008年" << false;
}

void PeriodTest::inYear()
{
    QFETCH(QDate, date);
    QFETCH(QString, year);
    QFETCH(bool, in);
    QCOMPARE(InYear(date, year), in);
}

void PeriodTest::matchersAgreeWithTheTextRules()
{
    // The matchers skip building texts; they must decide exactly as the text comparison does.
    const QStringList years{"2008", " 2008", "2008 ", "08", "", " ", "200８", "0999", "2008年", "１２３４"};
    const QStringList months{"1", "3", "03", "10", "12", "13", "0", "", " 3", "3 ", "月"};
    const QList<QDate> dates{QDate(2008, 1, 1), QDate(2008, 3, 5), QDate(2008, 10, 12), QDate(2008, 12, 31),
                             QDate(999, 3, 1),  QDate(2009, 3, 5), QDate(1, 1, 1),      QDate()};
    // Eight dates with ten years give 80 year checks, and eleven months raise that to 880 month
    // checks. The null date and the blank texts take part too, their expected answers coming from
    // the text functions.
    for (const QDate& date : dates) {
        const QString text = DateText(date);
        for (const QString& year : years) {
            QVERIFY2(InYear(date, year) == (YearPrefix(text) == YearKey(year)), qPrintable(text + u'|' + year));
            for (const QString& month : months)
                QVERIFY2(InMonth(date, year, month) == (MonthPrefix(text) == MonthKey(year, month)),
                         qPrintable(text + u'|' + year + u'|' + month));
        }
    }
}

void PeriodTest::keysAndPrefixes()
{
    QCOMPARE(MonthKey(QStringLiteral(" 2008"), QStringLiteral("3")), QStringLiteral("2008年3月"));
    QCOMPARE(YearKey(QStringLiteral(" 2008 ")), QStringLiteral("2008"));
    QCOMPARE(MonthPrefix(QStringLiteral("2008年3月5日")), QStringLiteral("2008年3月"));
    // A text without 月 has no month prefix, and the result is empty rather than the year part.
    QCOMPARE(MonthPrefix(QStringLiteral("2008年")), QString());
    QCOMPARE(YearPrefix(QStringLiteral("2008年3月5日")), QStringLiteral("2008"));
}

void PeriodTest::ledgerSumEqualsAPlainSum()
{
    TempBaseDirectory base;
    QRandomGenerator random(2008);
    std::vector<LedgerRecord> records;
    // Amounts run from 0 to 24999.75 in quarters, which a double holds exactly, so totals do not
    // depend on the order of adding. Days stop at 28 to be valid in February too.
    for (int i = 0; i < 600; ++i)
        records.push_back(Record(random.bounded(100000) / 4.0,
                                 QDate(2005 + random.bounded(5), 1 + random.bounded(12), 1 + random.bounded(28))));
    WriteLedger(LedgerKind::Income, records);
    RecordStore store;
    QVERIFY(OpenAlone(store, LedgerPath(LedgerKind::Income)));
    const LedgerFileNames& names = FilesOf(LedgerKind::Income);
    // The records fall in 2005 to 2009, so the year 2020 matches none and its total must be 0.
    for (const Period& period : {Period::AllTime(), Period::Month("2007", "3"), Period::Month("2007", "10"),
                                 Period::Year("2006"), Period::Year("2020")}) {
        double expected = 0.0;
        for (const LedgerRecord& r : records) {
            const QString text = DateText(r.date);
            const bool in = period.span == Period::Span::AllTime ||
                            (period.span == Period::Span::Month &&
                             MonthPrefix(text) == MonthKey(period.yearText, period.monthText)) ||
                            (period.span == Period::Span::Year && YearPrefix(text) == YearKey(period.yearText));
            if (in)
                expected += r.amount;
        }
        QCOMPARE(LedgerSum(store, names.amountField, PeriodCondition(period, names.dateField)).Sum(), expected);
    }
    // With its files closed, the store still gives a sum, whose text is "0".
    store.CloseAll();
    QCOMPARE(LedgerSum(store, names.amountField).Text(), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(PeriodTest)
#include "test_period.moc"
