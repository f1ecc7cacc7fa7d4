/*
 * Kills backups and restores part-way and checks what they leave in the data and backup folders.
 * RunAndKill forks the worker program and has it ended by SIGKILL, either after a random delay or,
 * through an environment variable, at a chosen rename. The tests keep the bytes of the files
 * before and after a restore in maps and sort the files found later into old and restored ones by
 * comparing with these. After a killed restore they first let FinishInterruptedRestore or a newly
 * started program finish the work, and then expect one uniform set. The last test needs no worker:
 * it plants an empty lock file itself.
 */
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backup/backup_folder.h"
#include "backup/daily_backup.h"
#include "backup/record_file_check.h"
#include "backup/restore_journal.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

namespace {

// Starts with a slash because it is appended to the test program's own folder; the worker has to
// be built into that same folder.
const QString kWorker = QStringLiteral("/backup_crash_worker");

// An unset, unreadable, zero or negative QINGHE_CRASH_KILLS falls back to 30 rounds, since Qt
// reads the first two as 0.
int Kills()
{
    return qEnvironmentVariableIntValue("QINGHE_CRASH_KILLS") > 0 ? qEnvironmentVariableIntValue("QINGHE_CRASH_KILLS")
                                                                  : 30;
}

// Starts the worker, waits for its "start", lets it run `delayUs` (or to its end when negative),
// then kills it. True when the kill came before the worker ended.
bool RunAndKill(const QStringList& arguments, qint64 delayUs, int killAtRename = -1)
{
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationDirPath() + kWorker);
    std::vector<QByteArray> args{program};
    for (const QString& a : arguments)
        args.push_back(QFile::encodeName(a));
    // The pointers are taken only once args is complete, and args must stay unchanged until execv,
    // because argv owns none of the text it points to.
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int output[2];
    if (pipe(output) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        // Set after the fork, so the variable reaches this one worker and does not stay in the
        // test's environment for later ones.
        if (killAtRename >= 0)
            setenv("QINGHE_KILL_AT_RENAME", QByteArray::number(killAtRename).constData(), 1);
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        execv(program.constData(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffers copied from the
        // test program, and the plain exit status makes RunAndKill return false.
        _exit(127);
    }
    // The parent's copy of the write end must go, or the read below would wait for ever on a
    // worker that ended without writing.
    close(output[1]);
    char first = 0;
    // One byte of "start" is enough. The delay is counted from here, so the time the process needs
    // to start is not part of it; end of file means the worker never got going.
    const bool started = read(output[0], &first, 1) == 1;
    close(output[0]);
    if (started && delayUs >= 0) {
        usleep(useconds_t(delayUs));
        ::kill(child, SIGKILL);
    }
    // Until waitpid collects it, an ended worker keeps its process id, so a late kill hits nothing
    // else and the status still shows a normal exit. A worker that killed itself at a rename
    // counts as signalled too.
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

// Data-folder entries that are neither data files nor their empty journals: what a restore may
// have left.
QStringList Leftovers()
{
    QStringList leftovers;
    const QDir data(DataFolderOf(BaseDirectory()));
    // Hidden entries are listed as well, because the restore's lock file has a name that starts
    // with a dot.
    for (const QString& name : data.entryList(QDir::Files | QDir::Hidden)) {
        bool known = false;
        for (const DataFile& file : DataFiles())
            known = known || name == file.name ||
                    (name == file.name + QStringLiteral("-journal") && QFileInfo(data.filePath(name)).size() == 0);
        if (!known)
            leftovers << name;
    }
    return leftovers;
}

// How many data files hold the restored bytes and how many the old ones (files the same in both
// are not counted); a mixed set has some of each.
std::pair<int, int> RestoredAndOld(const std::map<QString, QByteArray>& restored,
                                   const std::map<QString, QByteArray>& old)
{
    int restoredFiles = 0;
    int oldFiles = 0;
    for (const DataFile& file : DataFiles()) {
        const QByteArray bytes = FileBytes(DataFolderOf(BaseDirectory()) + u'/' + file.name);
        // A file with the same bytes in both sets would count on both sides and make a uniform set
        // look mixed.
        if (restored.at(file.name) == old.at(file.name))
            continue;
        // Each comparison adds 0 or 1. A file that matches neither set adds nothing, so a
        // half-written file shows up as a sum that is too small.
        restoredFiles += bytes == restored.at(file.name);
        oldFiles += bytes == old.at(file.name);
    }
    return {restoredFiles, oldFiles};
}

// Keyed by file name, so that RestoredAndOld can look files up and two snapshots can be compared
// as whole maps.
std::map<QString, QByteArray> DataBytes()
{
    std::map<QString, QByteArray> bytes;
    for (const DataFile& file : DataFiles())
        bytes[file.name] = FileBytes(DataFolderOf(BaseDirectory()) + u'/' + file.name);
    return bytes;
}

void AddRecords(const QString& path, int count)
{
    // The recursive query counts i from 1 to count; dates repeat after 7000 records, so i = 1 and
    // i = 7001 both give 2000-01-02. Only one arg() may be applied: it fills the lowest place
    // marker, %1, while the %70 inside i%7000 would be taken for a marker by a second one.
    const QByteArray sql =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                       "INSERT INTO \"记录\" SELECT i*1.25, date('2000-01-01', '+'||(i%7000)||' days'), "
                       "'妈妈', '工资', '一条用来把文件撑大的备注，第'||i||'条' FROM n")
            .arg(count)
            .toUtf8();
    QVERIFY(RunSql(path, sql.constData()));
}

} // namespace

class BackupCrashTest final : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        base_ = std::make_unique<TempBaseDirectory>();
        // The ledgers are made large so that a backup or restore lasts long enough for a random
        // kill to land inside it.
        AddRecords(LedgerPath(LedgerKind::Income), 20000);
        AddRecords(LedgerPath(LedgerKind::Expense), 20000);
    }
    void cleanup() { base_.reset(); }
    void aKilledBackupIsNeverTakenForAComplete();
    void aKilledRestoreLeavesTheOldOrTheRestoredFilesWhole();
    void aRestoreKilledAtEachRenameIsFinishedAtTheNextStart();
    void anEmptyLockLeftByAKilledRestoreIsTakenOver();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void BackupCrashTest::aKilledBackupIsNeverTakenForAComplete()
{
    QElapsedTimer timer;
    timer.start();
    // One undisturbed run for day 0 measures the full time, from which the random delays are
    // drawn; false here means that no signal ended it.
    QVERIFY(!RunAndKill({QStringLiteral("backup"), BaseDirectory(), QStringLiteral("0")}, -1));
    const qint64 fullUs = timer.nsecsElapsed() / 1000;
    // The fixed seed repeats the same sequence of random numbers, though the delays also depend on
    // the time just measured.
    QRandomGenerator random(20261220);
    int interrupted = 0;
    for (int kill = 0; kill < Kills(); ++kill) {
        RecordStore store;
        QVERIFY(store.Open(LedgerPath(LedgerKind::Income)));
        // Each round adds a record, so the backups of different days hold different data and a
        // count taken from the wrong day would show.
        QVERIFY(store.Append(Record(kill, QDate(2026, 1, 1)).Values()));
        // The test lets go of the ledger before the worker starts, so no open store of its own
        // stands in the backup's way.
        store.CloseAll();
        const auto data = DataBytes();
        // Day kill + 1 leaves day 0 to the undisturbed run; 30 rounds cover 2 to 31 January 2026.
        // Delays reach up to twice the full time, so some kills come too late on purpose and leave
        // a finished backup.
        const bool killed = RunAndKill({QStringLiteral("backup"), BaseDirectory(), QString::number(kill + 1)},
                                       qint64(random.bounded(int(fullUs * 2))));
        interrupted += killed;
        // The data files are untouched, and every folder that has a day's name is complete and sound.
        QVERIFY(DataBytes() == data);
        const QString root = BackupFolderOf(BaseDirectory());
        for (const QString& name : QDir(root).entryList({QStringLiteral("2026-*")}, QDir::Dirs)) {
            const auto manifest = ReadManifest(root + u'/' + name);
            QVERIFY2(manifest, qPrintable(name));
            // The manifest's contents are in the order of DataFiles(), so one index serves both.
            // An empty slot stands for a file the backup does not hold.
            for (size_t i = 0; i < DataFiles().size(); ++i) {
                if (!manifest->contents[i])
                    continue;
                const Outcome<FileSummary> contents =
                    CheckDataFileCopy(root + u'/' + name + u'/' + DataFiles()[i].name, DataFiles()[i]);
                QVERIFY2(contents, qPrintable(name + u' ' + contents.Reason()));
                QCOMPARE(contents->records, manifest->contents[i]->records);
            }
        }
    }
    const size_t complete = ListAutomaticBackups(BaseDirectory()).size();
    qInfo("%d kills during a backup of two 20000-record ledgers (%lld ms uninterrupted), %d interrupted it, "
          "%zu complete backups listed at the end",
          Kills(), fullUs / 1000, interrupted, complete);
    // Without at least one complete backup and one interrupted run the loop above would have
    // proved nothing.
    QVERIFY(complete > 0);
    QVERIFY(interrupted > 0);
}

