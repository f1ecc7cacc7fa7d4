/*
 * Runs bill imports, backups and restores on a base directory and checks that the import log goes
 * back in step with the ledgers. The helpers report by return value, so the tests compare plain
 * strings and counts. Rows count as already imported by their log entries, not by the records
 * still in the ledger: after a restore, a bill whose entries are gone must import again, and one
 * whose entries came back must not. The expected numbers depend on which imports come before the
 * backup and which after.
 */
#include <QDir>
#include <QTest>

#include "backup/backup_folder.h"
#include "backup/backup_zip.h"
#include "backup/checked_restore.h"
#include "backup/daily_backup.h"
#include "bills/bill_import.h"
#include "bills/bill_reader.h"
#include "bills/import_files.h"
#include "store/record_store.h"
#include "support/temp_base.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 20), QTime(9, 0));
const QDate kToday(2026, 12, 20);

// The macro must expand to a string literal, as it is joined with the "/" at compile time.
QString Fixture(const QString& name) { return QStringLiteral(QINGHE_BILL_FIXTURES "/") + name; }

// Imports every row the preview offers; gives the preview's totals line.
QString ImportBill(const QString& name)
{
    BillReading reading = ReadBill(Fixture(name));
    if (!reading.bill)
        return QStringLiteral("refused: ") + reading.error;
    std::vector<Bill> bills;
    bills.push_back(std::move(*reading.bill));
    RecordStore store;
    const ImportPreview preview = BuildPreview(store, kToday, std::move(bills));
    // The totals come from the preview, before the import runs, so they tell what was offered. A
    // failed import returns its reason instead, which matches none of the expected lines.
    const QString totals = TotalsText(PreviewTotalsOf(preview));
    if (const Outcome<ImportMade> made = RunImport(store, preview, kToday); !made || !made->Succeeded())
        return QStringLiteral("import failed: ") + made.Reason();
    return totals;
}

qint64 LogCount()
{
    RecordStore store;
    // A log that cannot be opened gives -1, which no expected count equals.
    return store.Open(ImportLogPath()) ? store.RecordCount() : -1;
}

// Prepares the restore, then commits it. An empty string means both steps succeeded; otherwise it
// is the reason of the step that failed. The commit time is a minute after kNow, the time given to
// the backups made here.
QString Restore(const QString& source)
{
    const Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(BaseDirectory(), source);
    if (!restore)
        return restore.Reason();
    const Outcome<QString> kept = (*restore)->Commit(kNow.addSecs(60));
    return kept ? QString() : kept.Reason();
}

// What the preview offers for the two fixture bills the tests import.
const QString kWeChatFresh =
    QStringLiteral("收入：导入 1 笔，共 88.88 元；支出：导入 5 笔，共 118.66 元；已导入过 0 笔；跳过 0 笔");
// The six already imported are the one income and five expenses of kWeChatFresh.
const QString kWeChatSeen =
    QStringLiteral("收入：导入 0 笔，共 0.00 元；支出：导入 0 笔，共 0.00 元；已导入过 6 笔；跳过 0 笔");
const QString kAlipayFresh =
    QStringLiteral("收入：导入 1 笔，共 200.00 元；支出：导入 2 笔，共 156.80 元；已导入过 0 笔；跳过 2 笔");
// One income and two expenses make the three already imported; the two skipped rows are skipped
// again and do not count among them.
const QString kAlipaySeen =
    QStringLiteral("收入：导入 0 笔，共 0.00 元；支出：导入 0 笔，共 0.00 元；已导入过 3 笔；跳过 2 笔");

} // namespace

class RestoreRoundTripTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aBillImportedAfterTheBackupImportsAgain_data();
    void aBillImportedAfterTheBackupImportsAgain();
    void aBackupWithoutImportFilesRestoresAndItsBillImportsAgain();

private:
    std::unique_ptr<TempBaseDirectory> base_;
    std::unique_ptr<QTemporaryDir> elsewhere_;
};

void RestoreRoundTripTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    elsewhere_ = std::make_unique<QTemporaryDir>();
    // When a check in init() fails, Qt Test does not run the test function.
    QVERIFY(base_->valid());
}

void RestoreRoundTripTest::cleanup()
{
    base_.reset();
    elsewhere_.reset();
}

