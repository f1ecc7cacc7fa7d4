// The figures the pages show from the ledgers' summaries (the companion files the store keeps
// beside its reading of the records): equal to a full read, and never shown once the ledger
// changed or the companion is damaged or not ours.

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "base/text_functions.h"
#include "stats/ledger_figures.h"
#include "store/ledger_summary.h"
#include "store/record_store.h"
#include "store/summary_companion.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

namespace {

using Records = std::vector<LedgerRecord>;

// The figures are kept for three persons, 爸爸 first and these two after him; a Record made without
// a person counts for 爸爸.
const QString kMum = QStringLiteral("妈妈");
const QString kChild = QStringLiteral("乖乖");

// Reads both ledgers whole on the store's background threads, which make their companions.
void MakeSummaries()
{
    // Each read is waited for before the next begins. The tests then look through a fresh
    // RecordStore, so what they are shown does not come from this one's own state.
    RecordStore store;
    for (const LedgerKind kind : kLedgerKinds)
        store.ReadInBackground(LedgerPath(kind), LedgerLayout(kind)).wait();
}

// Keeps the order of PersonFigures. Comparing texts makes the tests exact to the last decimal,
// where comparing doubles would let small rounding differences through.
QStringList Texts(const PersonFigures& sums)
{
    QStringList texts;
    for (const MoneySum& sum : sums)
        texts << sum.Text();
    return texts;
}

// The companion's figures with their check made afresh, as someone who knows the form would.
void RewriteCompanion(LedgerKind kind, const std::function<void(QJsonObject& summary)>& change)
{
    QFile file(CompanionPath(LedgerPath(kind)));
    // A QVERIFY that fails in a helper returns from the helper only: the failure is recorded, but
    // the calling test goes on with the companion as it was.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // The companion is one line with the hex SHA-256 of the body, a newline, and then the body as
    // JSON; the body starts one byte after the first newline.
    QJsonObject object = QJsonDocument::fromJson(whole.mid(whole.indexOf('\n') + 1)).object();
    // This is a copy, so the changed summary has to be inserted into the object again before the
    // body is written.
    QJsonObject summary = object.value("summary").toObject();
    change(summary);
    object.insert("summary", summary);
    // The body is turned into bytes once, and the same bytes are hashed and written; a second
    // spelling of the same JSON could differ and no longer match its check.
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n' + body);
}

// Writes the bytes just as given and makes no check for them. A caller that wants the check to
// match puts the line with the hash in front itself.
void ReplaceCompanion(LedgerKind kind, const QByteArray& bytes)
{
    QFile file(CompanionPath(LedgerPath(kind)));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// addColumn and QFETCH need these types known to Qt's meta-type system, and the macro has to stand
// outside any namespace, even the unnamed one above.
Q_DECLARE_METATYPE(Records)
Q_DECLARE_METATYPE(Period)

class SummaryFiguresTest final : public QObject {
    Q_OBJECT
private slots:
    void figuresEqualTheRecords_data();
    void figuresEqualTheRecords();
    void ledgerChangedWhileClosedIsSummedAfresh();
    void sessionEndKeepsItsOwnChanges();
    void ledgerInWalModeIsReadWhole();
    void companionNotOursIsNeverShown_data();
    void companionNotOursIsNeverShown();
    void firstRecordsAreTheLedgersFirst_data();
    void firstRecordsAreTheLedgersFirst();
    void companionOfTheFormBeforeIsMadeAfresh();
};

void SummaryFiguresTest::figuresEqualTheRecords_data()
{
    // The persons' sums cover all time whatever the period is, and the chart has a year of its
    // own, so one row checks three figures with separate ranges.
    QTest::addColumn<Records>("income");
    QTest::addColumn<Records>("expense");
    QTest::addColumn<Period>("period");
    QTest::addColumn<QStringList>("totals");        // income, expense, surplus of the period
    QTest::addColumn<QStringList>("incomePersons"); // 爸爸, 妈妈, 乖乖
    QTest::addColumn<QString>("chartYear");
    QTest::addColumn<QStringList>("chartMarch"); // the year chart's March: income, expense
    // It does not follow the chart's year: the rows for the charts of 2008 and 2009 expect the
    // same 4000 from the same ledgers.
    QTest::addColumn<qint64>("axisMaximum");

    // Dates lie on the edges of periods: 31 March, 31 December and 1 January. March holds 1000.25
    // + 500.5 = 1500.75, the year 2008 adds 0.1 for 1500.85, and all time adds 0.2 for 1501.05.
    // The child's 0.1 + 0.2 has to read 0.3, which a plain sum of doubles would miss.
    const Records fractions{Record(1000.25, QDate(2008, 3, 1)), Record(500.5, QDate(2008, 3, 31), kMum),
                            Record(0.1, QDate(2008, 12, 31), kChild), Record(0.2, QDate(2009, 1, 1), kChild)};
    // A negative amount lowers the sum: 300.5 - 20.25 = 280.25, which makes the surplus of March
    // 1500.75 - 280.25 = 1220.5.
    const Records expense{Record(300.5, QDate(2008, 3, 15)), Record(-20.25, QDate(2008, 3, 16))};
    // The child has no record in this month and still shows 0.3, since the persons' sums do not
    // follow the period.
    QTest::newRow("a month") << fractions << expense << Period::Month("2008", "3")
                             << QStringList{"1500.75", "280.25", "1220.5"} << QStringList{"1000.25", "500.5", "0.3"}
                             << "2008" << QStringList{"1500.75", "280.25"} << qint64(4000);
    // The chart shows 2009 while the totals are of 2008. The only record of 2009 is in January, so
    // its March is 0 in both ledgers.
    QTest::newRow("a year") << fractions << expense << Period::Year("2008")
                            << QStringList{"1500.85", "280.25", "1220.6"} << QStringList{"1000.25", "500.5", "0.3"}
                            << "2009" << QStringList{"0", "0"} << qint64(4000);
    QTest::newRow("all time") << fractions << expense << Period::AllTime() << QStringList{"1501.05", "280.25", "1220.8"}
                              << QStringList{"1000.25", "500.5", "0.3"} << "2008" << QStringList{"1500.75", "280.25"}
                              << qint64(4000);
    // All time counts all three records, 50 + 20 + 7 = 77, but the persons' sums reach only 70, as
    // 爷爷 is none of the three. March 2026 has 20 + 7 = 27; the undated 50 belongs to no month.
    const Records undated{Record(50, QDate()), Record(20, QDate(2026, 3, 1), kMum),
                          Record(7, QDate(2026, 3, 2), "爷爷")};
    QTest::newRow("undated and unknown person: all time only, nobody's")
        << undated << Records{} << Period::AllTime() << QStringList{"77", "0", "77"} << QStringList{"50", "20", "0"}
        << "2026" << QStringList{"27", "0"} << qint64(3050);
    // The year leaves out the undated 50, so 77 becomes 27, while 爸爸 keeps his 50 because the
    // persons' sums cover undated records too.
    QTest::newRow("undated outside every year")
        << undated << Records{} << Period::Year("2026") << QStringList{"27", "0", "27"} << QStringList{"50", "20", "0"}
        << "2026" << QStringList{"27", "0"} << qint64(3050);
    // With nothing to sum, each figure is the text 0 and not an empty text, and the axis maximum
    // is 0 as well.
    QTest::newRow("empty ledgers") << Records{} << Records{} << Period::AllTime() << QStringList{"0", "0", "0"}
                                   << QStringList{"0", "0", "0"} << "2026" << QStringList{"0", "0"} << qint64(0);
}

void SummaryFiguresTest::figuresEqualTheRecords()
{
    QFETCH(Records, income);
    QFETCH(Records, expense);
    QFETCH(Period, period);
    QFETCH(QStringList, totals);
    QFETCH(QStringList, incomePersons);
    QFETCH(QString, chartYear);
    QFETCH(QStringList, chartMarch);
    QFETCH(qint64, axisMaximum);
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, income);
    WriteLedger(LedgerKind::Expense, expense);
    MakeSummaries();

    // The same figures are asked for twice, first with the companions in place and then from the
    // records alone. The order matters, because the second round removes the companions.
    for (const bool fromSummary : {true, false}) {
        if (!fromSummary)
            for (const LedgerKind kind : kLedgerKinds)
                QVERIFY(QFile::remove(CompanionPath(LedgerPath(kind))));
        RecordStore store;
        // Makes sure that each round goes the way it is meant to. Without this line a companion
        // that was never accepted would go unnoticed, as the figures would be right all the same.
        QCOMPARE(store.CurrentSummary(LedgerPath(LedgerKind::Income)) != nullptr, fromSummary);
        const Totals figures = PeriodTotals(store, period);
        QCOMPARE((QStringList{figures.income.Text(), figures.expense.Text(), figures.surplus.Text()}), totals);
        QCOMPARE(Texts(PersonSums(store, LedgerKind::Income)), incomePersons);
        const YearFigures year = YearByMonth(store, chartYear);
        // Both sides have to be there before the lines below dereference them.
        QVERIFY(year.income && year.expense);
        // Months are counted from 0, so index 2 is March.
        QCOMPARE((QStringList{(*year.income)[2].Text(), (*year.expense)[2].Text()}), chartMarch);
        QCOMPARE(year.axisMaximum, axisMaximum);
    }
}

void SummaryFiguresTest::ledgerChangedWhileClosedIsSummedAfresh()
{
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2026, 3, 1))});
    WriteLedger(LedgerKind::Expense, {});
    MakeSummaries();
    {
        // Another program appends while this one is closed.
        RecordStore other;
        // This store goes out of scope before the next one is made, so the record is in the ledger
        // while the companion beside it still tells of the 100 alone.
        QVERIFY(other.Open(LedgerPath(LedgerKind::Income)));
        QVERIFY(other.Append(Record(23.5, QDate(2026, 3, 2), kMum).Values()));
    }
    RecordStore store;
    // 100 + 23.5: a sum taken from the old companion would read 100. Totals, persons and chart are
    // each checked, since each is asked for by its own function.
    QCOMPARE(PeriodTotals(store, Period::AllTime()).income.Text(), QStringLiteral("123.5"));
    QCOMPARE(Texts(PersonSums(store, LedgerKind::Income)), (QStringList{"100", "23.5", "0"}));
    QCOMPARE(YearByMonth(store, "2026").income->at(2).Text(), QStringLiteral("123.5"));
    // Checked after the figures were read, so summing afresh has not brought the outdated
    // companion back into use either.
    QVERIFY(!store.CurrentSummary(LedgerPath(LedgerKind::Income)));
    // The next start's reading makes the companion afresh, and it holds again.
    MakeSummaries();
    RecordStore next;
    QVERIFY(next.CurrentSummary(LedgerPath(LedgerKind::Income)));
    // The right sum together with the summary accepted above shows that the new companion was made
    // from both records.
    QCOMPARE(PeriodTotals(next, Period::Month("2026", "3")).income.Text(), QStringLiteral("123.5"));
}

