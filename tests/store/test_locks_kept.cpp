// Opening a record file never takes away the locks that another connection of the same process
// holds on it: on Linux, closing any descriptor of a file drops every POSIX lock the process has
// on that file, so the store reads a file only through SQLite's own handles.

#include <QProcess>
#include <QTest>

#include <sqlite3.h>

#include "backup/online_copy.h"
#include "store/ledger_files.h"
#include "store/record_store.h"
#include "support/temp_base.h"

namespace {

enum class Reader { Cursor, Snapshot, BackupState };

// Whether another process can take the file's write lock at once.
bool AnotherProcessCanWrite(const QString& path)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;")});
    if (!sqlite.waitForFinished(30000))
        qFatal("sqlite3 did not end");
    return sqlite.exitStatus() == QProcess::NormalExit && sqlite.exitCode() == 0;
}

} // namespace

Q_DECLARE_METATYPE(Reader)

class LocksKeptTest final : public QObject {
    Q_OBJECT

private slots:
    void openingAndSnapshotKeepAnotherConnectionsWriteLock_data();
    void openingAndSnapshotKeepAnotherConnectionsWriteLock();
};

void LocksKeptTest::openingAndSnapshotKeepAnotherConnectionsWriteLock_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::newRow("the cursor opens the file") << Reader::Cursor;
    QTest::newRow("a snapshot reads the file") << Reader::Snapshot;
    QTest::newRow("the daily backup reads its state") << Reader::BackupState;
}

void LocksKeptTest::openingAndSnapshotKeepAnotherConnectionsWriteLock()
{
    QFETCH(Reader, reader);
    TempBaseDirectory base;
    QVERIFY(base.valid());
    const QString path = LedgerPath(LedgerKind::Income);
    QVERIFY(AnotherProcessCanWrite(path));

    sqlite3* holder = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY(!AnotherProcessCanWrite(path));

    RecordStore store;
    switch (reader) {
    case Reader::Cursor:
        QVERIFY(store.Open(path));
        break;
    case Reader::Snapshot:
        QVERIFY(store.Snapshot(path));
        break;
    case Reader::BackupState:
        QVERIFY(CurrentFileState(path));
        break;
    }
    QVERIFY2(!AnotherProcessCanWrite(path), "the write lock was lost when the store read the file");

    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

QTEST_GUILESS_MAIN(LocksKeptTest)
#include "test_locks_kept.moc"
