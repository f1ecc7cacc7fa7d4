/*
 * Checks which dates a recurring rule yields, first from the rule alone and then through the
 * stored file, where AddRule saves it and RecurringBook::Load reads it back and offers dates as
 * due. Dates flattens a list into one string, so a whole sequence is compared at once and a
 * failure prints it. The last test also books occurrences, changes their rule and looks at what is
 * still due.
 */
#include <QTest>

#include "recurring/recurring_file.h"
#include "store/record_store.h"
#include "support/temp_base.h"

namespace {

// Text that is not an ISO date gives an invalid QDate, not a test failure.
QDate D(const char* text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }

QString Dates(const std::vector<QDate>& dates)
{
    QStringList texts;
    for (const QDate& date : dates)
        texts << date.toString(Qt::ISODate);
    return texts.join(u' ');
}

RecurringRule Rule(Repeat every, int interval, const char* first)
{
    // The id, until and count keep their defaults; a test that needs an end sets until or count
    // afterwards. Without either, the dates run on to the day asked for.
    RecurringRule rule;
    rule.ledger = LedgerKind::Expense;
    rule.amount = 100;
    rule.person = QStringLiteral("爸爸");
    rule.category = QStringLiteral("房租房贷");
    rule.every = every;
    rule.interval = interval;
    rule.first = D(first);
    return rule;
}

} // namespace

Q_DECLARE_METATYPE(RecurringRule)

class RecurringDatesTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dates_data();
    void dates();
    void nextTwelveDates();
    void ruleChangedAfterSomeOccurrences();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void RecurringDatesTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    // A failed check in init makes Qt Test skip the test function, so no test runs on an invalid
    // base directory.
    QVERIFY(base_->valid());
}

void RecurringDatesTest::cleanup() { base_.reset(); }

void RecurringDatesTest::dates_data()
{
    QTest::addColumn<RecurringRule>("rule");
    QTest::addColumn<QDate>("upTo");
    QTest::addColumn<QString>("expected");
    // Dates are counted from the first one, not from the one before: February is cut to the 29th,
    // yet March returns to the 31st. Stepping on from 29 February would give 29 March.
    QTest::newRow("31 January monthly, leap year") << Rule(Repeat::Month, 1, "2024-01-31") << D("2024-05-31")
                                                   << "2024-01-31 2024-02-29 2024-03-31 2024-04-30 2024-05-31";
    QTest::newRow("31 January monthly, common year")
        << Rule(Repeat::Month, 1, "2025-01-31") << D("2025-03-31") << "2025-01-31 2025-02-28 2025-03-31";
    QTest::newRow("30th every 3 months") << Rule(Repeat::Month, 3, "2025-11-30") << D("2026-09-01")
                                         << "2025-11-30 2026-02-28 2026-05-30 2026-08-30";
    QTest::newRow("29 February yearly") << Rule(Repeat::Year, 1, "2024-02-29") << D("2029-03-01")
                                        << "2024-02-29 2025-02-28 2026-02-28 2027-02-28 2028-02-29 2029-02-28";
    // The last expected date is upTo itself, so the upper bound is inclusive.
    QTest::newRow("every 2 weeks") << Rule(Repeat::Week, 2, "2026-01-05") << D("2026-02-16")
                                   << "2026-01-05 2026-01-19 2026-02-02 2026-02-16";
    RecurringRule untilDate = Rule(Repeat::Month, 1, "2026-01-15");
    // 15 March is within the end date and 15 April is past it, so three dates remain although upTo
    // runs to December.
    untilDate.until = D("2026-03-20");
    QTest::newRow("an end date") << untilDate << D("2026-12-31") << "2026-01-15 2026-02-15 2026-03-15";
    RecurringRule counted = Rule(Repeat::Day, 3, "2026-01-01");
    // The count includes the first date: 1 January plus three steps of 3 days ends on 10 January.
    counted.count = 4;
    QTest::newRow("a count") << counted << D("2026-12-31") << "2026-01-01 2026-01-04 2026-01-07 2026-01-10";
    QTest::newRow("a first date in the future") << Rule(Repeat::Month, 1, "2027-01-01") << D("2026-12-20") << "";
    QTest::newRow("up to the day before the first") << Rule(Repeat::Day, 1, "2026-12-20") << D("2026-12-19") << "";
}