void SummaryFiguresTest::ledgerInWalModeIsReadWhole()
{
    // Another program's commit to a file in WAL mode leaves the file, header and times, as it
    // was until a checkpoint: no key can tell such a file changed.
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2026, 3, 1))});
    WriteLedger(LedgerKind::Expense, {});
    // SQLite keeps WAL mode in the file itself, so connections opened later, in MakeSummaries and
    // in the stores below, use it without asking for it.
    QVERIFY(RunSql(LedgerPath(LedgerKind::Income), "PRAGMA journal_mode=WAL"));
    // The reading comes after the switch, so a companion made here would describe the file as
    // already in WAL mode.
    MakeSummaries();
    RecordStore other; // kept open, so that nothing checkpoints its commit
    QVERIFY(other.Open(LedgerPath(LedgerKind::Income)));
    QVERIFY(other.Append(Record(23.5, QDate(2026, 3, 2), kMum).Values()));
    RecordStore store;
    QVERIFY(!store.CurrentSummary(LedgerPath(LedgerKind::Income)));
    // The 23.5 lies in the log beside the ledger, and only a read through SQLite finds it and
    // arrives at 123.5.
    QCOMPARE(PeriodTotals(store, Period::AllTime()).income.Text(), QStringLiteral("123.5"));
}

