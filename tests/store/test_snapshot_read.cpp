// Snapshot reads: the records of a file as they are now, taken while a page holds its file open
// at a record, without moving or closing it.

#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <functional>

#include "backup/record_file_check.h"
#include "bills/bill_import.h"
#include "bills/bill_reader.h"
#include "find/find_data.h"
#include "stats/ledger_figures.h"
#include "store/data_file_list.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

namespace {

using Reading = std::function<void(RecordStore&)>;

// The expected figures come from these amounts: 60 for the month, 20 for the second person, and
// 100 once a record of 40 is appended elsewhere.
const std::vector<LedgerRecord> kExpenses{
    Record(10, QDate(2026, 3, 1), QStringLiteral("爸爸"), QStringLiteral("餐饮"), QStringLiteral("早饭")),
    Record(20, QDate(2026, 3, 2), QStringLiteral("妈妈"), QStringLiteral("交通"), QStringLiteral("地铁")),
    Record(30, QDate(2026, 3, 3), QStringLiteral("乖乖"), QStringLiteral("餐饮"), QStringLiteral("午饭"))};

// Appends a record as another program does, on a connection of its own.
bool AppendElsewhere(const QString& path, double amount)
{
    sqlite3* db = nullptr;
    // A missing file would be created here, but without the table, so the INSERT then fails and
    // the result is false.
    const bool opened = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    const QByteArray sql =
        QStringLiteral("INSERT INTO \"记录\" VALUES(%1, '2026-03-04', '爸爸', '餐饮', '晚饭')").arg(amount).toUtf8();
    const bool appended = opened && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed even when opening failed, since SQLite normally hands out a handle then as well.
    sqlite3_close(db);
    return appended;
}

QStringList Notes(const RecordTable& table)
{
    QStringList notes;
    table.Scan([&](const RecordView& record) { notes << record.Text(FilesOf(LedgerKind::Expense).noteField); });
    return notes;
}

} // namespace

// Lets a Reading travel through a test data column and QFETCH; the macro has to stand outside the
// namespace.
Q_DECLARE_METATYPE(Reading)

class SnapshotReadTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void thePagesFileAndRecordStayWhileOthersRead_data();
    void thePagesFileAndRecordStayWhileOthersRead();
    void aFileChangedByAnotherProgramIsReadAsItIsNow();
    void anUnchangedFileIsReadFromItsKeptImage();
    void aRefusedFileSaysWhy();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void SnapshotReadTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    QVERIFY(base_->valid());
    WriteLedger(LedgerKind::Expense, kExpenses);
    WriteLedger(LedgerKind::Income, {Record(500, QDate(2026, 3, 5))});
}

// Destroyed here rather than by the assignment in init(), which would build the new base while the
// old one still existed.
void SnapshotReadTest::cleanup() { base_.reset(); }

void SnapshotReadTest::thePagesFileAndRecordStayWhileOthersRead_data()
{
    QTest::addColumn<Reading>("reading");
    // Readings run while the page has record 2 marked for deletion, and a mark alone removes
    // nothing: all 3 records are still counted. A failed check inside a lambda returns from the
    // lambda only, so the test goes on to its own checks.
    QTest::newRow("find data") << Reading([](RecordStore& store) {
        const FindData data = TakeFindData(store);
        QCOMPARE(data.Ledger(LedgerKind::Expense).Count(), 3);
        QVERIFY(data.CategoryChoices().contains(QStringLiteral("餐饮")));
    });
    QTest::newRow("import preview") << Reading([](RecordStore& store) {
        BillReading reading = ReadBill(QStringLiteral(QINGHE_BILL_FIXTURES "/wechat_2022.csv"));
        QVERIFY(reading.bill);
        std::vector<Bill> bills;
        bills.push_back(std::move(*reading.bill));
        const ImportPreview preview = BuildPreview(store, QDate(2026, 3, 10), std::move(bills));
        QVERIFY(preview.CategoriesOf(LedgerKind::Expense).contains(QStringLiteral("餐饮")));
    });
    QTest::newRow("person sums") << Reading([](RecordStore& store) {
        // Index 1 is the second person, whose one record of 20 is the marked one.
        const PersonFigures sums = PersonSums(store, LedgerKind::Expense);
        QCOMPARE(sums[1].Text(), QStringLiteral("20"));
    });
    QTest::newRow("month sums") << Reading([](RecordStore& store) {
        // 10 + 20 + 30 from the expense file, and the one record of 500 from the income file.
        const Totals totals = MonthTotalsFromFiles(store, Period::Month("2026", "3"));
        QCOMPARE(totals.expense.Text(), QStringLiteral("60"));
        QCOMPARE(totals.income.Text(), QStringLiteral("500"));
    });
    // This reading makes no use of the store: it goes to the file by path while the page has it
    // open.
    QTest::newRow("backup check") << Reading([](RecordStore&) {
        const DataFile& file = DataFiles()[DataFileIndex(DataFileUse::Ledger, LedgerKind::Expense)];
        const Outcome<FileSummary> summary = CheckDataFileCopy(LedgerPath(LedgerKind::Expense), file);
        QVERIFY2(summary, qPrintable(summary.Reason()));
        QCOMPARE(summary->records, 3);
    });
}