void RecurringDatesTest::dates()
{
    QFETCH(RecurringRule, rule);
    QFETCH(QDate, upTo);
    QFETCH(QString, expected);
    // The null lower bound sets no limit, so the list begins at the rule's first date.
    QCOMPARE(Dates(rule.DatesBetween(QDate(), upTo)), expected);

    // The same through the file: a new rule offers each of these dates as due.
    RecordStore store;
    const Outcome<qint64> added = AddRule(store, rule);
    QVERIFY(added && *added > 0);
    QStringList due;
    for (const Occurrence& o : RecurringBook::Load(store).Due(upTo))
        due << o.date.toString(Qt::ISODate);
    QCOMPARE(due.join(u' '), expected);
}

void RecurringDatesTest::nextTwelveDates()
{
    const RecurringRule rule = Rule(Repeat::Month, 1, "2026-01-31");
    RecordStore store;
    const Outcome<qint64> added = AddRule(store, rule);
    QVERIFY(added && *added > 0);
    const RecurringBook book = RecurringBook::Load(store);
    // The eleven dates before 20 December 2026 are passed over, and the twelve that follow still
    // keep to the month's end, with 28 February between two 31sts.
    QCOMPARE(Dates(book.NextDates(book.rules.front(), D("2026-12-20"))),
             QStringLiteral("2026-12-31 2027-01-31 2027-02-28 2027-03-31 2027-04-30 2027-05-31 2027-06-30 "
                            "2027-07-31 2027-08-31 2027-09-30 2027-10-31 2027-11-30"));
    RecurringRule future = Rule(Repeat::Year, 1, "2028-02-29");
    future.count = 3;
    // Twelve dates are asked for, but the rule's count ends the list at three.
    QCOMPARE(Dates(future.DatesFrom(D("2026-12-20"), 12)), QStringLiteral("2028-02-29 2029-02-28 2030-02-28"));
}

void RecurringDatesTest::ruleChangedAfterSomeOccurrences()
{
    RecordStore store;
    const Outcome<qint64> added = AddRule(store, Rule(Repeat::Month, 1, "2026-01-10"));
    QVERIFY(added && *added > 0);
    const qint64 id = *added;
    std::vector<OccurrenceChoice> choices;
    // Due by 15 March are 10 January, 10 February and 10 March, and all three are chosen for
    // booking.
    for (const Occurrence& o : RecurringBook::Load(store).Due(D("2026-03-15")))
        choices.push_back({o, true});
    const Outcome<HandledOccurrences> appended = HandleOccurrences(store, choices, D("2026-03-15"));
    QVERIFY(appended);
    QCOMPARE(appended->appended.size(), size_t(3));

    // From the 10th to the 20th, and dearer: the next dates follow the new rule after the last run.
    RecurringRule changed = Rule(Repeat::Month, 1, "2026-01-20");
    // The id names the stored rule that ChangeRule is to alter, since Rule builds one without it.
    changed.id = id;
    changed.amount = 150;
    QVERIFY(ChangeRule(store, changed));
    const RecurringBook book = RecurringBook::Load(store);
    QStringList due;
    for (const Occurrence& o : book.Due(D("2026-06-01")))
        due << QStringLiteral("%1 %2").arg(o.date.toString(Qt::ISODate)).arg(o.rule.amount);
    // The changed rule starts on 20 January, yet 20 January and 20 February are not offered: they
    // lie before 10 March, the last date already handled.
    QCOMPARE(due, (QStringList{QStringLiteral("2026-03-20 150"), QStringLiteral("2026-04-20 150"),
                               QStringLiteral("2026-05-20 150")}));
    QCOMPARE(book.History(id).size(), size_t(3));
    // The records appended before the change keep their amount.
    const std::vector<LedgerRecord> ledger = ReadLedger(LedgerKind::Expense);
    QCOMPARE(ledger.size(), size_t(3));
    QCOMPARE(ledger.back().amount, 100.0);
    QCOMPARE(ledger.back().date, D("2026-03-10"));
}

QTEST_GUILESS_MAIN(RecurringDatesTest)
#include "test_recurring_dates.moc"