void BackupCrashTest::aKilledRestoreLeavesTheOldOrTheRestoredFilesWhole()
{
    // The source lies outside the base directory, so neither the restore nor the rewriting of the
    // data files between rounds can touch it.
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath(QStringLiteral("备份"));
    const Outcome<BackupManifest> written = WriteBackupFolder(BaseDirectory(), source, QDateTime::currentDateTime());
    QVERIFY2(written, qPrintable(written.Reason()));
    std::map<QString, QByteArray> restored;
    for (const DataFile& file : DataFiles())
        restored[file.name] = FileBytes(source + u'/' + file.name);
    AddRecords(LedgerPath(LedgerKind::Income), 5000);
    WriteCategories(LedgerKind::Expense, {QStringLiteral("换过的支出项")});
    // Taken after the changes above, while `restored` comes from the backup made before them: the
    // two maps are the only two states a file may be in.
    const auto old = DataBytes();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!RunAndKill({QStringLiteral("restore"), BaseDirectory(), source}, -1));
    const qint64 fullUs = timer.nsecsElapsed() / 1000;
    // Shows that an undisturbed restore puts back the backup's exact bytes, which is what allows
    // the rounds below to judge files by comparing bytes.
    QVERIFY(DataBytes() == restored);
    QRandomGenerator random(1220);
    int interrupted = 0;
    int mixed = 0;
    for (int kill = 0; kill < Kills(); ++kill) {
        // Puts the old files back, since the round before may have ended with the restored ones.
        for (const auto& [name, bytes] : old)
            QVERIFY(WriteFileBytes(DataFolderOf(BaseDirectory()) + u'/' + name, bytes));
        // Delays run to just under 1.2 times the full time: for 100000 µs the largest is 119999.
        interrupted += RunAndKill({QStringLiteral("restore"), BaseDirectory(), source},
                                  qint64(random.bounded(int(fullUs * 6 / 5))));
        // The next start of any program finishes a restore that was cut short.
        const Outcome<> finished = FinishInterruptedRestore(BaseDirectory());
        QVERIFY2(finished, qPrintable(finished.Reason()));
        for (const DataFile& file : DataFiles()) {
            const QString path = DataFolderOf(BaseDirectory()) + u'/' + file.name;
            if (QFileInfo::exists(path))
                QCOMPARE(IntegrityCheck(path), QStringLiteral("ok"));
        }
        const auto [restoredFiles, oldFiles] = RestoredAndOld(restored, old);
        // All four files differ between the two sets, so a sum below 4 means that a file is
        // neither the old nor the restored one.
        QCOMPARE(restoredFiles + oldFiles, 4);
        // Adds 1 only when both kinds are present. The total is checked after the loop, so the
        // message can report how many rounds went wrong.
        mixed += restoredFiles != 0 && oldFiles != 0;
        QVERIFY2(Leftovers().isEmpty(), qPrintable(Leftovers().join(u' ')));
        // A folder of replaced files that has its name is complete.
        for (const ListedBackup& kept : ListAutomaticBackups(BaseDirectory()))
            for (const DataFile& file : DataFiles())
                if (file.required)
                    QCOMPARE(IntegrityCheck(kept.folder + u'/' + file.name), QStringLiteral("ok"));
    }
    qInfo("%d kills during a restore (%lld ms uninterrupted), %d interrupted it, %d left old and restored files side "
          "by side",
          Kills(), fullUs / 1000, interrupted, mixed);
    QVERIFY(interrupted > 0);
    QCOMPARE(mixed, 0);
}