void SummaryFiguresTest::sessionEndKeepsItsOwnChanges()
{
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2026, 3, 1))});
    WriteLedger(LedgerKind::Expense, {});
    MakeSummaries();
    {
        RecordStore session;
        QVERIFY(session.Open(LedgerPath(LedgerKind::Income)));
        QVERIFY(session.Append(Record(0.25, QDate(2026, 4, 1), kChild).Values()));
        // The order is append, close, keep. A companion holds only for the ledger as it lies on
        // disk, so a write after KeepSummaries would leave it out of date.
        session.CloseAll();
        session.KeepSummaries();
    }
    RecordStore next;
    // No MakeSummaries comes in between, unlike in the test with another program's append: the
    // session's own companion has to be accepted at the next start, with 100 + 0.25 in it.
    QVERIFY(next.CurrentSummary(LedgerPath(LedgerKind::Income)));
    QCOMPARE(PeriodTotals(next, Period::Year("2026")).income.Text(), QStringLiteral("100.25"));
    QCOMPARE(Texts(PersonSums(next, LedgerKind::Income)), (QStringList{"100", "0", "0.25"}));
}

void SummaryFiguresTest::companionNotOursIsNeverShown_data()
{
    // The text chooses a branch in the test below. A new row needs its own branch, or the
    // companion stays whole, is accepted, and the test fails at its check for no current summary.
    QTest::addColumn<QString>("damage");
    QTest::newRow("a figure changed without its check") << "figure";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("empty") << "empty";
    QTest::newRow("not JSON under a right check") << "not json";
    QTest::newRow("thirteen months") << "thirteen months";
    QTest::newRow("a sum of five decimals") << "five decimals";
    QTest::newRow("a sum in exponent form") << "exponent";
    QTest::newRow("a fourth person") << "fourth person";
    QTest::newRow("larger than any summary") << "large";
    QTest::newRow("a first record missing") << "first record missing";
    QTest::newRow("a first record's amount not a number") << "first record amount";
}

