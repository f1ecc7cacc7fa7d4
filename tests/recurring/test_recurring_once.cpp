/*
 * Runs the recurring tool in processes of its own, calls the library directly, and checks that an
 * occurrence is booked once and no more. A rule goes in through AddRule, RecurringBook::Load reads
 * the book back, Due lists what is open up to a date, and HandleOccurrences or the tool books it.
 * Results are judged from the ledgers and from the log in the recurring file, which must agree.
 * init() gives each test a new base directory, and tests that run in rounds clear the files they
 * use first.
 */
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <signal.h>

#include "recurring/recurring_file.h"
#include "store/record_store.h"
#include "support/temp_base.h"

namespace {

QDate D(const char* text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }

RecurringRule Rule(LedgerKind ledger, Repeat every, const char* first, const QString& category)
{
    // Amount and person are the same in each rule, as the tests compare only dates and counts. The
    // rule's number is not chosen here: AddRule returns it.
    RecurringRule rule;
    rule.ledger = ledger;
    rule.amount = 100;
    rule.person = QStringLiteral("妈妈");
    rule.category = category;
    rule.every = every;
    rule.first = D(first);
    return rule;
}

QProcess* StartApply(const QString& date)
{
    // The caller owns the process and wraps it in a unique_ptr. start() does not wait for the tool
    // to end, which lets several runs overlap and a kill land in the middle of one.
    auto* process = new QProcess;
    // --yes: the batches here are thousands of occurrences, each meant to be booked.
    process->start(QStringLiteral(QINGHE_RECURRING_TOOL),
                   {QStringLiteral("--apply"), QStringLiteral("--date"), date, QStringLiteral("--yes")});
    return process;
}

// Log entries of the file, by fate.
std::pair<int, int> LogCounts()
{
    RecordStore store;
    int appended = 0;
    int skipped = 0;
    for (const LoggedOccurrence& o : RecurringBook::Load(store).log)
        (o.fate == OccurrenceFate::Appended ? appended : skipped) += 1;
    return {appended, skipped};
}

} // namespace

class RecurringOnceTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fourApplyingAtOnceAddEachOnce();
    void killDuringTheBatchLeavesAllOrNone();
    void skippedIsNotOfferedAgain();
    void removedRuleAppendsNothing();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void RecurringOnceTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    QVERIFY(base_->valid());
}

void RecurringOnceTest::cleanup() { base_.reset(); }

void RecurringOnceTest::fourApplyingAtOnceAddEachOnce()
{
    // Which process gets where first differs from run to run, so the race is repeated from empty
    // files.
    for (int round = 0; round < 5; ++round) {
        WriteLedger(LedgerKind::Income, {});
        WriteLedger(LedgerKind::Expense, {});
        QFile::remove(RecurringPath());
        RecordStore store;
        const Outcome<qint64> rent =
            AddRule(store, Rule(LedgerKind::Expense, Repeat::Month, "2026-01-31", QStringLiteral("房租房贷")));
        QVERIFY(rent && *rent > 0);
        const Outcome<qint64> pay =
            AddRule(store, Rule(LedgerKind::Income, Repeat::Year, "2024-02-29", QStringLiteral("工资")));
        QVERIFY(pay && *pay > 0);
        // All four are started before the first is waited for; waiting in the starting loop would
        // run them one after another, with no race to test.
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 4; ++i)
            runs.emplace_back(StartApply(QStringLiteral("2026-06-30")));
        int printed = 0;
        for (const auto& run : runs) {
            QVERIFY(run->waitForFinished(60000));
            QCOMPARE(run->exitCode(), 0);
            // Summed over the four, since it does not matter which of them books an occurrence:
            // 9+0+0+0 is as good as 4+3+2+0.
            printed += int(QString::fromUtf8(run->readAllStandardOutput()).count(QStringLiteral("已记账")));
        }
        // January to June on the month's last day, and 29 February 2024, 28 February 2025 and 2026.
        QCOMPARE(printed, 9);
        const std::vector<LedgerRecord> expenses = ReadLedger(LedgerKind::Expense);
        QStringList dates;
        for (const LedgerRecord& r : expenses)
            dates << r.date.toString(Qt::ISODate);
        dates.sort();
        QCOMPARE(dates,
                 (QStringList{"2026-01-31", "2026-02-28", "2026-03-31", "2026-04-30", "2026-05-31", "2026-06-30"}));
        QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(3));
        QCOMPARE(LogCounts(), std::make_pair(9, 0));
    }
}

