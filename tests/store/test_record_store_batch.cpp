#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include "store/record_store.h"
#include "support/file_helpers.h"

namespace {

const Layout kLedger{{QStringLiteral("金额"), FieldType::Number},
                     {QStringLiteral("日期"), FieldType::Date},
                     {QStringLiteral("说明"), FieldType::Text}};
const Layout kLog{{QStringLiteral("单号"), FieldType::Text}};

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
    for (const FieldValues& values : records)
        set.File(path).inserts.push_back({0, values});
    for (const FieldValues& values : companionRecords)
        set.File(companion).inserts.push_back({0, values});
    return store.Apply(set);
}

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

private:
    qint64 Count(const QString& path);

    std::unique_ptr<QTemporaryDir> dir_;
    QString ledger_;
    QString log_;
    RecordStore store_;
};

void RecordStoreBatchTest::init()
{
    store_.CloseAll();
    dir_ = std::make_unique<QTemporaryDir>();
    ledger_ = dir_->filePath(QStringLiteral("账本.edb"));
    log_ = dir_->filePath(QStringLiteral("记录.edb"));
    QVERIFY(RecordStore::Create(ledger_, kLedger));
    QVERIFY(RecordStore::Create(log_, kLog));
}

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
    QTest::newRow("one file for both") << "same file";
}

void RecordStoreBatchTest::nothingIsWrittenWhenEitherFileIsRefused()
{
    QFETCH(QString, damage);
    std::vector<FieldValues> ledgerRows = LedgerRows(2);
    std::vector<FieldValues> logRows = LogRows(2);
    QString logPath = log_;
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
    sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(reader, "SELECT count(*) FROM \"记录\"", -1, &select, nullptr);
    QCOMPARE(sqlite3_step(select), SQLITE_ROW);
    QVERIFY(!AppendBoth(store_, ledger_, LedgerRows(2), log_, LogRows(2)));
    sqlite3_finalize(select);
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    QCOMPARE(Count(ledger_), 0);
    QCOMPARE(Count(log_), 0);
    QCOMPARE(IntegrityCheck(ledger_), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(RecordStoreBatchTest)
#include "test_record_store_batch.moc"
