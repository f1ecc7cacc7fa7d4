/*
 * Checks that a change set for two record files lands in both or in neither. Before each test two
 * empty files are created in a new temporary directory; the tests then send rows through one store
 * and reopen the files to see what reached them. Cases with a damaged file, a wrong value or a
 * locked companion expect a failed set and no new records. The cursor test instead applies sets
 * handed over by a callback while the file is open, and follows the current record.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include "store/change_route.h"
#include "store/record_store.h"
#include "support/file_helpers.h"

namespace {

const Layout kLedger{{QStringLiteral("金额"), FieldType::Number},
                     {QStringLiteral("日期"), FieldType::Date},
                     {QStringLiteral("说明"), FieldType::Text}};
const Layout kLog{{QStringLiteral("单号"), FieldType::Text}};

// Row i adds i to the amount and to the date but numbers its text from 1, so LedgerRows(3) ends
// with 51.74, 3 February 2023 and 第3笔.
std::vector<FieldValues> LedgerRows(int count)
{
    std::vector<FieldValues> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({49.74 + i, QDate(2023, 2, 1).addDays(i), QStringLiteral("第%1笔").arg(i + 1)});
    return rows;
}

std::vector<FieldValues> LogRows(int count)
{
    std::vector<FieldValues> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QStringLiteral("单%1").arg(i + 1)});
    return rows;
}

// Many records to a file and many to its companion, as one change set.
Outcome<ChangeSet> AppendBoth(RecordStore& store, const QString& path, const std::vector<FieldValues>& records,
                              const QString& companion, const std::vector<FieldValues>& companionRecords)
{
    ChangeSet set;
    // Id 0 leaves the choice of row id to the insert; in an empty file the rows then get 1, 2, 3
    // in this order, which the cursor test counts on.
    for (const FieldValues& values : records)
        set.File(path).inserts.push_back({0, values});
    for (const FieldValues& values : companionRecords)
        set.File(companion).inserts.push_back({0, values});
    return store.Apply(set);
}

// A destination that refuses every set, so that a set it must not see fails if it gets there.
class RefusingRoute final : public ChangeRoute {
public:
    Outcome<ChangeSet> Route(const ChangeSet&) override { return FailureReason{QStringLiteral("refused")}; }
    bool CaughtUpToDecideAgain() override { return false; }
    void Written() override {}
    Outcome<ChangeSet> NotWritten(ChangeSet routed, const QString&) override { return routed; }
};

} // namespace

class RecordStoreBatchTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void bothFilesReceiveEveryRecordInOrder();
    void theNextOpenShowsTheRecordsOfAFileKeptOpenBefore();
    void nothingIsWrittenWhenEitherFileIsRefused_data();
    void nothingIsWrittenWhenEitherFileIsRefused();
    void nothingIsWrittenWhenTheCommitCannotFinish();
    void aSetFromTheRouteKeepsTheCursorOnItsRecord_data();
    void aSetFromTheRouteKeepsTheCursorOnItsRecord();

private:
    qint64 Count(const QString& path);

    std::unique_ptr<QTemporaryDir> dir_;
    QString ledger_;
    QString log_;
    RecordStore store_;
};

void RecordStoreBatchTest::init()
{
    // Assigning dir_ deletes the previous test's directory, so the store lets go of its files
    // first.
    store_.CloseAll();
    dir_ = std::make_unique<QTemporaryDir>();
    ledger_ = dir_->filePath(QStringLiteral("账本.edb"));
    log_ = dir_->filePath(QStringLiteral("记录.edb"));
    QVERIFY(RecordStore::Create(ledger_, kLedger));
    QVERIFY(RecordStore::Create(log_, kLog));
}

// Opens the file in a store of its own, so the count owes nothing to what store_ has in memory; -1
// tells a file that does not open from an empty one.
qint64 RecordStoreBatchTest::Count(const QString& path)
{
    RecordStore store;
    return store.Open(path) ? store.RecordCount() : -1;
}

void RecordStoreBatchTest::bothFilesReceiveEveryRecordInOrder()
{
    QVERIFY(AppendBoth(store_, ledger_, LedgerRows(3), log_, LogRows(2)));
    QVERIFY(!store_.IsOpen());
    QVERIFY(store_.Open(ledger_));
    QCOMPARE(store_.RecordCount(), 3);
    store_.GoTo(3);
    QCOMPARE(AsNumber(store_.Read(QStringLiteral("金额"))), 51.74);
    QCOMPARE(AsDate(store_.Read(QStringLiteral("日期"))), QDate(2023, 2, 3));
    QCOMPARE(AsText(store_.Read(QStringLiteral("说明"))), QStringLiteral("第3笔"));
    QVERIFY(store_.Open(log_));
    QCOMPARE(store_.RecordCount(), 2);
    QCOMPARE(AsText(store_.Read(QStringLiteral("单号"))), QStringLiteral("单1"));
    QCOMPARE(IntegrityCheck(ledger_), QStringLiteral("ok"));
    QCOMPARE(IntegrityCheck(log_), QStringLiteral("ok"));
}

void RecordStoreBatchTest::theNextOpenShowsTheRecordsOfAFileKeptOpenBefore()
{
    QVERIFY(store_.Open(ledger_));
    QVERIFY(store_.Append(LedgerRows(1).front()));
    QVERIFY(store_.Open(log_));
    QVERIFY(AppendBoth(store_, ledger_, LedgerRows(2), log_, LogRows(2)));
    QVERIFY(store_.Open(ledger_));
    // One record from Append() and two from the batch; a table kept from the first opening would
    // still show 1.
    QCOMPARE(store_.RecordCount(), 3);
    QVERIFY(store_.Open(log_));
    QCOMPARE(store_.RecordCount(), 2);
}

void RecordStoreBatchTest::nothingIsWrittenWhenEitherFileIsRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("companion missing") << "remove log";
    QTest::newRow("companion is a text file") << "text log";
    QTest::newRow("ledger missing") << "remove ledger";
    QTest::newRow("a ledger value of the wrong type") << "bad ledger value";
    QTest::newRow("a log value of the wrong type") << "bad log value";
    // Log rows have one value and ledger rows three, so rows of both kinds cannot fit one file.
    QTest::newRow("one file for both") << "same file";
}

void RecordStoreBatchTest::nothingIsWrittenWhenEitherFileIsRefused()
{
    QFETCH(QString, damage);
    std::vector<FieldValues> ledgerRows = LedgerRows(2);
    std::vector<FieldValues> logRows = LogRows(2);
    QString logPath = log_;
    // Each wrong value sits in the second row, behind a good one: writing row by row would leave
    // one record and fail the counts. The final else takes every word not matched above, so a new
    // kind of damage needs its own branch.
    if (damage == u"remove log")
        QVERIFY(QFile::remove(log_));
    else if (damage == u"text log")
        QVERIFY(WriteFileBytes(log_, QByteArrayLiteral("交易订单号,金额\n")));
    else if (damage == u"remove ledger")
        QVERIFY(QFile::remove(ledger_));
    else if (damage == u"bad ledger value")
        ledgerRows[1][0] = QStringLiteral("49.74");
    else if (damage == u"bad log value")
        logRows[1][0] = 1.0;
    else
        logPath = ledger_;
    QVERIFY(!AppendBoth(store_, ledger_, ledgerRows, logPath, logRows));
    // No records anywhere, and a missing file stays missing (-1: it does not open).
    QCOMPARE(Count(ledger_), damage == u"remove ledger" ? -1 : 0);
    QCOMPARE(Count(log_), damage == u"remove log" || damage == u"text log" ? -1 : 0);
}

void RecordStoreBatchTest::nothingIsWrittenWhenTheCommitCannotFinish()
{
    // A reader holds the log while the batch commits, so the commit cannot take its lock.
    sqlite3_stmt* select = nullptr;
    sqlite3* reader = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(log_).constData(), &reader), SQLITE_OK);
    // A plain BEGIN takes no lock in SQLite; the first step of the SELECT takes the shared one,
    // and the transaction keeps it until the COMMIT.
    sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(reader, "SELECT count(*) FROM \"记录\"", -1, &select, nullptr);
    QCOMPARE(sqlite3_step(select), SQLITE_ROW);
    QVERIFY(!AppendBoth(store_, ledger_, LedgerRows(2), log_, LogRows(2)));
    // Finalized first because sqlite3_close() refuses a connection that still has a statement.
    sqlite3_finalize(select);
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    // The reader never locked the ledger, so a separate commit per file could have left 2 records
    // here.
    QCOMPARE(Count(ledger_), 0);
    QCOMPARE(Count(log_), 0);
    QCOMPARE(IntegrityCheck(ledger_), QStringLiteral("ok"));
}

void RecordStoreBatchTest::aSetFromTheRouteKeepsTheCursorOnItsRecord_data()
{
    QTest::addColumn<qint64>("removed");  // row id removed, 0 for none
    QTest::addColumn<qint64>("putBack");  // row id put back, 0 for none
    QTest::addColumn<qint64>("rowAfter"); // the current record's row id after the set
    QTest::addColumn<qint64>("numberAfter");
    QTest::addColumn<qint64>("countAfter");
    // The file holds rows 1, 3 and 4, the cursor on row 3 (record 2).
    QTest::newRow("a record before it removed") << qint64(1) << qint64(0) << qint64(3) << qint64(1) << qint64(2);
    // Rows 1, 2, 3 and 4 now: row 3 keeps its id but moves from record 2 to record 3 of 4.
    QTest::newRow("a record before it put back") << qint64(0) << qint64(2) << qint64(3) << qint64(3) << qint64(4);
    QTest::newRow("a record after it removed") << qint64(4) << qint64(0) << qint64(3) << qint64(2) << qint64(2);
    QTest::newRow("it removed: the one that took its place")
        << qint64(3) << qint64(0) << qint64(4) << qint64(2) << qint64(2);
}

void RecordStoreBatchTest::aSetFromTheRouteKeepsTheCursorOnItsRecord()
{
    QFETCH(qint64, removed);
    QFETCH(qint64, putBack);
    QFETCH(qint64, rowAfter);
    QFETCH(qint64, numberAfter);
    QFETCH(qint64, countAfter);
    const std::vector<FieldValues> rows = LedgerRows(4);
    QVERIFY(AppendBoth(store_, ledger_, rows, log_, {}));
    ChangeSet second;
    // Row ids start at 1 and the vector at 0: row 2 was made from rows[1]. Removing it leaves the
    // gap the put-back case fills.
    second.File(ledger_).removals.push_back({2, rows[1]});
    QVERIFY(store_.Apply(second));
    QVERIFY(store_.Open(ledger_, kLedger));
    QVERIFY(store_.GoToRow(3));
    QCOMPARE(store_.RecordNumber(), qint64(2));

    RefusingRoute route;
    store_.SetChangeRoute(&route);
    // The route refuses everything, so success here shows the set was written without being sent
    // back to the route.
    const Outcome<ChangeSet> applied =
        store_.ApplyFromRoute({ledger_}, [&](const RecordStore::LockedTables&) -> Outcome<ChangeSet> {
            ChangeSet set;
            if (removed != 0)
                set.File(ledger_).removals.push_back({removed, rows[size_t(removed - 1)]});
            if (putBack != 0)
                set.File(ledger_).inserts.push_back({putBack, rows[size_t(putBack - 1)]});
            return set;
        });
    // Detached before any check: a failing QVERIFY2 or QCOMPARE returns at once and would leave
    // store_ with a pointer to a destroyed local.
    store_.SetChangeRoute(nullptr);
    QVERIFY2(applied, qPrintable(applied.Reason()));
    QCOMPARE(store_.RecordCount(), countAfter);
    QCOMPARE(store_.CurrentRowId(), rowAfter);
    QCOMPARE(store_.RecordNumber(), numberAfter);
    QCOMPARE(store_.Read(QStringLiteral("说明")), FieldValue(rows[size_t(rowAfter - 1)][2]));
    // Counted again from the file, since the checks above see only the open store.
    QCOMPARE(Count(ledger_), countAfter);
}

QTEST_GUILESS_MAIN(RecordStoreBatchTest)
#include "test_record_store_batch.moc"
