/*
 * Checks a restore in its two steps: PreparedRestore::Prepare examines a backup folder or zip, and
 * Commit puts its files in place and keeps the replaced ones in a folder of their own. Every case
 * starts from the same two ledgers, whose bytes initTestCase makes once and init writes into a
 * fresh base directory. The data-driven cases spoil a backup, hold a lock or fill the disk, then
 * compare the reason given and the bytes of the data files with a snapshot taken before. The
 * helpers at the top build the zips, some with false headers, and run the second process that
 * holds a lock.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <functional>

#include "backup/backup_folder.h"
#include "backup/backup_test_helpers.h"
#include "backup/backup_zip.h"
#include "backup/checked_restore.h"
#include "backup/daily_backup.h"
#include "backup/restore_question.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

namespace {

// Fixed, because the folder of replaced files is named after the moment given to Commit and the
// expected name is written out in a test.
const QDateTime kNow(QDate(2026, 12, 20), QTime(10, 30, 15));

// Record i has the amount 100 + i and a date 3 * i days after 2020-01-01, so no two are alike and
// a lost or reordered record shows. `from` moves the whole run: Incomes(5, 1000) has amounts 1100
// to 1104, none of which are in Incomes(300).
std::vector<LedgerRecord> Incomes(int count, int from = 0)
{
    std::vector<LedgerRecord> records;
    for (int i = from; i < from + count; ++i)
        records.push_back(Record(100 + i, QDate(2020, 1, 1).addDays(i * 3), QStringLiteral("爸爸"),
                                 QStringLiteral("工资"), QStringLiteral("第%1笔，备注文字").arg(i)));
    return records;
}

// A snapshot by file name; comparing two of them shows a change in any data file.
std::map<QString, QByteArray> DataFileBytes()
{
    std::map<QString, QByteArray> files;
    for (const DataFile& file : DataFiles())
        files[file.name] = FileBytes(DataFolderOf(BaseDirectory()) + u'/' + file.name);
    return files;
}

// Data-folder entries that are neither a data file nor its journal: leftovers of a restore.
QStringList Leftovers()
{
    QStringList leftovers;
    for (const QString& name : QDir(DataFolderOf(BaseDirectory())).entryList(QDir::Files | QDir::Hidden)) {
        bool known = false;
        // A journal passes whatever its size, but -wal and -shm files do not, which the WAL case
        // relies on.
        for (const DataFile& file : DataFiles())
            known = known || name == file.name || name == file.name + QStringLiteral("-journal");
        if (!known)
            leftovers << name;
    }
    return leftovers;
}

// Lists the folders Commit makes for the replaced files; a refused or failed restore must leave
// this empty.
QStringList BeforeRestoreFolders()
{
    return QDir(BackupFolderOf(BaseDirectory())).entryList({QStringLiteral("恢复前-*")}, QDir::Dirs);
}

bool WriteZip(const QString& path, const QList<std::pair<QString, QByteArray>>& entries)
{
    // Creates the file anew, so a zip already at this path is replaced.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const auto& [name, bytes] : entries) {
        const zip_fileinfo info{};
        // Once a step fails, `ok` stops the later entries from being written.
        ok = ok &&
             zipOpenNewFileInZip4_64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                     0, 0, 1 << 11, 1) == ZIP_OK &&
             zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands first so that it runs, and frees the handle, even when an entry failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// A zip of the entries, then one whose header declares `declared` bytes, holding `bytes` deflated.
bool WriteZipDeclaring(const QString& path, const QList<std::pair<QString, QByteArray>>& entries, const QString& name,
                       const QByteArray& bytes, qint64 declared)
{
    if (!WriteZip(path, entries))
        return false;
    z_stream stream{};
    // The negative window size gives raw deflate data without a zlib header, the form in which a
    // zip stores its entries.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound gives the largest size the result can have, so a single deflate call with
    // Z_FINISH can complete.
    QByteArray deflated(int(deflateBound(&stream, uLong(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
    stream.avail_out = uInt(deflated.size());
    const bool deflatedAll = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    // Cuts the buffer down from the bound to the bytes really produced; total_out has to be read
    // before the stream is ended.
    deflated.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // Reopens the zip just written and adds to it, so the false entry comes after the honest ones.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_ADDINZIP);
    if (!zip || !deflatedAll)
        return false;
    const zip_fileinfo info{};
    // The checksum is that of the real content, so only the declared size is untrue.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    // The 1 after the compression level asks for raw mode: minizip stores the deflated bytes as
    // they are and takes size and checksum from the closing call. That is what lets the header
    // declare a size other than the true one.
    const bool ok = zipOpenNewFileInZip4_64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                            Z_DEFLATED, Z_BEST_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL,
                                            Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1 << 11, 1) == ZIP_OK &&
                    zipWriteInFileInZip(zip, deflated.constData(), unsigned(deflated.size())) == ZIP_OK &&
                    zipCloseFileInZipRaw64(zip, ZPOS64_T(declared), crc) == ZIP_OK;
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Keeps the order of DataFiles(), which callers use: the first entry is the income ledger and the
// last the expense categories. Files that do not exist are left out, and the prefix goes in front
// of each name unchanged, even when it is "../".
QList<std::pair<QString, QByteArray>> EntriesOf(const QString& folder, const QString& prefix = QString())
{
    QList<std::pair<QString, QByteArray>> entries;
    for (const DataFile& file : DataFiles())
        if (QFileInfo::exists(folder + u'/' + file.name))
            entries.append({prefix + file.name, FileBytes(folder + u'/' + file.name)});
    return entries;
}

using Spoil = std::function<void(const QString& backupFolder)>;
// Makes what the user names as the backup, from a sound backup folder; gives its path.
using MakeSource = std::function<QString(const QString& backupFolder)>;

// Another program that runs the SQL on the file and holds what it took until it is killed.
pid_t HoldInAnotherProcess(const QString& path, const QString& sql)
{
    // The pipe carries a single byte, "y" once the lock is held or "n" if it could not be taken,
    // so the caller goes on only when the lock is really there.
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    // Both texts are converted before the fork, so the child only has to open the file and run the
    // SQL.
    const QByteArray file = QFile::encodeName(path);
    const QByteArray statements = sql.toUtf8();
    const pid_t child = fork();
    if (child == 0) {
        // The child opens its own connection, since SQLite connections must not be carried across
        // a fork.
        sqlite3* db = nullptr;
        const bool held = sqlite3_open(file.constData(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, statements.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        if (write(ready[1], held ? "y" : "n", 1) != 1 || !held)
            _exit(1);
        // Keeps the transaction open without using the processor. The child never returns from
        // here, so the caller has to kill it and wait for it.
        for (;;)
            pause();
    }
    // With the parent's write end closed, a child that dies before answering ends the read instead
    // of blocking it.
    close(ready[1]);
    char answer = 0;
    const bool held = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
    return held ? child : -1;
}

} // namespace

// Both function types travel through test data columns as QVariant values and must be registered
// for that, outside the namespace.
Q_DECLARE_METATYPE(Spoil)
Q_DECLARE_METATYPE(MakeSource)

class CheckedRestoreTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup()
    {
        base_.reset();
        elsewhere_.reset();
    }

    void countsAreGroupedInTheQuestion();
    void restoresAndKeepsTheReplacedFiles_data();
    void restoresAndKeepsTheReplacedFiles();
    void refusesABackupThatIsNotSound_data();
    void refusesABackupThatIsNotSound();
    void failsWhileAnotherProgramHoldsALock_data();
    void failsWhileAnotherProgramHoldsALock();
    void failsOnAFullDiskAndChangesNothing_data();
    void failsOnAFullDiskAndChangesNothing();
    void replacesADamagedCurrentFileAndKeepsItsBytes();
    void saysWhatIsWrongWithTheBackup_data();
    void saysWhatIsWrongWithTheBackup();
    void restoresAZipOfTheBackupFolder();
    void restoresAWalFileAndLeavesNothingBeside();
    void aReadOnlyBackupFolderIsNamedSo();

private:
    QString BackUpToFolder(const QString& name);
    // base_ is the program's own directory and elsewhere_ the place for the user's backups. Both
    // are new for each case, so nothing spoiled in one case reaches the next.
    std::unique_ptr<TempBaseDirectory> base_;
    std::unique_ptr<QTemporaryDir> elsewhere_;
    std::map<QString, QByteArray> ledgers_; // the two ledgers every case starts from
};

// Building 300 records once and copying the bytes later spares each case from writing them through
// the database again.
void CheckedRestoreTest::initTestCase()
{
    TempBaseDirectory base;
    WriteLedger(LedgerKind::Income, Incomes(300));
    WriteLedger(LedgerKind::Expense, {Record(9.5, QDate(2021, 5, 6), QStringLiteral("乖乖"), QStringLiteral("零食"))});
    // Keeps the last two parts of the path, as "/a/b/c.edb" gives "b/c.edb". The temporary base
    // used here is gone after this method, and init joins the rest to the new one.
    for (const LedgerKind kind : kLedgerKinds)
        ledgers_[LedgerPath(kind).section(u'/', -2)] = FileBytes(LedgerPath(kind));
}

void CheckedRestoreTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    elsewhere_ = std::make_unique<QTemporaryDir>();
    QVERIFY(base_->valid());
    for (const auto& [path, bytes] : ledgers_)
        QVERIFY(WriteFileBytes(base_->File(path), bytes));
}

// Backs up the current data files into elsewhere_ and gives the folder's path. A failure is only
// logged and the path returned all the same, so the reason is in the output when a later step of
// the test fails.
QString CheckedRestoreTest::BackUpToFolder(const QString& name)
{
    const QString folder = elsewhere_->filePath(name);
    if (const Outcome<BackupManifest> written = WriteBackupFolder(BaseDirectory(), folder, kNow); !written)
        qWarning("backup failed: %s", qPrintable(written.Reason()));
    return folder;
}

void CheckedRestoreTest::countsAreGroupedInTheQuestion()
{
    // One slot for each data file, empty until filled; an empty slot stands for a file that could
    // not be read.
    HeldContents now(DataFiles().size());
    HeldContents backup(DataFiles().size());
    now[DataFileIndex(DataFileUse::Ledger, LedgerKind::Income)] =
        FileSummary{3000033, QDate(2020, 1, 1), QDate(2026, 12, 1)};
    now[DataFileIndex(DataFileUse::Ledger, LedgerKind::Expense)] =
        FileSummary{12, QDate(2020, 1, 1), QDate(2026, 12, 2)};
    // 1000 and 999 lie on the two sides of the first separator: the question must show "1,000" but
    // "999".
    backup[DataFileIndex(DataFileUse::Ledger, LedgerKind::Income)] =
        FileSummary{1000, QDate(2020, 1, 1), QDate(2026, 11, 1)};
    backup[DataFileIndex(DataFileUse::Ledger, LedgerKind::Expense)] =
        FileSummary{999, QDate(2020, 1, 1), QDate(2026, 11, 2)};
    // Only the backup's side is filled. The question then says 无法读取 for the current file, while
    // ContentsText shows the same empty slot as 0.
    backup[DataFileIndex(DataFileUse::Categories, LedgerKind::Income)] = FileSummary{1200, {}, {}};
    const QString question = RestoreQuestion(now, backup);
    QVERIFY2(question.contains(QStringLiteral("收入：现在 3,000,033 条（最后一笔 2026年12月1日），备份里 1,000 条")),
             qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("支出：现在 12 条（最后一笔 2026年12月2日），备份里 999 条")),
             qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("收入项：现在 无法读取，备份里 1,200 个")), qPrintable(question));
    QVERIFY2(ContentsText(now).startsWith(QStringLiteral("收入 3,000,033 条，支出 12 条，收入项 0 个")),
             qPrintable(ContentsText(now)));
}

void CheckedRestoreTest::restoresAndKeepsTheReplacedFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a chosen folder") << QStringLiteral("folder");
    QTest::newRow("a chosen zip") << QStringLiteral("zip");
    QTest::newRow("an automatic backup") << QStringLiteral("daily");
}

void CheckedRestoreTest::restoresAndKeepsTheReplacedFiles()
{
    QFETCH(QString, kind);
    QString source;
    if (kind == u"folder") {
        source = BackUpToFolder(QStringLiteral("青禾账本备份-20261220-1030"));
    } else if (kind == u"zip") {
        source = elsewhere_->filePath(QStringLiteral("备份.zip"));
        const Outcome<BackupManifest> written = WriteBackupZip(BaseDirectory(), source, kNow);
        QVERIFY2(written, qPrintable(written.Reason()));
    } else {
        // Made for the day before kNow, so the automatic backup is older than the restore that
        // uses it.
        const Outcome<DailyDone> daily = RunDailyBackup(BaseDirectory(), kNow.addDays(-1));
        QVERIFY2(daily, qPrintable(daily.Reason()));
        QCOMPARE(daily->kind, DailyKind::Made);
        source = daily->folder;
    }
    // For a zip the whole folder around it is recorded, which also shows that nothing was unpacked
    // beside it.
    const auto backupBytes = QFileInfo(source).isDir() ? FolderBytes(source) : FolderBytes(elsewhere_->path());
    // The program's store holds the files and their images, then records change.
    RecordStore store;
    // The store is open before the restore on purpose: it has read the old file, and its next Open
    // must notice that another file took its place.
    QVERIFY(store.Open(LedgerPath(LedgerKind::Income)));
    QCOMPARE(store.RecordCount(), 300);
    // After these two changes the current files hold 301 incomes and one category against 300 and
    // 9 in the backup, so either set can be told by its counts.
    QVERIFY(store.Append(Record(1, QDate(2026, 12, 20)).Values()));
    WriteCategories(LedgerKind::Income, {QStringLiteral("只有一项")});
    const auto changed = DataFileBytes();

    const Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(BaseDirectory(), source);
    QVERIFY2(restore, qPrintable(restore.Reason()));
    // The last date is that of record 299: 897 days after 2020-01-01 is 2022-06-16. The one
    // expense, of 2021, lies between the two dates.
    QCOMPARE(ContentsText((*restore)->Contents()),
             QStringLiteral("收入 300 条，支出 1 条，收入项 9 个，支出项 13 个，日期 2020年1月1日 至 2022年6月16日"));
    QCOMPARE(DataFileBytes(), changed); // checking changed nothing yet
    const Outcome<QString> kept = (*restore)->Commit(kNow);
    QVERIFY2(kept, qPrintable(kept.Reason()));
    // The folder's name is kNow written out: 2026-12-20 10:30:15 becomes 20261220-103015.
    QCOMPARE(*kept, BackupFolderOf(BaseDirectory()) + QStringLiteral("/恢复前-20261220-103015"));

    // The store's next open reads the restored file, never its image of the replaced one.
    QVERIFY(store.Open(LedgerPath(LedgerKind::Income)));
    QCOMPARE(store.RecordCount(), 300);
    QCOMPARE(ReadLedger(LedgerKind::Income), Incomes(300));
    QCOMPARE(ReadCategories(LedgerKind::Income).size(), 9);
    QVERIFY(Leftovers().isEmpty());
    // The replaced files are kept whole.
    for (const DataFile& file : DataFiles())
        if (file.required)
            QCOMPARE(IntegrityCheck(*kept + u'/' + file.name), QStringLiteral("ok"));
    RecordStore keptStore;
    QVERIFY(keptStore.Open(*kept + u'/' + FilesOf(LedgerKind::Income).ledgerFile));
    // 301 includes the record appended just before the restore, so the latest change is kept as
    // well.
    QCOMPARE(keptStore.RecordCount(), 301);
    QVERIFY(keptStore.Open(*kept + u'/' + FilesOf(LedgerKind::Income).categoryFile));
    QCOMPARE(keptStore.RecordCount(), 1);
    // The backup itself is as it was.
    QVERIFY((QFileInfo(source).isDir() ? FolderBytes(source) : FolderBytes(elsewhere_->path())) == backupBytes);
}

void CheckedRestoreTest::refusesABackupThatIsNotSound_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<QString>("reason");
    // The helper and the names are captured by value below, because the lambdas run in the test
    // after this method has returned.
    const auto at = [](const QString& folder, const QString& name) { return folder + u'/' + name; };
    const QString income = FilesOf(LedgerKind::Income).ledgerFile;
    const QString expense = FilesOf(LedgerKind::Expense).ledgerFile;
    const QString categories = FilesOf(LedgerKind::Income).categoryFile;
    QTest::newRow("a damaged page") << Spoil([=](const QString& f) {
        QByteArray bytes = FileBytes(at(f, income));
        // Overwrites 8 bytes at offset 8192, the start of the third 4096-byte block, and leaves
        // the length and the file's beginning as they were.
        bytes.replace(4096 * 2, 8, QByteArray(8, '\x5a'));
        QVERIFY(WriteFileBytes(at(f, income), bytes));
    }) << QStringLiteral("收入数据库.edb 已损坏");
    QTest::newRow("a cut file") << Spoil([=](const QString& f) {
        // Keeps the first 12288 bytes, so the header still looks right and only the rest is
        // missing.
        QVERIFY(WriteFileBytes(at(f, income), FileBytes(at(f, income)).left(4096 * 3)));
    }) << QStringLiteral("收入数据库.edb 已损坏");
    QTest::newRow("a text file") << Spoil([=](const QString& f) {
        QVERIFY(WriteFileBytes(at(f, expense), "日期,金额\n2026-01-01,5\n"));
    }) << QStringLiteral("支出数据库.edb 不是青禾账本的数据文件");
    QTest::newRow("another program's database") << Spoil([=](const QString& f) {
        // Removed first, so that RunSql makes a new database with a table of the same name but
        // without the identity of a data file.
        QVERIFY(QFile::remove(at(f, expense)));
        QVERIFY(RunSql(at(f, expense), "CREATE TABLE \"记录\"(\"本次支出\" REAL)"));
    }) << QStringLiteral("支出数据库.edb 不是青禾账本的数据文件（标识或版本不符）");
    QTest::newRow("a later format") << Spoil([=](const QString& f) {
        // Nothing but the version number changes, so the refusal must come from that alone.
        QVERIFY(RunSql(at(f, expense), "PRAGMA user_version=2"));
    }) << QStringLiteral("支出数据库.edb 不是青禾账本的数据文件（标识或版本不符）");
    QTest::newRow("a ledger where the categories belong") << Spoil([=](const QString& f) {
        // QFile::copy does not overwrite, so the old file has to go first. The copy is a sound
        // ledger, and only its fields give it away.
        QVERIFY(QFile::remove(at(f, categories)));
        QVERIFY(QFile::copy(at(f, income), at(f, categories)));
    }) << QStringLiteral("收入项.edb 的字段与青禾账本不符");
    QTest::newRow("a trigger") << Spoil([=](const QString& f) {
        // Such a trigger would be restored along with the data and would empty the ledger at the
        // next insert.
        QVERIFY(RunSql(at(f, income), "CREATE TRIGGER t AFTER INSERT ON \"记录\" BEGIN DELETE FROM \"记录\"; END"));
    }) << QStringLiteral("收入数据库.edb 不是青禾账本的数据文件（含有其他内容）");
    QTest::newRow("a view") << Spoil([=](const QString& f) {
        QVERIFY(RunSql(at(f, categories), "CREATE VIEW v AS SELECT 1"));
    }) << QStringLiteral("收入项.edb 不是青禾账本的数据文件（含有其他内容）");
    QTest::newRow("a missing file") << Spoil([=](const QString& f) {
        QVERIFY(QFile::remove(at(f, FilesOf(LedgerKind::Expense).categoryFile)));
    }) << QStringLiteral("里没有 支出项.edb，不是青禾账本的备份");
    QTest::newRow("a zip without an entry") << Spoil([=](const QString& f) {
        auto entries = EntriesOf(f);
        // Drops the expense categories, which come last in the order of EntriesOf.
        entries.removeLast();
        QVERIFY(WriteZip(f + QStringLiteral(".zip"), entries));
    }) << QStringLiteral("压缩包里没有 支出项.edb，不是青禾账本的备份");
    QTest::newRow("a zip whose entries point outside") << Spoil([=](const QString& f) {
        // Joined to a folder, these names would lead out of it. They do not count as the wanted
        // files, so the zip is refused as having no income ledger.
        auto entries = EntriesOf(f, QStringLiteral("../"));
        entries += EntriesOf(f, QStringLiteral("/tmp/"));
        entries += EntriesOf(f, QStringLiteral("data/../../"));
        QVERIFY(WriteZip(f + QStringLiteral(".zip"), entries));
    }) << QStringLiteral("压缩包里没有 收入数据库.edb，不是青禾账本的备份");
    QTest::newRow("a zip with an entry twice")
        << Spoil([=](const QString& f) { QVERIFY(WriteZip(f + QStringLiteral(".zip"), EntriesOf(f) + EntriesOf(f))); })
        << QStringLiteral("压缩包里有两个 收入数据库.edb，不是青禾账本的备份");
    QTest::newRow("a cut zip") << Spoil([=](const QString& f) {
        // The whole zip gets another ending, so that the test picks up only the cut one. A zip has
        // its directory at the end, which half of the file no longer includes.
        QVERIFY(WriteZip(f + QStringLiteral(".whole"), EntriesOf(f)));
        const QByteArray whole = FileBytes(f + QStringLiteral(".whole"));
        QVERIFY(WriteFileBytes(f + QStringLiteral(".zip"), whole.left(whole.size() / 2)));
    }) << QStringLiteral("不是可读的压缩包");
    QTest::newRow("a zip with a damaged entry") << Spoil([=](const QString& f) {
        auto entries = EntriesOf(f);
        // The damage is done before zipping, so the zip's own checksums are right and only the
        // check of the database can find it.
        entries[0].second.replace(4096 * 2, 8, QByteArray(8, '\x5a'));
        QVERIFY(WriteZip(f + QStringLiteral(".zip"), entries));
    }) << QStringLiteral("收入数据库.edb 已损坏");
}

void CheckedRestoreTest::refusesABackupThatIsNotSound()
{
    QFETCH(Spoil, spoil);
    QFETCH(QString, reason);
    // The folder is sound until `spoil` changes it, so the reason given can only come from that
    // one change.
    const QString folder = BackUpToFolder(QStringLiteral("备份"));
    spoil(folder);
    const QString zip = folder + QStringLiteral(".zip");
    // A spoiler that wrote a zip beside the folder wants the zip tested; the others changed the
    // folder itself.
    const QString source = QFileInfo::exists(zip) ? zip : folder;
    const auto data = DataFileBytes();
    // Taken after the spoiling, so the comparison below shows what Prepare did to the backup's
    // surroundings.
    const auto outside = FolderBytes(elsewhere_->path());
    const Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(BaseDirectory(), source);
    QVERIFY(!restore);
    QVERIFY2(restore.Reason().contains(reason), qPrintable(restore.Reason()));
    QCOMPARE(DataFileBytes(), data);
    QVERIFY(FolderBytes(elsewhere_->path()) == outside);
    // No entry name became a path outside.
    for (const DataFile& file : DataFiles())
        for (const QString& outsider :
             {BaseDirectory() + QStringLiteral("/../") + file.name,
              DataFolderOf(BaseDirectory()) + QStringLiteral("/../") + file.name, QStringLiteral("/tmp/") + file.name})
            QVERIFY2(!QFileInfo::exists(outsider), qPrintable(outsider));
    QVERIFY(Leftovers().isEmpty());
    // Prepare alone must not start a folder for replaced files; that belongs to Commit.
    QVERIFY(BeforeRestoreFolders().isEmpty());
}

void CheckedRestoreTest::failsWhileAnotherProgramHoldsALock_data()
{
    QTest::addColumn<QString>("lockingSql");
    QTest::addColumn<bool>("otherProcess");
    // The uncommitted insert still lets others read the file, unlike BEGIN EXCLUSIVE in the second
    // row, so the two rows try a lighter and a heavier lock.
    const QString write = QStringLiteral("BEGIN IMMEDIATE; INSERT INTO \"记录\" VALUES(1,'2026-12-20','爸爸','','')");
    QTest::newRow("a write under way") << write << false;
    QTest::newRow("an exclusive lock") << QStringLiteral("BEGIN EXCLUSIVE") << false;
    // Within one process SQLite settles its locks in memory, because POSIX file locks do not
    // conflict there. The other process brings a real conflict between file locks.
    QTest::newRow("a write under way in another process") << write << true;
}

void CheckedRestoreTest::failsWhileAnotherProgramHoldsALock()
{
    QFETCH(QString, lockingSql);
    QFETCH(bool, otherProcess);
    const QString source = BackUpToFolder(QStringLiteral("备份"));
    // Empties the current expense ledger, so the one record found at the end can only have come
    // from the backup.
    WriteLedger(LedgerKind::Expense, {});
    const auto data = DataFileBytes();
    // Prepared before the lock is taken, so the failure that follows belongs to Commit.
    Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(BaseDirectory(), source);
    QVERIFY2(restore, qPrintable(restore.Reason()));
    // Starts out as a failure, since the two branches below each assign the real result.
    Outcome<QString> committed = FailureReason{};
    if (otherProcess) {
        const pid_t other = HoldInAnotherProcess(LedgerPath(LedgerKind::Expense), lockingSql);
        QVERIFY(other > 0);
        committed = (*restore)->Commit(kNow);
        ::kill(other, SIGKILL);
        // Waits until the child is gone, and with it the lock, because the second Commit below
        // needs the file free.
        waitpid(other, nullptr, 0);
    } else {
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(LedgerPath(LedgerKind::Expense)).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, lockingSql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        committed = (*restore)->Commit(kNow);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    QVERIFY(!committed);
    QCOMPARE(committed.Reason(),
             QStringLiteral("支出数据库.edb 正被另一个程序使用，没有恢复任何文件。请关闭其他青禾账本后再试。"));
    // The locked file is only one of four; the comparison covers them all, so the restore may not
    // have replaced the others first.
    QCOMPARE(DataFileBytes(), data);
    QVERIFY(BeforeRestoreFolders().isEmpty());
    // Once the other program lets go, the same restore goes through.
    committed = (*restore)->Commit(kNow);
    QVERIFY2(committed, qPrintable(committed.Reason()));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(1));
}

void CheckedRestoreTest::failsOnAFullDiskAndChangesNothing_data()
{
    QTest::addColumn<bool>("whileChecking");
    QTest::newRow("while the backup is copied in") << true;
    QTest::newRow("while the current files are kept") << false;
}

void CheckedRestoreTest::failsOnAFullDiskAndChangesNothing()
{
    QFETCH(bool, whileChecking);
    const QString source = BackUpToFolder(QStringLiteral("备份"));
    // Makes the current ledger differ from the backup, so a restore that went through in part
    // would change the snapshot.
    WriteLedger(LedgerKind::Income, Incomes(5, 1000));
    const auto data = DataFileBytes();
    QString error;
    Outcome<std::unique_ptr<PreparedRestore>> restore = FailureReason{};
    // To reach Commit with the disk full, Prepare has to succeed while there is still room.
    if (!whileChecking) {
        restore = PreparedRestore::Prepare(BaseDirectory(), source);
        QVERIFY2(restore, qPrintable(restore.Reason()));
    }
    {
        // The limit holds for this block only; the checks below run after it has ended.
        FullDisk full(4096);
        if (whileChecking) {
            const Outcome<std::unique_ptr<PreparedRestore>> checked = PreparedRestore::Prepare(BaseDirectory(), source);
            QVERIFY(!checked);
            error = checked.Reason();
        } else {
            const Outcome<QString> kept = (*restore)->Commit(kNow);
            QVERIFY(!kept);
            error = kept.Reason();
            // Gives up the prepared restore, so that the search for leftovers takes place after it
            // is destroyed. In the other branch `checked` ends with its block.
            restore = FailureReason{};
        }
    }
    QVERIFY(!error.isEmpty());
    QCOMPARE(DataFileBytes(), data);
    QVERIFY(Leftovers().isEmpty());
    QVERIFY(BeforeRestoreFolders().isEmpty());
    // Looks for folders of any name, hidden ones included, so a half-made folder that never got
    // its final name is found too.
    QVERIFY(
        QDir(BackupFolderOf(BaseDirectory())).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void CheckedRestoreTest::replacesADamagedCurrentFileAndKeepsItsBytes()
{
    const QString source = BackUpToFolder(QStringLiteral("备份"));
    const QByteArray garbage("这不是数据库，是一块坏掉的磁盘留下的字节。");
    // The current file is no database at all, yet Prepare must still succeed: a damaged ledger is
    // when a restore is needed most.
    QVERIFY(WriteFileBytes(LedgerPath(LedgerKind::Income), garbage));
    const Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(BaseDirectory(), source);
    QVERIFY2(restore, qPrintable(restore.Reason()));
    const Outcome<QString> kept = (*restore)->Commit(kNow);
    QVERIFY2(kept, qPrintable(kept.Reason()));
    // Garbage cannot be copied through the database, so the kept file must be the same byte for
    // byte.
    QCOMPARE(FileBytes(*kept + u'/' + FilesOf(LedgerKind::Income).ledgerFile), garbage);
    QCOMPARE(ReadLedger(LedgerKind::Income), Incomes(300));
}

// Each maker gets the path of a sound backup folder and returns what the user would name. An empty
// string means the case could not be set up, which the test tells apart from a refusal.
void CheckedRestoreTest::saysWhatIsWrongWithTheBackup_data()
{
    QTest::addColumn<MakeSource>("make");
    QTest::addColumn<QString>("reason");
    const QString income = FilesOf(LedgerKind::Income).ledgerFile;
    QTest::newRow("a named pipe") << MakeSource([](const QString& f) {
        // Opening a pipe that nobody writes to would block, so the refusal has to come from the
        // kind of file, before any reading.
        const QString fifo = f + QStringLiteral(".fifo");
        return mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 ? fifo : QString();
    }) << QStringLiteral("备份.fifo 是一个命名管道，不是备份文件");
    QTest::newRow("a link to a device") << MakeSource([](const QString& f) {
        // The name ends like a zip, but reading the link's target would never come to an end; the
        // kind is judged by what the link leads to.
        const QString link = f + QStringLiteral(".zip");
        return QFile::link(QStringLiteral("/dev/zero"), link) ? link : QString();
    }) << QStringLiteral("备份.zip 是一个设备，不是备份文件");
    QTest::newRow("nothing there") << MakeSource([](const QString& f) { return f + QStringLiteral("-无"); })
                                   << QStringLiteral("找不到备份");
    QTest::newRow("a named pipe in the folder") << MakeSource([=](const QString& f) {
        QFile::remove(f + u'/' + income);
        return mkfifo(QFile::encodeName(f + u'/' + income).constData(), 0600) == 0 ? f : QString();
    }) << QStringLiteral("备份里的 收入数据库.edb 是一个命名管道，不是备份文件");
    QTest::newRow("a huge sparse file in the folder") << MakeSource([=](const QString& f) {
        QFile file(f + u'/' + income);
        // 6 << 30 bytes are 6144 MB. Only the length is set and no data written, so the case needs
        // hardly any room where sparse files are supported.
        return file.resize(qint64(6) << 30) ? f : QString();
    }) << QStringLiteral("备份里的 收入数据库.edb 有 6144 MB，大得不像青禾账本的数据文件");
    QTest::newRow("a zip entry declared too large") << MakeSource([=](const QString& f) {
        const QString zip = f + QStringLiteral(".zip");
        auto others = EntriesOf(f);
        // Takes out the honest income ledger, so the entry with the false header is the only one
        // of that name.
        others.removeFirst();
        // The content is the real ledger and only the header claims 1 << 30 bytes, 1024 MB, so the
        // refusal rests on the declared size.
        return WriteZipDeclaring(zip, others, income, FileBytes(f + u'/' + income), qint64(1) << 30) ? zip : QString();
    }) << QStringLiteral("压缩包里的 收入数据库.edb 解压后有 1024 MB，大得不像青禾账本的数据文件");
    QTest::newRow("a zip entry larger than declared") << MakeSource([=](const QString& f) {
        // 64 MB of zeros deflate to about 64 KB; the header claims 100 KB, and no more is read.
        const QString zip = f + QStringLiteral(".zip");
        auto others = EntriesOf(f);
        others.removeFirst();
        // The declared 102400 bytes pass the size limit, so the lie can only come out while the
        // entry is being unpacked.
        return WriteZipDeclaring(zip, others, income, QByteArray(64 << 20, '\0'), 100 << 10) ? zip : QString();
    }) << QStringLiteral("备份压缩包已损坏（校验不符）");
    QTest::newRow("a zip two folders deep")
        << MakeSource([](const QString& f) {
               // Files in the one top-level folder would be accepted; here they lie one folder
               // deeper, and the reason must name the entry that was found there.
               return WriteZip(f + QStringLiteral(".zip"), EntriesOf(f, QStringLiteral("外/备份/")))
                          ? f + QStringLiteral(".zip")
                          : QString();
           })
        << QStringLiteral("压缩包里没有 收入数据库.edb，不是青禾账本的备份（外/备份/收入数据库.edb 不在压缩包的顶层，"
                          "也不在唯一的顶层文件夹里）");
}

void CheckedRestoreTest::saysWhatIsWrongWithTheBackup()
{
    QFETCH(MakeSource, make);
    QFETCH(QString, reason);
    const QString source = make(BackUpToFolder(QStringLiteral("备份")));
    // Stops here when the maker could not build its pipe, link or zip, so that a missing source is
    // not taken for the expected refusal.
    QVERIFY(!source.isEmpty());
    const auto data = DataFileBytes();
    const Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(BaseDirectory(), source);
    QVERIFY(!restore);
    QVERIFY2(restore.Reason().contains(reason), qPrintable(restore.Reason()));
    QCOMPARE(DataFileBytes(), data);
    // Refusals that come in the middle of unpacking must clear away what was already written into
    // the data folder.
    QVERIFY(Leftovers().isEmpty());
}

void CheckedRestoreTest::restoresAZipOfTheBackupFolder()
{
    // A backup folder zipped with its folder, as a file manager zips it.
    const QString folder = BackUpToFolder(QStringLiteral("青禾账本备份-20261220-1030"));
    const QString zip = elsewhere_->filePath(QStringLiteral("打包.zip"));
    // The folder gets an empty entry of its own ahead of the files, with a name that ends in a
    // slash, as zip tools write it.
    QVERIFY(WriteZip(zip, QList<std::pair<QString, QByteArray>>{{QStringLiteral("青禾账本备份-20261220-1030/"), {}}} +
                              EntriesOf(folder, QStringLiteral("青禾账本备份-20261220-1030/"))));
    // Empties the current incomes, so the 300 records read at the end must come from the zip.
    WriteLedger(LedgerKind::Income, {});
    const Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(BaseDirectory(), zip);
    QVERIFY2(restore, qPrintable(restore.Reason()));
    const Outcome<QString> kept = (*restore)->Commit(kNow);
    QVERIFY2(kept, qPrintable(kept.Reason()));
    QCOMPARE(ReadLedger(LedgerKind::Income), Incomes(300));
}

void CheckedRestoreTest::restoresAWalFileAndLeavesNothingBeside()
{
    const QString folder = BackUpToFolder(QStringLiteral("备份"));
    const QString income = folder + u'/' + FilesOf(LedgerKind::Income).ledgerFile;
    // Adds a 301st record and switches the backup file to WAL mode. The mode is stored in the file
    // itself, so whoever opens a copy of it may create -wal and -shm files beside it.
    QVERIFY(RunSql(income, "PRAGMA journal_mode=WAL; INSERT INTO \"记录\" VALUES(7,'2026-12-01','妈妈','奖金','')"));
    const Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(BaseDirectory(), folder);
    QVERIFY2(restore, qPrintable(restore.Reason()));
    const Outcome<QString> kept = (*restore)->Commit(kNow);
    QVERIFY2(kept, qPrintable(kept.Reason()));
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(301));
    // Those extra files would count as leftovers here, so both checking and restoring must have
    // cleared them away.
    QVERIFY2(Leftovers().isEmpty(), qPrintable(Leftovers().join(u' ')));
}

void CheckedRestoreTest::aReadOnlyBackupFolderIsNamedSo()
{
    const QString source = BackUpToFolder(QStringLiteral("备份"));
    const QString root = BackupFolderOf(BaseDirectory());
    // The folder has to exist before it can be made immutable, and the restore may not have
    // created it yet.
    QVERIFY(QDir().mkpath(root));
    // Immutable, so that even the superuser cannot write into it.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), root}) != 0)
        QSKIP("the file system cannot make a folder read-only for everyone");
    const Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(BaseDirectory(), source);
    // Commit runs only if Prepare succeeded; otherwise an empty failure takes its place and the
    // checks below report it.
    const Outcome<QString> committed = restore ? (*restore)->Commit(kNow) : Outcome<QString>(FailureReason{});
    // Lifted before any check: a failing QVERIFY leaves the method at once, and the temporary
    // directory could not be removed with an immutable folder in it.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), root});
    // Preparing needs no room in the backup folder, so the trouble shows only at Commit, before
    // any data file is replaced.
    QVERIFY(restore);
    QVERIFY(!committed);
    QCOMPARE(committed.Reason(),
             QStringLiteral("无法在备份文件夹 %1 里写入（没有权限或是只读的），没有恢复任何文件").arg(root));
}

// The cases use no widgets, so a main with a QCoreApplication is enough.
QTEST_GUILESS_MAIN(CheckedRestoreTest)
#include "test_checked_restore.moc"
