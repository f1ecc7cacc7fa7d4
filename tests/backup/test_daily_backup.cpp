/*
 * Checks the daily backup and its retention rule against real files in a temporary base directory.
 * A typical test changes a ledger or category file, calls RunDailyBackup with a fixed time so that
 * the calendar plays no part, then compares the reported kind with the folders and bytes on disk.
 * The retention rule is tested twice: as a pure function over lists of dates, and through long
 * series of runs in which old folders are really removed. The tests share no state, because the
 * base directory is rebuilt around each one.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

#include "backup/backup_test_helpers.h"
#include "backup/daily_backup.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

namespace {

QDateTime At(int year, int month, int day, int hour = 9) { return QDateTime(QDate(year, month, day), QTime(hour, 0)); }

// Hidden folders are included, so a leftover dot folder from an unfinished run also breaks any
// comparison with this list. The names are ISO dates, so sorting by name gives the oldest first.
QStringList BackupFolders()
{
    return QDir(BackupFolderOf(BaseDirectory()))
        .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Tests call this before a run to make the income ledger differ from the last backup; without such
// a change the run reports Unchanged. It returns void because a failing QVERIFY leaves the
// function without a value.
void AddIncome(double amount, const QDate& date)
{
    RecordStore store;
    QVERIFY(store.Open(LedgerPath(LedgerKind::Income)));
    QVERIFY(store.Append(Record(amount, date).Values()));
}

// The kind of backup a run made, or nullopt (its reason in the log) when it failed.
std::optional<DailyKind> KindOf(const Outcome<DailyDone>& done)
{
    // The kind may only be read from a successful outcome. The nullopt differs from every expected
    // std::optional(DailyKind), so a failed run also fails the caller's QCOMPARE.
    if (!done) {
        qWarning("%s", qPrintable(done.Reason()));
        return std::nullopt;
    }
    return done->kind;
}

// The retention function works on std::vector, while the test tables hold QList columns; this
// converts its result so that both sides of QCOMPARE have the same type.
QList<QDate> Dates(const std::vector<QDate>& dates) { return QList<QDate>(dates.begin(), dates.end()); }

QList<QDate> Days(const QStringList& isoDays)
{
    QList<QDate> days;
    for (const QString& day : isoDays)
        days << QDate::fromString(day, Qt::ISODate);
    return days;
}

} // namespace

// Qt Test runs each private slot as a test, except init and cleanup, which it calls around every
// test and every data row, and the slots ending in _data, which fill the table for the slot of the
// same name.
class DailyBackupTest final : public QObject {
    Q_OBJECT
private slots:
    void init() { base_ = std::make_unique<TempBaseDirectory>(); }
    // The old directory is destroyed here, before the next init. Assigning in init alone would
    // construct the new one while the old one still existed.
    void cleanup() { base_.reset(); }

    void makesOneCheckedBackupADay();
    void skipsADayWhenNoFileChanged_data();
    void skipsADayWhenNoFileChanged();
    void retentionRule_data();
    void retentionRule();
    void keepsTheRightBackupsOverTwoYears();
    void failedBackupLeavesTheOlderOnes();
    void unfinishedFolderIsNeverListedAndIsCleared();
    void aStoppedBackupLeavesNoDayFolder();
    void withoutDataFilesNothingIsMade_data();
    void withoutDataFilesNothingIsMade();
    void retentionLeavesFoldersItDidNotMake();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void DailyBackupTest::makesOneCheckedBackupADay()
{
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2026, 3, 1)), Record(250.5, QDate(2026, 12, 18))});
    WriteLedger(LedgerKind::Expense, {Record(12, QDate(2025, 7, 9), QStringLiteral("妈妈"), QStringLiteral("买菜"))});
    const Outcome<DailyDone> first = RunDailyBackup(BaseDirectory(), At(2026, 12, 20, 8));
    QVERIFY2(first, qPrintable(first.Reason()));
    QCOMPARE(first->kind, DailyKind::Made);
    QCOMPARE(first->folder, BaseDirectory() + QStringLiteral("/backup/2026-12-20"));
    // The exact list matters: one manifest, two ledgers and two category files, and nothing left
    // over from the copying. The order is that of the character codes, which QDir::Name sorts by.
    QCOMPARE(
        QDir(first->folder).entryList(QDir::Files, QDir::Name),
        QStringList({QStringLiteral("备份清单.txt"), QStringLiteral("支出数据库.edb"), QStringLiteral("支出项.edb"),
                     QStringLiteral("收入数据库.edb"), QStringLiteral("收入项.edb")}));
    for (const QString& name : {QStringLiteral("收入数据库.edb"), QStringLiteral("支出项.edb")})
        QCOMPARE(IntegrityCheck(first->folder + u'/' + name), QStringLiteral("ok"));

    // The same day again, even after a change: the day has its backup.
    AddIncome(1, QDate(2026, 12, 20));
    QCOMPARE(KindOf(RunDailyBackup(BaseDirectory(), At(2026, 12, 20, 21))), std::optional(DailyKind::AlreadyToday));

    const std::vector<ListedBackup> listed = ListAutomaticBackups(BaseDirectory());
    QCOMPARE(listed.size(), size_t(1));
    QCOMPARE(listed[0].name, QStringLiteral("2026-12-20"));
    // Index 0 is income and index 1 is expense. The income count is 2 and not 3, because the third
    // record was added after the morning run and the evening run left the existing backup alone.
    QCOMPARE(listed[0].manifest.contents[0]->records, 2);
    QCOMPARE(listed[0].manifest.contents[1]->records, 1);
    QCOMPARE(LastRecordDate(listed[0].manifest.contents), QDate(2026, 12, 18));
    // The date range spans both ledgers: its start comes from the expense record and its end from
    // the later income record.
    QCOMPARE(ContentsText(listed[0].manifest.contents),
             QStringLiteral("收入 2 条，支出 1 条，收入项 9 个，支出项 13 个，日期 2025年7月9日 至 2026年12月18日"));
}

void DailyBackupTest::skipsADayWhenNoFileChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<DailyKind>("expected");
    QTest::newRow("nothing") << QString() << DailyKind::Unchanged;
    QTest::newRow("a record appended") << QStringLiteral("income") << DailyKind::Made;
    QTest::newRow("a category renamed") << QStringLiteral("category") << DailyKind::Made;
    QTest::newRow("a file put in place by another program") << QStringLiteral("replaced") << DailyKind::Made;
    QTest::newRow("a file only read") << QStringLiteral("read") << DailyKind::Unchanged;
}

void DailyBackupTest::skipsADayWhenNoFileChanged()
{
    QFETCH(QString, change);
    QFETCH(DailyKind, expected);
    // This first run is the baseline the second day is compared with. It needs no written records,
    // since the fresh base directory already holds data files to back up.
    QCOMPARE(KindOf(RunDailyBackup(BaseDirectory(), At(2026, 12, 1))), std::optional(DailyKind::Made));
    if (change == u"income") {
        AddIncome(5, QDate(2026, 12, 1));
    } else if (change == u"category") {
        RecordStore store;
        QVERIFY(store.Open(CategoryPath(LedgerKind::Expense)));
        QVERIFY(store.Write({QStringLiteral("水电")}));
    } else if (change == u"replaced") {
        // The same bytes go back under the same name, yet the row expects Made: equal content
        // alone must not make a replaced file count as unchanged.
        const QString path = LedgerPath(LedgerKind::Expense);
        const QByteArray bytes = FileBytes(path);
        QVERIFY(QFile::remove(path));
        QVERIFY(WriteFileBytes(path, bytes));
    } else if (change == u"read") {
        // Reading the ledger must not itself look like a change, or a day of mere viewing would
        // produce a new backup.
        QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(0));
    }
    QCOMPARE(KindOf(RunDailyBackup(BaseDirectory(), At(2026, 12, 2))), std::optional(expected));
    // The reported kind must agree with the disk: the folder of the second day exists exactly when
    // the run says Made.
    QCOMPARE(QFileInfo::exists(BaseDirectory() + QStringLiteral("/backup/2026-12-02")), expected == DailyKind::Made);
}

void DailyBackupTest::retentionRule_data()
{
    QTest::addColumn<QList<QDate>>("days");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QList<QDate>>("removed");
    QTest::newRow("fewer than 14") << Days({"2026-12-01", "2026-12-05", "2026-12-20"}) << QDate(2026, 12, 20)
                                   << QList<QDate>();
    QStringList fifteen;
    for (int day = 1; day <= 15; ++day)
        fifteen << QStringLiteral("2026-12-%1").arg(day, 2, 10, QLatin1Char('0'));
    // The oldest of 15 is the first of its month, so it stays.
    QTest::newRow("15 in one month") << Days(fifteen) << QDate(2026, 12, 15) << QList<QDate>();
    // The list becomes 2 and 30 November plus 2 to 15 December, 16 dates in all. The 14 December
    // dates are the newest 14, 2 November stays as the first of its month, and only 30 November
    // goes.
    QStringList second = fifteen;
    second.replace(0, QStringLiteral("2026-11-30"));
    second.prepend(QStringLiteral("2026-11-02"));
    QTest::newRow("second of a month beyond 14") << Days(second) << QDate(2026, 12, 15) << Days({"2026-11-30"});
    // With today in December 2026 the twelve months reach back to January 2026, so even
    // 2025-12-01, the first of its month, goes. In January the 10th stays as the month's first
    // backup and the 11th goes.
    QTest::newRow("months older than 12")
        << Days(QStringList{"2025-11-03", "2025-12-01", "2025-12-02", "2026-01-10", "2026-01-11"} + fifteen.mid(1))
        << QDate(2026, 12, 15) << Days({"2025-11-03", "2025-12-01", "2025-12-02", "2026-01-11"});
}

void DailyBackupTest::retentionRule()
{
    QFETCH(QList<QDate>, days);
    QFETCH(QDate, today);
    QFETCH(QList<QDate>, removed);
    // The order counts as well: the dates to remove are expected oldest first.
    QCOMPARE(Dates(DailyBackupsToRemove({days.begin(), days.end()}, today)), removed);
}

void DailyBackupTest::keepsTheRightBackupsOverTwoYears()
{
    // From 2025 on the program starts on the 3rd, 9th and 15th of each month, and every day of
    // December 2026; each start follows a change.
    std::vector<QDate> starts;
    // The loop stops before December 2026, so it covers 23 months with 3 starts each, 69 in all;
    // the daily starts below bring the total to 89.
    for (QDate month(2025, 1, 1); month < QDate(2026, 12, 1); month = month.addMonths(1))
        for (const int day : {3, 9, 15})
            starts.push_back(QDate(month.year(), month.month(), day));
    for (int day = 1; day <= 20; ++day)
        starts.push_back(QDate(2026, 12, day));
    // Retention acts after each run on what earlier runs left, so a folder dropped too early could
    // not come back. 2026-01-03, for example, has to survive every later run to be in the final
    // list.
    for (const QDate& day : starts) {
        AddIncome(day.day(), day);
        const Outcome<DailyDone> done = RunDailyBackup(BaseDirectory(), QDateTime(day, QTime(8, 0)));
        QVERIFY2(done && done->kind == DailyKind::Made, qPrintable(day.toString(Qt::ISODate) + done.Reason()));
    }
    // 26 folders remain: the first backup of each month from January to November, 1 December as
    // the first of its month, and the newest 14, which are 7 to 20 December.
    QStringList expected;
    for (int month = 1; month <= 11; ++month)
        expected << QStringLiteral("2026-%1-03").arg(month, 2, 10, QLatin1Char('0'));
    expected << QStringLiteral("2026-12-01");
    for (int day = 7; day <= 20; ++day)
        expected << QStringLiteral("2026-12-%1").arg(day, 2, 10, QLatin1Char('0'));
    QCOMPARE(BackupFolders(), expected);
    // The oldest kept backup still holds what the files held that day: 36 starts in 2025, then one.
    const auto listed = ListAutomaticBackups(BaseDirectory());
    // The list runs from newest to oldest, the reverse of BackupFolders, so the oldest backup is
    // at the back.
    QCOMPARE(listed.back().name, QStringLiteral("2026-01-03"));
    QCOMPARE(listed.back().manifest.contents[0]->records, 37);
}

void DailyBackupTest::failedBackupLeavesTheOlderOnes()
{
    AddIncome(1, QDate(2026, 12, 18));
    QCOMPARE(KindOf(RunDailyBackup(BaseDirectory(), At(2026, 12, 18))), std::optional(DailyKind::Made));
    // Without this new record the next run would have nothing to copy and would end as Unchanged,
    // never meeting the full disk.
    AddIncome(2, QDate(2026, 12, 19));
    const auto before = FolderBytes(BackupFolderOf(BaseDirectory()));
    // The lambda limits the full disk to this one run; it ends before the checks and before the
    // later run that must succeed.
    const Outcome<DailyDone> failed = [] {
        FullDisk full(4096);
        return RunDailyBackup(BaseDirectory(), At(2026, 12, 19));
    }();
    QVERIFY(!failed);
    QVERIFY(!failed.Reason().isEmpty());
    QCOMPARE(BackupFolders(), QStringList{QStringLiteral("2026-12-18")});
    // Comparing names is not enough: the bytes of the older backup must also be the same as before
    // the failed run.
    QVERIFY(FolderBytes(BackupFolderOf(BaseDirectory())) == before);
    // With room again the day's backup is made.
    QCOMPARE(KindOf(RunDailyBackup(BaseDirectory(), At(2026, 12, 19, 10))), std::optional(DailyKind::Made));
}

void DailyBackupTest::unfinishedFolderIsNeverListedAndIsCleared()
{
    QCOMPARE(KindOf(RunDailyBackup(BaseDirectory(), At(2026, 12, 18))), std::optional(DailyKind::Made));
    const QString root = BackupFolderOf(BaseDirectory());
    // What an interrupted backup leaves: a hidden folder, and a named one from outside without a manifest.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/.2026-12-19.unfinished")));
    // The hidden folder gets a real ledger copy, so it has to be passed over even though it holds
    // valid data.
    QVERIFY(QFile::copy(root + QStringLiteral("/2026-12-18/收入数据库.edb"),
                        root + QStringLiteral("/.2026-12-19.unfinished/收入数据库.edb")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/2026-12-17")));
    const auto listed = ListAutomaticBackups(BaseDirectory());
    QCOMPARE(listed.size(), size_t(1));
    QCOMPARE(listed[0].name, QStringLiteral("2026-12-18"));
    // The next run is for the same date as the unfinished folder, and the new record makes sure it
    // really writes a backup. Afterwards the leftover must be gone.
    AddIncome(3, QDate(2026, 12, 19));
    QCOMPARE(KindOf(RunDailyBackup(BaseDirectory(), At(2026, 12, 19))), std::optional(DailyKind::Made));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/.2026-12-19.unfinished")));
}

void DailyBackupTest::aStoppedBackupLeavesNoDayFolder()
{
    // The flag is already set when the run starts, so the outcome does not depend on timing
    // between threads.
    const std::atomic_bool stop = true;
    const Outcome<DailyDone> stopped = RunDailyBackup(BaseDirectory(), At(2026, 12, 18), &stop);
    QVERIFY(!stopped);
    QCOMPARE(stopped.Reason(), QStringLiteral("备份被中止"));
    QVERIFY(BackupFolders().isEmpty());
}

void DailyBackupTest::withoutDataFilesNothingIsMade_data()
{
    QTest::addColumn<bool>("dataFolder");
    QTest::newRow("an empty data folder") << true;
    QTest::newRow("no data folder") << false;
}

void DailyBackupTest::withoutDataFilesNothingIsMade()
{
    QFETCH(bool, dataFolder);
    // A fresh base directory comes with data files, so they are removed first; the row then
    // decides whether an empty folder takes their place.
    QVERIFY(QDir(DataFolderOf(BaseDirectory())).removeRecursively());
    if (dataFolder)
        QVERIFY(QDir().mkdir(DataFolderOf(BaseDirectory())));
    QCOMPARE(KindOf(RunDailyBackup(BaseDirectory(), At(2026, 12, 18))), std::optional(DailyKind::Nothing));
    // Not even the enclosing backup folder may be created when there is nothing to copy.
    QVERIFY(!QFileInfo::exists(BackupFolderOf(BaseDirectory())));
}

void DailyBackupTest::retentionLeavesFoldersItDidNotMake()
{
    QCOMPARE(KindOf(RunDailyBackup(BaseDirectory(), At(2025, 3, 1))), std::optional(DailyKind::Made));
    const QString root = BackupFolderOf(BaseDirectory());
    // Dated folders of other origins, all older than anything the rule keeps: photos, an empty
    // folder, and a backup of ours that someone put a file of their own into.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/2024-05-01")));
    QVERIFY(WriteFileBytes(root + QStringLiteral("/2024-05-01/IMG_0001.jpg"), "\xff\xd8 a photo"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/2024-06-02")));
    // This makes a real backup, manifest included, look older than the rule's twelve months. Only
    // the extra file added next sets it apart from one that retention may remove.
    QVERIFY(QDir().rename(root + QStringLiteral("/2025-03-01"), root + QStringLiteral("/2024-07-03")));
    QVERIFY(WriteFileBytes(root + QStringLiteral("/2024-07-03/说明.txt"), "mine"));
    const auto foreign = FolderBytes(root);
    for (int day = 1; day <= 20; ++day) {
        AddIncome(day, QDate(2026, 12, day));
        QCOMPARE(KindOf(RunDailyBackup(BaseDirectory(), At(2026, 12, day))), std::optional(DailyKind::Made));
    }
    // The three older folders stay beside what the rule keeps of the 20 December backups: the 1st
    // and the newest 14, so the 2nd to the 6th are gone. Listing the names also covers the empty
    // folder.
    QStringList expected{QStringLiteral("2024-05-01"), QStringLiteral("2024-06-02"), QStringLiteral("2024-07-03"),
                         QStringLiteral("2026-12-01")};
    for (int day = 7; day <= 20; ++day)
        expected << QStringLiteral("2026-12-%1").arg(day, 2, 10, QLatin1Char('0'));
    QCOMPARE(BackupFolders(), expected);
    const auto after = FolderBytes(root);
    // Only the earlier files are looked up, since the snapshot taken afterwards also contains the
    // new December backups.
    for (const auto& [path, bytes] : foreign)
        QVERIFY2(after.count(path) && after.at(path) == bytes, qPrintable(path));
    // A folder of another origin under the day's own name is left as it is, and said so.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/2026-12-21")));
    QVERIFY(WriteFileBytes(root + QStringLiteral("/2026-12-21/IMG_0002.jpg"), "another photo"));
    // No record was added since the run of the 20th, so this also shows that a taken name is
    // reported as a failure and not hidden behind Unchanged.
    const Outcome<DailyDone> taken = RunDailyBackup(BaseDirectory(), At(2026, 12, 21));
    QVERIFY(!taken);
    QCOMPARE(taken.Reason(), root + QStringLiteral("/2026-12-21 不是青禾账本的备份，没有改动它"));
    QCOMPARE(FileBytes(root + QStringLiteral("/2026-12-21/IMG_0002.jpg")), QByteArray("another photo"));
}

// The tests need no window system, so this main creates only a core application. The moc include
// after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(DailyBackupTest)
#include "test_daily_backup.moc"