void SummaryFiguresTest::companionNotOursIsNeverShown()
{
    QFETCH(QString, damage);
    TempBaseDirectory base;
    // The right sum is 100 + 0.5 = 100.5. The damaged companions that carry another sum say about
    // 900, so a figure taken from one of them stands out.
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2026, 3, 1)), Record(0.5, QDate(2026, 4, 1), kMum)});
    WriteLedger(LedgerKind::Expense, {});
    MakeSummaries();
    const LedgerKind income = LedgerKind::Income;
    QFile companion(CompanionPath(LedgerPath(income)));
    QVERIFY(companion.open(QIODevice::ReadOnly));
    const QByteArray whole = companion.readAll();
    companion.close();
    // The first damage works by replacing this text; if sums were spelled otherwise, the
    // replacement would find nothing and leave the companion whole.
    QVERIFY(whole.contains("\"100.5\""));
    if (damage == "figure") {
        // The body keeps its length and its form, and the line with the hash stays as it was, so
        // only the hash can tell the change.
        ReplaceCompanion(income, QByteArray(whole).replace("\"100.5\"", "\"900.5\""));
    } else if (damage == "cut") {
        ReplaceCompanion(income, whole.left(whole.size() / 2));
    } else if (damage == "empty") {
        ReplaceCompanion(income, {});
    } else if (damage == "not json") {
        // The hash matches these bytes, so the refusal has to come from reading the JSON, which
        // breaks off after the comma.
        const QByteArray body = "{\"form\":1,";
        ReplaceCompanion(income, QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n' + body);
    } else if (damage == "thirteen months") {
        // The check is made afresh here, as in the other branches that use RewriteCompanion, so a
        // matching hash is not enough: the content itself has to be refused. Here the year 2026
        // gets one entry more than a year has months.
        RewriteCompanion(income, [](QJsonObject& summary) {
            QJsonObject months = summary.value("months").toObject();
            QJsonArray year = months.value("2026").toArray();
            year.append("900");
            months.insert("2026", year);
            summary.insert("months", months);
            summary.insert("allTime", "900.5");
        });
    } else if (damage == "five decimals") {
        RewriteCompanion(income, [](QJsonObject& summary) { summary.insert("allTime", "900.50001"); });
    } else if (damage == "exponent") {
        // A general number parser reads this as 900, so the form of the text has to be looked at
        // and not only whether it converts.
        RewriteCompanion(income, [](QJsonObject& summary) { summary.insert("allTime", "9e2"); });
    } else if (damage == "fourth person") {
        // The list and the total agree with each other, 900 + 0.5 = 900.5; the entry too many is
        // what does not fit.
        RewriteCompanion(income, [](QJsonObject& summary) {
            summary.insert("persons", QJsonArray{"900", "0.5", "0", "0"});
            summary.insert("allTime", "900.5");
        });
    } else if (damage == "first record missing") {
        // The sums stay right. Only the list is one short of the two records in the ledger, and
        // that alone has to be enough to refuse the companion.
        RewriteCompanion(income, [](QJsonObject& summary) {
            QJsonArray first = summary.value("first").toArray();
            first.removeLast();
            summary.insert("first", first);
        });
    } else if (damage == "first record amount") {
        // The record keeps its five fields in order: amount, date, person, category, note. Only
        // the amount is a word instead of a number.
        RewriteCompanion(income, [](QJsonObject& summary) {
            QJsonArray first = summary.value("first").toArray();
            first.replace(0, QJsonArray{"一百", "2026-03-01", "爸爸", "工资", ""});
            summary.insert("first", first);
        });
    } else if (damage == "large") {
        ReplaceCompanion(income, whole + QByteArray(5 * 1024 * 1024, ' '));
    }

    RecordStore store;
    // Whatever the damage was, the figures are those of the records, and a damaged companion leads
    // to no error or empty figure.
    QCOMPARE(PeriodTotals(store, Period::AllTime()).income.Text(), QStringLiteral("100.5"));
    QCOMPARE(Texts(PersonSums(store, income)), (QStringList{"100", "0.5", "0"}));
    QVERIFY(!store.CurrentSummary(LedgerPath(income)));
    // The next reading of the records makes it afresh.
    MakeSummaries();
    RecordStore next;
    QVERIFY(next.CurrentSummary(LedgerPath(income)));
    QCOMPARE(PeriodTotals(next, Period::AllTime()).income.Text(), QStringLiteral("100.5"));
}

