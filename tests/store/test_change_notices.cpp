// The store's change notices: which files a set applied here changed, and which files another
// program changed in the watched data folder, each told once.

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

namespace {

// The signal's first argument is the list of paths. The names are sorted because the order within
// a notice is not what the tests are about.
QStringList Names(const QList<QVariant>& notice)
{
    QStringList names;
    for (const QString& path : notice.at(0).toStringList())
        names << QFileInfo(path).fileName();
    names.sort();
    return names;
}

// The values stand in the order of the ledger's fields: amount, date, person, category, note.
FieldValues Expense(double amount, const QString& note)
{
    return {amount, QDate(2026, 12, 20), QStringLiteral("妈妈"), QStringLiteral("餐饮"), note};
}

} // namespace

class ChangeNoticesTest final : public QObject {
    Q_OBJECT
private slots:
    // Runs before every row of every test, so each starts from the same two ledgers with one
    // record each, and no change carries over.
    void init();
    void cleanup() { base_.reset(); }
    void appliedSetTellsEveryFileItChanged_data();
    void appliedSetTellsEveryFileItChanged();
    void refusedSetTellsNothing();
    void anotherProgramsChangeIsTold_data();
    void anotherProgramsChangeIsTold();
    void ownChangeIsToldOnceWhileWatching();

private:
    // Held by pointer so that init can make a new directory each time and cleanup can remove it;
    // the stores are local to the tests and gone by then.
    std::unique_ptr<TempBaseDirectory> base_;
};

void ChangeNoticesTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    WriteLedger(LedgerKind::Income, {Record(500, QDate(2026, 12, 1))});
    WriteLedger(LedgerKind::Expense, {Record(10, QDate(2026, 12, 1), "爸爸", "餐饮", "早饭")});
}

void ChangeNoticesTest::appliedSetTellsEveryFileItChanged_data()
{
    QTest::addColumn<bool>("both");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("one ledger") << false << QStringList{"支出数据库.edb"};
    QTest::newRow("both ledgers in one set") << true << QStringList{"支出数据库.edb", "收入数据库.edb"};
}

void ChangeNoticesTest::appliedSetTellsEveryFileItChanged()
{
    QFETCH(bool, both);
    QFETCH(QStringList, told);
    // Names sorts what was told, so the expected names have to be sorted the same way.
    told.sort();
    RecordStore store;
    // The spy has to listen before the set is applied, or a notice sent at once would be missed.
    QSignalSpy notices(&store.Notices(), &ChangeNotices::filesChanged);
    ChangeSet set;
    set.File(LedgerPath(LedgerKind::Expense)).inserts.push_back({0, Expense(20, "午饭")});
    if (both)
        set.File(LedgerPath(LedgerKind::Income))
            .inserts.push_back(
                {0, {300.0, QDate(2026, 12, 20), QStringLiteral("爸爸"), QStringLiteral("工资"), QString()}});
    QVERIFY(store.Apply(set));
    // Runs the event loop until the count is reached or the time is up. One notice is expected
    // even for two files, as the set is applied as a whole.
    QTRY_COMPARE(notices.count(), 1);
    QCOMPARE(Names(notices.first()), told);
}

