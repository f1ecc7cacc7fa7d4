#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <set>
#include <thread>

#include "backup/backup_folder.h"
#include "backup/checked_restore.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

// Changes confirmed while a restore replaces the files: each is in the kept copy of the
// replaced files or in the restored ones, and the store goes on writing afterwards.
namespace {

const QDateTime kNow(QDate(2026, 12, 20), QTime(10, 0));

std::set<double> AmountsIn(const QString& ledgerPath)
{
    std::set<double> amounts;
    RecordStore store;
    if (!store.Open(ledgerPath, LedgerLayout(LedgerKind::Income)))
        return amounts;
    store.Scan(
        [&](const RecordView& record) { amounts.insert(record.Number(FilesOf(LedgerKind::Income).amountField)); });
    return amounts;
}

} // namespace

class RestoreWhileWritingTest final : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        base_ = std::make_unique<TempBaseDirectory>();
        QVERIFY(base_->valid());
    }
    void cleanup() { base_.reset(); }
    void anAddWaitingForTheLockGoesToTheFileThatIsThere();
    void addsDuringRestoresAreKeptOrRestored();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void RestoreWhileWritingTest::anAddWaitingForTheLockGoesToTheFileThatIsThere()
{
    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath(QStringLiteral("备份"));
    const Outcome<BackupManifest> written = WriteBackupFolder(BaseDirectory(), backup, kNow);
    QVERIFY2(written, qPrintable(written.Reason()));
    const QString path = LedgerPath(LedgerKind::Income);
    RecordStore store;
    QVERIFY(store.Open(path, LedgerLayout(LedgerKind::Income)));
    QVERIFY(store.Append(Record(1, QDate(2026, 12, 1)).Values()));
    // Another program holds the write lock, as a restore does while it replaces the file.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    bool added = false;
    std::thread adding([&] { added = store.Append(Record(2, QDate(2026, 12, 2)).Values()).Done(); });
    // Let the add reach the lock and wait there; if it has not yet, it only meets the new file.
    QTest::qSleep(200);
    const QString replacement = path + QStringLiteral(".new");
    QVERIFY(QFile::copy(backup + QStringLiteral("/收入数据库.edb"), replacement));
    QVERIFY(std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()) == 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    adding.join();
    // An add said to be done is in the file that is there now.
    QVERIFY(added);
    QCOMPARE(AmountsIn(path), (std::set<double>{2}));
    // And every later change goes to that file too.
    QVERIFY(store.Open(path, LedgerLayout(LedgerKind::Income)));
    QVERIFY(store.Append(Record(3, QDate(2026, 12, 3)).Values()));
    store.Last();
    QVERIFY(store.Write(Record(4, QDate(2026, 12, 4)).Values()));
    QCOMPARE(AmountsIn(path), (std::set<double>{2, 4}));
}

void RestoreWhileWritingTest::addsDuringRestoresAreKeptOrRestored()
{
    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath(QStringLiteral("备份"));
    const Outcome<BackupManifest> written = WriteBackupFolder(BaseDirectory(), backup, kNow);
    QVERIFY2(written, qPrintable(written.Reason()));
    const QString path = LedgerPath(LedgerKind::Income);
    RecordStore store;
    constexpr int kRounds = 30;
    int overlapped = 0;
    int restored = 0;
    double amount = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The restore runs in a program of its own while this one adds.
        QProcess restore;
        restore.start(QStringLiteral(QINGHE_RESTORE_TOOL), {QStringLiteral("--yes"), backup});
        QVERIFY(restore.waitForStarted());
        std::set<double> confirmed;
        int refused = 0;
        while (restore.state() != QProcess::NotRunning) {
            amount += 1;
            if (store.Open(path, LedgerLayout(LedgerKind::Income)) &&
                store.Append(Record(amount, QDate(2026, 12, 1)).Values()))
                confirmed.insert(amount);
            else
                ++refused;
            restore.waitForFinished(5);
        }
        std::set<double> found = AmountsIn(path);
        if (restore.exitCode() == 0) {
            const QString output = QString::fromUtf8(restore.readAllStandardOutput());
            const qsizetype at = output.indexOf(QStringLiteral("原来的文件保存在 "));
            QVERIFY2(at >= 0, qPrintable(output));
            found.merge(AmountsIn(output.mid(at + 9).trimmed() + QStringLiteral("/收入数据库.edb")));
            ++restored;
        } else {
            // A restore may be refused while this program writes; then nothing was replaced.
            QVERIFY(QString::fromUtf8(restore.readAllStandardError()).contains(QStringLiteral("正被另一个程序使用")));
        }
        for (const double added : confirmed)
            QVERIFY2(found.count(added), qPrintable(QStringLiteral("round %1: %2 lost").arg(round).arg(added)));
        overlapped += refused > 0 || !confirmed.empty();
        // After the restore the store writes on.
        amount += 1;
        QVERIFY(store.Open(path, LedgerLayout(LedgerKind::Income)));
        QVERIFY(store.Append(Record(amount, QDate(2026, 12, 2)).Values()));
        QVERIFY(AmountsIn(path).count(amount));
    }
    qInfo("%d restores, %d done, %d with adds while they ran", kRounds, restored, overlapped);
    QVERIFY(restored > 0);
}

QTEST_GUILESS_MAIN(RestoreWhileWritingTest)
#include "test_restore_while_writing.moc"