void SummaryFiguresTest::firstRecordsAreTheLedgersFirst_data()
{
    QTest::addColumn<Records>("income");
    QTest::addColumn<int>("kept"); // -1: none kept
    // The record's fields as text, in the order amount, date, person, category, note.
    QTest::addColumn<QStringList>("firstRecord");
    QTest::addColumn<QString>("lastAmount");

    // Each amount is the record's own number, so the last amount kept tells where the list ends:
    // 64 of the 70.
    Records seventy;
    for (int n = 1; n <= 70; ++n)
        seventy.push_back(Record(n, QDate(2026, 1, 1)));
    QTest::newRow("seventy records: the first 64")
        << seventy << 64 << QStringList{"1", "2026-01-01", "爸爸", "工资", ""} << "64";
    QTest::newRow("fewer than kept") << Records{Record(0.1, QDate(2008, 3, 1), kMum, "奖金", "年终"),
                                                Record(-20.25, QDate(), kChild)}
                                     << 2 << QStringList{"0.1", "2008-03-01", "妈妈", "奖金", "年终"} << "-20.25";
    // A missing date reads as an empty text, and a person outside the three is kept by name,
    // though the persons' sums count such a record for nobody.
    QTest::newRow("an undated record first")
        << Records{Record(50, QDate(), "爷爷", "", "备注")} << 1 << QStringList{"50", "", "爷爷", "", "备注"} << "50";
    // Nothing to keep still gives a list, an empty one; that differs from -1, where the summary
    // has no list at all.
    QTest::newRow("no records") << Records{} << 0 << QStringList{} << "";
    // Two notes of 100,000 characters each are still kept. One character more in the second, and
    // the list is left out whole instead of being cut short.
    const QString longNote(100'000, u'记');
    QTest::newRow("notes as long as kept") << Records{Record(1, QDate(2026, 1, 1), kMum, "工资", longNote),
                                                      Record(2, QDate(2026, 1, 2), kMum, "工资", longNote)}
                                           << 2 << QStringList{"1", "2026-01-01", "妈妈", "工资", longNote} << "2";
    QTest::newRow("notes longer than kept: none")
        << Records{Record(1, QDate(2026, 1, 1), kMum, "工资", longNote),
                   Record(2, QDate(2026, 1, 2), kMum, "工资", longNote + u'记')}
        << -1 << QStringList{} << "";
}

void SummaryFiguresTest::firstRecordsAreTheLedgersFirst()
{
    QFETCH(Records, income);
    QFETCH(int, kept);
    QFETCH(QStringList, firstRecord);
    QFETCH(QString, lastAmount);
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, income);
    WriteLedger(LedgerKind::Expense, {});
    MakeSummaries();

    RecordStore store;
    const std::shared_ptr<const LedgerSummary> summary = store.CurrentSummary(LedgerPath(LedgerKind::Income));
    // Needed in the row without a list too: the summary stays current there and only lacks the
    // first records.
    QVERIFY(summary);
    QCOMPARE(summary->first.has_value(), kept >= 0);
    // Covers both -1, where there is no list to look into, and 0, where front() and back() of the
    // empty list would be undefined.
    if (kept <= 0)
        return;
    QCOMPARE(int(summary->first->size()), kept);
    const LedgerRecord& first = summary->first->front();
    QCOMPARE((QStringList{NumberToText(first.amount), first.date.toString(Qt::ISODate), first.person, first.category,
                          first.note}),
             firstRecord);
    QCOMPARE(NumberToText(summary->first->back().amount), lastAmount);
}