void BackupCrashTest::aRestoreKilledAtEachRenameIsFinishedAtTheNextStart()
{
    // Commands that a user might run next after the cut. The last one names a backup that does not
    // exist, so it has nothing of its own to restore and any restored file comes from finishing
    // the earlier restore.
    const std::vector<QStringList> kNextStarts{
        {QStringLiteral("qinghe-backup"), QStringLiteral("--list")},
        {QStringLiteral("qinghe-export"), QStringLiteral("出.csv")},
        {QStringLiteral("qinghe-import"), QStringLiteral("--dry-run"),
         QStringLiteral(QINGHE_BILL_FIXTURES "/alipay_2019.csv")},
        {QStringLiteral("qinghe-setup")},
        {QStringLiteral("qinghe-restore"), QStringLiteral("--yes"), QStringLiteral("备份-不存在")},
    };
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath(QStringLiteral("备份"));
    const Outcome<BackupManifest> written = WriteBackupFolder(BaseDirectory(), source, QDateTime::currentDateTime());
    QVERIFY2(written, qPrintable(written.Reason()));
    std::map<QString, QByteArray> restored;
    for (const DataFile& file : DataFiles())
        restored[file.name] = FileBytes(source + u'/' + file.name);
    AddRecords(LedgerPath(LedgerKind::Income), 10);
    AddRecords(LedgerPath(LedgerKind::Expense), 10);
    WriteCategories(LedgerKind::Income, {QStringLiteral("换过的收入项")});
    WriteCategories(LedgerKind::Expense, {QStringLiteral("换过的支出项")});
    const auto old = DataBytes();
    // The four files of the backup go in by four renames; a kill at the fifth finds none left.
    constexpr int kRenames = 4;
    // With five commands and five kill points, five rounds pair each command with each kill point
    // once: command 0 follows killAt 0 in round 0, killAt 4 in round 1, and so on.
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        for (int killAt = 0; killAt <= kRenames; ++killAt) {
            for (const auto& [name, bytes] : old)
                if (!bytes.isEmpty())
                    QVERIFY(WriteFileBytes(DataFolderOf(BaseDirectory()) + u'/' + name, bytes));
            // The negative delay leaves the worker alone; it ends by itself or at the rename
            // numbered killAt.
            const bool killed = RunAndKill({QStringLiteral("restore"), BaseDirectory(), source}, -1, killAt);
            // Renames are counted from 0, so killAt 0 to 3 stop the worker and killAt 4 lets it
            // finish.
            QCOMPARE(killed, killAt < kRenames);
            if (killed) {
                // Cut short after `killAt` renames: old and restored files side by side until the next start.
                const auto [restoredFiles, oldFiles] = RestoredAndOld(restored, old);
                // The kill comes before the rename takes place: killAt 1 leaves one restored file
                // and three old ones.
                QCOMPARE(restoredFiles, killAt);
                QCOMPARE(oldFiles, kRenames - killAt);
            }
            // The next start of any program finishes it, before it reads the files.
            const QStringList& next = kNextStarts[size_t(round + killAt) % kNextStarts.size()];
            QProcess program;
            program.start(QStringLiteral(QINGHE_TOOLS_DIR "/") + next.front(), next.mid(1));
            // A program that waited for ever on the dead worker's lock would fail here after a
            // minute.
            QVERIFY(program.waitForFinished(60000));
            // (qinghe-restore then fails, with status 1, on a backup that is not there.)
            QVERIFY2(program.exitCode() == 0 || next.front() == u"qinghe-restore",
                     program.readAllStandardError().constData());
            const auto [restoredFiles, oldFiles] = RestoredAndOld(restored, old);
            QCOMPARE(restoredFiles, kRenames);
            QCOMPARE(oldFiles, 0);
            QVERIFY2(Leftovers().isEmpty(), qPrintable(Leftovers().join(u' ')));
        }
    }
}

// No widgets are used, so a QCoreApplication is enough; RunAndKill needs it for
// applicationDirPath().
QTEST_GUILESS_MAIN(BackupCrashTest)
// A restore killed between making its lock file and writing its owner into it leaves the file
// empty: the next start must take it over rather than wait for it for ever.
void BackupCrashTest::anEmptyLockLeftByAKilledRestoreIsTakenOver()
{
    const QString lockPath = DataFolderOf(BaseDirectory()) + QStringLiteral("/.正在恢复.lock");
    QFile lock(lockPath);
    // NewOnly makes the open fail if the file already exists, so the lock is surely the one made
    // here.
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    // Ten seconds in the past, so the lock looks left behind and not just made. The time has to be
    // set while the file is open.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
    lock.close();
    const auto data = DataBytes();
    QElapsedTimer timer;
    timer.start();
    const Outcome<> finished = FinishInterruptedRestore(BaseDirectory());
    QVERIFY2(finished, qPrintable(finished.Reason()));
    QVERIFY(timer.elapsed() < 30000);
    QVERIFY(!QFileInfo::exists(lockPath));
    // No restore had begun, so taking over the lock must leave the data files as they were.
    QVERIFY(DataBytes() == data);
}

#include "test_backup_crash.moc"