void RecurringOnceTest::killDuringTheBatchLeavesAllOrNone()
{
    // A daily rule over many years: a batch of a few thousand records.
    const auto fresh = [] {
        WriteLedger(LedgerKind::Expense, {});
        QFile::remove(RecurringPath());
        RecordStore store;
        const Outcome<qint64> added =
            AddRule(store, Rule(LedgerKind::Expense, Repeat::Day, "2016-01-01", QStringLiteral("餐饮")));
        // Returned and not checked with QVERIFY, whose bare return does not fit a lambda that
        // yields a bool.
        return added && *added > 0;
    };
    QVERIFY(fresh());
    RecordStore store;
    const int all = int(RecurringBook::Load(store).Due(D("2026-06-30")).size());
    // 2016-01-01 to 2025-12-31 is 10 * 365 + 3 leap days = 3653 days, and January to June 2026
    // adds 181: 3834, both ends counted.
    QCOMPARE(all, 3834);
    // How long a whole run takes here, so that the kills below fall anywhere within one.
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QProcess> whole(StartApply(QStringLiteral("2026-06-30")));
    QVERIFY(whole->waitForFinished(60000));
    const int runMs = std::max(20, int(timer.elapsed()));
    int before = 0;
    int after = 0;
    for (int round = 0; round < 16; ++round) {
        QVERIFY(fresh());
        std::unique_ptr<QProcess> run(StartApply(QStringLiteral("2026-06-30")));
        QVERIFY(run->waitForStarted());
        // From a quarter of a run to just under one and a quarter: with runMs 400, 100 to 499 ms.
        // A short wait ends inside the run, a long one may find it over.
        QTest::qWait(runMs / 4 + int(QRandomGenerator::global()->bounded(runMs)));
        // Only a process still running: a pid of 0 would name this test's whole process group.
        if (const qint64 pid = run->processId(); pid > 0 && run->state() == QProcess::Running)
            ::kill(pid_t(pid), SIGKILL);
        // The result is not checked: a run that ended during qWait() is already noted as finished,
        // and then this returns false. For a killed one it waits until the process is gone, so the
        // files are read after its last write.
        run->waitForFinished();
        const int records = int(ReadLedger(LedgerKind::Expense).size());
        const auto [appended, skipped] = LogCounts();
        QCOMPARE(skipped, 0);
        // Ledger and log must have moved together: a record without its log entry would be due
        // again, an entry without its record would not be offered any more.
        QCOMPARE(appended, records);
        QVERIFY2(records == 0 || records == all, qPrintable(QString::number(records)));
        (records == 0 ? before : after) += 1;
        // Whatever the kill left, one more run completes it without adding anything twice.
        std::unique_ptr<QProcess> again(StartApply(QStringLiteral("2026-06-30")));
        QVERIFY(again->waitForFinished(60000));
        QCOMPARE(again->exitCode(), 0);
        QCOMPARE(int(ReadLedger(LedgerKind::Expense).size()), all);
        QCOMPARE(LogCounts().first, all);
    }
    qInfo("a whole run took %d ms; killed before the commit %d times, after it %d times", runMs, before, after);
}

void RecurringOnceTest::skippedIsNotOfferedAgain()
{
    RecordStore store;
    const Outcome<qint64> added =
        AddRule(store, Rule(LedgerKind::Expense, Repeat::Month, "2026-01-15", QStringLiteral("通讯网络")));
    QVERIFY(added);
    const qint64 id = *added;
    // 15 January, February and March; the list is kept to be handed in a second time further down.
    const std::vector<Occurrence> due = RecurringBook::Load(store).Due(D("2026-03-20"));
    QCOMPARE(due.size(), size_t(3));
    // February unticked.
    const Outcome<HandledOccurrences> appended =
        HandleOccurrences(store, {{due[0], true}, {due[1], false}, {due[2], true}}, D("2026-03-20"));
    QVERIFY(appended);
    QCOMPARE(appended->appended.size(), size_t(2));

    // As after a restart: the file read afresh offers nothing before April.
    RecordStore restarted;
    const RecurringBook book = RecurringBook::Load(restarted);
    QVERIFY(book.Due(D("2026-03-31")).empty());
    QCOMPARE(book.Due(D("2026-04-15")).size(), size_t(1));
    const std::vector<LoggedOccurrence> history = book.History(id);
    QCOMPARE(history.size(), size_t(3));
    QCOMPARE(history[1].date, D("2026-02-15"));
    QCOMPARE(history[1].fate, OccurrenceFate::Skipped);
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(2));
    // Handing the same choices in again (a second window that showed them) changes nothing.
    const Outcome<HandledOccurrences> again =
        HandleOccurrences(restarted, {{due[0], true}, {due[1], true}, {due[2], true}}, D("2026-03-20"));
    QVERIFY(again);
    QVERIFY(again->appended.empty());
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(2));
    // February was ticked the second time, yet its logged fate stands: still two appended and one
    // skipped.
    QCOMPARE(LogCounts(), std::make_pair(2, 1));
}

void RecurringOnceTest::removedRuleAppendsNothing()
{
    RecordStore store;
    const Outcome<qint64> added =
        AddRule(store, Rule(LedgerKind::Expense, Repeat::Week, "2026-03-02", QStringLiteral("买菜")));
    QVERIFY(added);
    const qint64 id = *added;
    const std::vector<Occurrence> due = RecurringBook::Load(store).Due(D("2026-03-20"));
    QCOMPARE(due.size(), size_t(3));
    // Another window removed the rule while this one showed its dates.
    QVERIFY(RemoveRule(store, id));
    const Outcome<HandledOccurrences> appended = HandleOccurrences(store, {{due[0], true}}, D("2026-03-20"));
    QVERIFY(appended);
    QVERIFY(appended->appended.empty());
    QVERIFY(ReadLedger(LedgerKind::Expense).empty());
    // A new rule never takes the number of a removed one.
    const Outcome<qint64> next =
        AddRule(store, Rule(LedgerKind::Expense, Repeat::Week, "2026-03-02", QStringLiteral("买菜")));
    QVERIFY(next);
    // The removed rule was the only one, so a number worked out from the rules still present could
    // come out as id again.
    QCOMPARE(*next, id + 1);
}

QTEST_GUILESS_MAIN(RecurringOnceTest)
#include "test_recurring_once.moc"