void SummaryFiguresTest::companionOfTheFormBeforeIsMadeAfresh()
{
    // A companion written before the summaries kept the first records: right figures, no records.
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2026, 3, 1))});
    WriteLedger(LedgerKind::Expense, {});
    MakeSummaries();
    // The check is made to match again, but the form number stands outside the summary and cannot
    // be reached from here, so it is changed below.
    RewriteCompanion(LedgerKind::Income, [](QJsonObject& summary) { summary.remove("first"); });
    QFile companion(CompanionPath(LedgerPath(LedgerKind::Income)));
    QVERIFY(companion.open(QIODevice::ReadOnly));
    QByteArray whole = companion.readAll();
    companion.close();
    // Matches the compact spelling, with no space after the colon, and the present form number 2;
    // both have to be kept in step with what the store writes.
    QByteArray body = whole.mid(whole.indexOf('\n') + 1).replace("\"form\":2", "\"form\":1");
    // The hash is made over the changed body, so the companion is not refused for a wrong check
    // but for its older form.
    ReplaceCompanion(LedgerKind::Income,
                     QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n' + body);

    RecordStore store;
    QVERIFY(!store.CurrentSummary(LedgerPath(LedgerKind::Income)));
    MakeSummaries();
    RecordStore next;
    const std::shared_ptr<const LedgerSummary> summary = next.CurrentSummary(LedgerPath(LedgerKind::Income));
    QVERIFY(summary && summary->first);
    QCOMPARE(summary->first->size(), size_t(1));
}

// Runs without a display, as no test here needs a window. The moc file is included because the
// class with Q_OBJECT stands in this source file and not in a header.
QTEST_GUILESS_MAIN(SummaryFiguresTest)
#include "test_summary_figures.moc"