void SnapshotReadTest::thePagesFileAndRecordStayWhileOthersRead()
{
    QFETCH(Reading, reading);
    const LedgerFileNames& names = FilesOf(LedgerKind::Expense);
    RecordStore store;
    // A page at the second record, which it has marked for deletion.
    QVERIFY(OpenAlone(store, LedgerPath(LedgerKind::Expense)));
    store.GoTo(2);
    QVERIFY(store.Delete());
    // Taken after the mark is set, so only the reading can make a difference to the comparison
    // below.
    const RecordTable shown = store.Table();
    reading(store);
    QCOMPARE(store.OpenPath(), LedgerPath(LedgerKind::Expense));
    QCOMPARE(store.RecordNumber(), 2);
    QCOMPARE(AsText(store.Read(names.noteField)), QStringLiteral("地铁"));
    QVERIFY(store.Table().SameRecords(shown)); // not read again
    // The mark is still there: the purge removes the record the page marked.
    QVERIFY(store.Purge());
    // Two of three are left, and 午饭 in second place shows that it was 地铁 that went.
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(2));
    QCOMPARE(ReadLedger(LedgerKind::Expense)[1].note, QStringLiteral("午饭"));
}

void SnapshotReadTest::aFileChangedByAnotherProgramIsReadAsItIsNow()
{
    const QString path = LedgerPath(LedgerKind::Expense);
    RecordStore store;
    QVERIFY(OpenAlone(store, path));
    store.GoTo(3);
    QVERIFY(AppendElsewhere(path, 40));
    // The appended 40 is in the snapshot, 60 + 40 = 100, while the open page goes on with its 3
    // records.
    const Outcome<RecordTable> now = SnapshotOf(store, path);
    QVERIFY(now);
    QCOMPARE(Notes(*now), (QStringList{"早饭", "地铁", "午饭", "晚饭"}));
    QCOMPARE(now->Sum(FilesOf(LedgerKind::Expense).amountField), 100.0);
    // The page still shows what it showed, at its record.
    QCOMPARE(store.RecordCount(), 3);
    QCOMPARE(store.RecordNumber(), 3);

    // A file put in its place by another program is read as the new file.
    store.CloseAll();
    const QString other = base_->File(QStringLiteral("other.edb"));
    QVERIFY(RecordStore::Create(other, LedgerLayout(LedgerKind::Expense)));
    QVERIFY(AppendElsewhere(other, 7));
    // QFile::rename() does not overwrite, so the old file has to go first.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(other, path));
    // Same path as before, other contents: an image looked up by path alone would give the old
    // notes instead of the single new one.
    const Outcome<RecordTable> replaced = SnapshotOf(store, path);
    QVERIFY(replaced);
    QCOMPARE(Notes(*replaced), QStringList{"晚饭"});
}

void SnapshotReadTest::anUnchangedFileIsReadFromItsKeptImage()
{
    const QString path = LedgerPath(LedgerKind::Expense);
    RecordStore store;
    QVERIFY(OpenAlone(store, path));
    const RecordTable open = store.Table();
    const Outcome<RecordTable> first = SnapshotOf(store, path);
    // The outcome is tested before it is dereferenced, so a refused snapshot fails the check
    // instead of being read.
    QVERIFY(first && first->SameRecords(open));
    store.CloseAll();
    // CloseAll() drops the open file but not its image: the second snapshot still has the records
    // of the first opening, and taking it leaves the store closed.
    const Outcome<RecordTable> second = SnapshotOf(store, path);
    QVERIFY(second && second->SameRecords(open));
    QVERIFY(!store.IsOpen());
}

void SnapshotReadTest::aRefusedFileSaysWhy()
{
    // Text in place of the SQLite file: a snapshot and an opening must both refuse it with the
    // same reason, and a missing file gets a different one.
    QVERIFY(WriteFileBytes(LedgerPath(LedgerKind::Income), QByteArrayLiteral("日期,金额\n")));
    RecordStore store;
    const Outcome<RecordTable> snapshot = SnapshotOf(store, LedgerPath(LedgerKind::Income));
    QVERIFY(!snapshot);
    QCOMPARE(snapshot.Reason(), QStringLiteral("it is not a record file"));
    const Outcome<> opened = store.Open(LedgerPath(LedgerKind::Income));
    QVERIFY(!opened);
    QCOMPARE(opened.Reason(), QStringLiteral("it is not a record file"));
    QVERIFY(!store.Open(base_->File(QStringLiteral("missing.edb"))));
    QCOMPARE(store.Open(base_->File(QStringLiteral("missing.edb"))).Reason(),
             QStringLiteral("the file does not exist"));
}

QTEST_GUILESS_MAIN(SnapshotReadTest)
#include "test_snapshot_read.moc"