void RestoreRoundTripTest::aBillImportedAfterTheBackupImportsAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("the daily backup") << QStringLiteral("daily");
    QTest::newRow("a chosen folder") << QStringLiteral("folder");
    QTest::newRow("a chosen zip") << QStringLiteral("zip");
}

void RestoreRoundTripTest::aBillImportedAfterTheBackupImportsAgain()
{
    QFETCH(QString, kind);
    QCOMPARE(ImportBill(QStringLiteral("wechat_2022.csv")), kWeChatFresh);
    // One imported record deleted by hand stays imported: its log entry is in the backup.
    {
        // The inner block ends this store's life before the backup below reads the files.
        RecordStore store;
        QVERIFY(store.Open(LedgerPath(LedgerKind::Expense)));
        store.First();
        QVERIFY(store.Delete() && store.Purge());
    }
    QString source;
    if (kind == u"daily") {
        const Outcome<DailyDone> daily = RunDailyBackup(BaseDirectory(), kNow);
        QVERIFY2(daily, qPrintable(daily.Reason()));
        // The source has to be a backup made by this very run.
        QCOMPARE(daily->kind, DailyKind::Made);
        source = daily->folder;
    } else if (kind == u"folder") {
        source = elsewhere_->filePath(QStringLiteral("备份"));
        const Outcome<BackupManifest> written = WriteBackupFolder(BaseDirectory(), source, kNow);
        QVERIFY2(written, qPrintable(written.Reason()));
    } else {
        source = elsewhere_->filePath(QStringLiteral("备份.zip"));
        const Outcome<BackupManifest> written = WriteBackupZip(BaseDirectory(), source, kNow);
        QVERIFY2(written, qPrintable(written.Reason()));
    }
    QCOMPARE(ImportBill(QStringLiteral("alipay_2019.csv")), kAlipayFresh);
    // Five WeChat expenses less the deleted one, plus two from Alipay.
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(6));
    // Six WeChat entries, the deleted record's among them, plus three from Alipay.
    QCOMPARE(LogCount(), 9);

    QCOMPARE(Restore(source), QString());
    // Back to the moment of the backup: four expenses but five expense entries in the log, which
    // with the income entry gives the six below.
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(4));
    QCOMPARE(LogCount(), 6);
    // The bill imported after the backup comes in again; the one before stays imported once.
    QCOMPARE(ImportBill(QStringLiteral("alipay_2019.csv")), kAlipayFresh);
    QCOMPARE(ImportBill(QStringLiteral("wechat_2022.csv")), kWeChatSeen);
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(2));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(6));
    QCOMPARE(LogCount(), 9);
}

void RestoreRoundTripTest::aBackupWithoutImportFilesRestoresAndItsBillImportsAgain()
{
    // A backup made before the import's files were backed up: the four files and their manifest,
    // of a base directory into which wechat_2022.csv had been imported.
    const QString old = QStringLiteral(QINGHE_BACKUP_FIXTURES "/backup_without_import_files");
    // Guards the fixture: with a log file in it, this test would no longer cover a restore that
    // has to fit the log to the ledgers.
    QVERIFY(!QFileInfo::exists(old + QStringLiteral("/账单导入记录.edb")));
    QCOMPARE(ImportBill(QStringLiteral("wechat_2022.csv")), kWeChatFresh);
    QCOMPARE(ImportBill(QStringLiteral("alipay_2019.csv")), kAlipayFresh);
    QCOMPARE(LogCount(), 9);

    QCOMPARE(Restore(old), QString());
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(1));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(3));
    // The log keeps the entries whose records the restored ledgers hold: the WeChat bill's, but
    // for the payment refunded since and the withdrawal's fee, which that import skipped and
    // which come in now.
    QCOMPARE(LogCount(), 4);
    // The three Alipay entries went with their records, so the whole bill is new again.
    QCOMPARE(ImportBill(QStringLiteral("alipay_2019.csv")), kAlipayFresh);
    QCOMPARE(ImportBill(QStringLiteral("wechat_2022.csv")),
             QStringLiteral("收入：导入 0 笔，共 0.00 元；支出：导入 2 笔，共 12.50 元；已导入过 4 笔；跳过 0 笔"));
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(2));
    // Three restored expenses, two from Alipay and the two WeChat payments that came in just now.
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(7));
    QCOMPARE(ImportBill(QStringLiteral("alipay_2019.csv")), kAlipaySeen);
}

QTEST_GUILESS_MAIN(RestoreRoundTripTest)
#include "test_restore_round_trip.moc"