void ChangeNoticesTest::refusedSetTellsNothing()
{
    RecordStore store;
    QSignalSpy notices(&store.Notices(), &ChangeNotices::filesChanged);
    const Outcome<RecordTable> expenses = store.Snapshot(LedgerPath(LedgerKind::Expense));
    QVERIFY(expenses);
    ChangeSet refused;
    // Seen as 11 where the file holds 10: another program's value, so nothing is written.
    refused.File(LedgerPath(LedgerKind::Expense))
        .overwrites.push_back(
            {1,
             {11.0, QDate(2026, 12, 1), QStringLiteral("爸爸"), QStringLiteral("餐饮"), QStringLiteral("早饭")},
             Expense(12, "早饭")});
    // The record holds 10 and the set claims to have seen 11, so Apply has to refuse it.
    QVERIFY(!store.Apply(refused));
    // That nothing was told cannot be waited for. A second set that does succeed serves as the
    // mark: a notice from the refused one would come first or raise the count to two.
    ChangeSet income;
    income.File(LedgerPath(LedgerKind::Income))
        .inserts.push_back(
            {0, {300.0, QDate(2026, 12, 20), QStringLiteral("爸爸"), QStringLiteral("工资"), QString()}});
    QVERIFY(store.Apply(income));
    QTRY_COMPARE(notices.count(), 1);
    QCOMPARE(Names(notices.first()), QStringList{"收入数据库.edb"});
}

void ChangeNoticesTest::anotherProgramsChangeIsTold_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("a row inserted") << 0;
    QTest::newRow("the file replaced, as a restore does") << 1;
    QTest::newRow("the file removed") << 2;
}

void ChangeNoticesTest::anotherProgramsChangeIsTold()
{
    QFETCH(int, change);
    RecordStore store;
    QSignalSpy notices(&store.Notices(), &ChangeNotices::filesChanged);
    // The watch begins before the change; the store itself writes nothing in this test, so a
    // notice can only come from watching the folder.
    store.Notices().WatchFolder(QFileInfo(LedgerPath(LedgerKind::Expense)).absolutePath());
    const QString ledger = LedgerPath(LedgerKind::Expense);
    if (change == 0) {
        // Goes through a connection of its own, not through the store, as another program's write
        // would.
        QVERIFY(RunSql(ledger, "INSERT INTO \"记录\" VALUES (7, '2026-12-20', '乖乖', '零食', '茶饭');"));
    } else if (change == 1) {
        // The old file moves out of the data folder and a new one takes its name, so a watch tied
        // to the old file alone would follow the wrong one.
        QVERIFY(QFile::rename(ledger, base_->File("支出.old")));
        WriteLedger(LedgerKind::Expense, {Record(1, QDate(2020, 1, 1), "妈妈", "餐饮", "旧饭")});
    } else {
        QVERIFY(QFile::remove(ledger));
    }
    // The number of notices is left open, as one change may be seen in several steps, such as a
    // file going away and coming back.
    QTRY_VERIFY(!notices.isEmpty());
    QStringList told;
    for (const QList<QVariant>& notice : notices)
        told += Names(notice);
    told.removeDuplicates();
    // Only the ledger may be named, so files that SQLite makes beside it for a while must not show
    // up in a notice.
    QCOMPARE(told, QStringList{"支出数据库.edb"});
}

void ChangeNoticesTest::ownChangeIsToldOnceWhileWatching()
{
    RecordStore store;
    QSignalSpy notices(&store.Notices(), &ChangeNotices::filesChanged);
    store.Notices().WatchFolder(QFileInfo(LedgerPath(LedgerKind::Expense)).absolutePath());
    ChangeSet set;
    set.File(LedgerPath(LedgerKind::Expense)).inserts.push_back({0, Expense(20, "午饭")});
    QVERIFY(store.Apply(set));
    QTRY_COMPARE(notices.count(), 1);
    QCOMPARE(Names(notices.first()), QStringList{"支出数据库.edb"});
    // The watch saw that commit too; the next notice is another program's, of the other file.
    QVERIFY(
        RunSql(LedgerPath(LedgerKind::Income), "INSERT INTO \"记录\" VALUES (9, '2026-12-20', '爸爸', '工资', '');"));
    // If the watch told the store's own commit again, that notice would name the expense ledger
    // and stand as the second; the count and the name together rule it out.
    QTRY_COMPARE(notices.count(), 2);
    QCOMPARE(Names(notices.last()), QStringList{"收入数据库.edb"});
}

QTEST_MAIN(ChangeNoticesTest)
#include "test_change_notices.moc"
