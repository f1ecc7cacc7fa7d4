/*
 * Puts a backup's data files in place of the current ones, keeping the current ones in a folder of
 * their own. Prepare fills and checks hidden copies. Commit then locks the current files, compares
 * their states if asked, keeps them, trims the import log where needed, writes the journal and
 * renames, in that order. Up to the journal a failure leaves the data files as they were; after it
 * the copies must survive, because a later start needs them to finish. Locks, copies, contents and
 * states all share the index order of DataFiles().
 */
#include "backup/checked_restore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sqlite3.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "backup/backup_folder.h"
#include "backup/backup_manifest.h"
#include "backup/backup_zip.h"
#include "backup/daily_backup.h"
#include "backup/durable_files.h"
#include "backup/import_log_trim.h"
#include "backup/online_copy.h"
#include "backup/restore_journal.h"
#include "store/sqlite_handle.h"

namespace {

constexpr int kLockWaitMs = 1000;
constexpr int kRenameLockWaitMs = 30000;

// A current data file held with its write lock, so no other program writes it meanwhile. The
// file is read only through `fd`, which stays open until the lock is let go: closing any
// descriptor of the file would drop the lock.
struct LockedFile {
    LockedFile() = default;
    // A second owner would close the descriptor twice. The type cannot be moved either, so a
    // vector of these must be made at its full size.
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile()
    {
        // Members are destroyed only after this body has run, by which time `fd` would be closed.
        // The explicit reset ends the connection while its lock still stands.
        db.reset();
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    SqliteHandle db;
};

// Success covers three cases: no file (fd stays -1), a locked file, and a damaged file that is
// open but not locked. The later steps tell only the first from the others, by `fd`.
Outcome<> LockCurrent(const QString& path, const QString& name, LockedFile& file)
{
    if (!QFileInfo::exists(path))
        return {};
    // O_NONBLOCK keeps the open from hanging should the path be a pipe, and O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        return FailureReason{QStringLiteral("无法打开 %1，没有恢复任何文件").arg(name)};
    }
    file.db = OpenExisting(path);
    if (!file.db) {
        return FailureReason{QStringLiteral("无法打开 %1，没有恢复任何文件").arg(name)};
    }
    sqlite3_busy_timeout(file.db.get(), kLockWaitMs);
    // IMMEDIATE takes the write lock now instead of at the first write. Nothing is written in this
    // transaction; closing the connection ends it.
    const int rc = sqlite3_exec(file.db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return {};
    // The low eight bits of an extended code are its primary code: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff is 5, SQLITE_BUSY.
    const int primary = sqlite3_extended_errcode(file.db.get()) & 0xff;
    // A damaged current file cannot be written by anyone through SQLite; it is kept as it is.
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        return {};
    return FailureReason{
        primary == SQLITE_BUSY || primary == SQLITE_LOCKED
            ? QStringLiteral("%1 正被另一个程序使用，没有恢复任何文件。请关闭其他青禾账本后再试。").arg(name)
            : QStringLiteral("无法锁定 %1，没有恢复任何文件").arg(name)};
}

QString FreeName(const QString& root, const QString& name)
{
    QString candidate = name;
    // If "x" is taken, "x-2" is tried, then "x-3" and so on.
    for (int n = 2; QFileInfo::exists(root + u'/' + candidate); ++n)
        candidate = name + QStringLiteral("-%1").arg(n);
    return root + u'/' + candidate;
}

// Keeps the current files in the folder for the replaced files. Under the write lock (or
// damaged, so that SQLite cannot write them) the files stand still and their bytes are the
// databases.
Outcome<QString> KeepCurrentFiles(const QString& base, const std::vector<LockedFile>& locks, const QDateTime& now)
{
    const QString root = BackupFolderOf(base);
    if (!MakeFolders(root)) {
        return FailureReason{QStringLiteral("无法建立备份文件夹 %1，没有恢复任何文件").arg(root)};
    }
    // Held until the function returns, so that among programs taking this lock the name found free
    // below is still free at the rename.
    QLockFile lock(root + QStringLiteral("/.lock"));
    // A folder that cannot be written fails at once; only a lock held elsewhere is waited for.
    if (!lock.tryLock(0) && (lock.error() != QLockFile::LockFailedError || !lock.tryLock(30000))) {
        return FailureReason{
            lock.error() == QLockFile::LockFailedError
                ? QStringLiteral("备份文件夹被另一个程序占用，没有恢复任何文件")
                : QStringLiteral("无法在备份文件夹 %1 里写入（没有权限或是只读的），没有恢复任何文件").arg(root)};
    }
    const QString target = FreeName(root, BeforeRestoreName(now));
    const QString unfinished = UnfinishedNameOf(target);
    RemoveFolder(unfinished);
    bool kept = MakeFolders(unfinished);
    QString error;
    BackupManifest manifest;
    manifest.made = now;
    for (size_t i = 0; i < DataFiles().size() && kept; ++i) {
        if (locks[i].fd < 0)
            continue; // not there
        const QString copy = unfinished + u'/' + DataFiles()[i].name;
        // State and bytes both come from the locked descriptor, so they describe the same moment.
        manifest.states[i] = FileStateOfOpen(locks[i].fd);
        const Outcome<> copied = CopyOpenFile(locks[i].fd, copy);
        kept = copied.Done();
        if (!kept)
            error = copied.Reason();
        // If no file was made, the entry has a state but no contents, and WriteManifest leaves it
        // out.
        if (kept && QFileInfo::exists(copy)) {
            Outcome<FileSummary> checked = CheckDataFileCopy(copy, DataFiles()[i]);
            // A current file that fails the check is kept all the same, with an empty summary;
            // otherwise a damaged data file could never be replaced by a restore.
            manifest.contents[i] = checked ? checked.Take() : FileSummary{};
        }
    }
    if (kept)
        if (const Outcome<> written = WriteManifest(unfinished, manifest); !written) {
            error = written.Reason();
            kept = false;
        }
    // The folder is synced under its hidden name first, so that the final name stands for complete
    // contents.
    kept = kept && SyncFolder(unfinished) && RenameDurably(unfinished, target);
    if (!kept) {
        RemoveFolder(unfinished);
        return FailureReason{QStringLiteral("无法保存现有的数据文件（%1），没有恢复任何文件").arg(error)};
    }
    return target;
}

} // namespace

PreparedRestore::PreparedRestore(QString base) : base_(std::move(base)), contents_(DataFiles().size())
{
    // Fills copies_ in the order of DataFiles(), which the other methods index by. It reads base_
    // because `base` has been moved from.
    for (const DataFile& file : DataFiles())
        copies_.push_back(RestoringCopyOf(base_, file.name));
}

PreparedRestore::~PreparedRestore()
{
    // After the journal is written the copies are no longer temporary: any not yet renamed are
    // needed to finish the restore.
    if (!committed_)
        RemoveCopies();
}

void PreparedRestore::RemoveCopies()
{
    // SQLite may have made a journal, WAL or shared-memory file beside a copy, and one left over
    // could be taken for part of a later copy of the same name.
    for (const QString& copy : copies_)
        for (const QString& ending :
             {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(copy + ending);
}

namespace {

QString NotABackup(const QString& source)
{
    const QString what = WhatIsAt(source);
    // The choice depends on the exact text WhatIsAt gives for a missing path, so rewording it
    // there changes the message here.
    return what == u"不存在" ? QStringLiteral("找不到备份 %1").arg(source) : QStringLiteral("%1 %2").arg(source, what);
}

// A copy from a backup made while its file was in WAL mode is turned back to the rollback
// journal the data files use, so no side file of it is ever left beside the data files.
bool UseRollbackJournal(const QString& path)
{
    SqliteHandle db(OpenExisting(path));
    // Leaving WAL mode moves what the WAL still holds into the database file and deletes the WAL.
    return db && Execute(db.get(), "PRAGMA journal_mode=DELETE");
}

} // namespace

// Every copy is checked before any is offered for the restore. An early return destroys `restore`,
// and with it the partly filled copies.
Outcome<std::unique_ptr<PreparedRestore>> PreparedRestore::Prepare(const QString& base, const QString& source)
{
    std::unique_ptr<PreparedRestore> restore(new PreparedRestore(base));
    restore->preparing_ = std::make_unique<RestoreLock>(base, RestoreLock::Purpose::Preparing, 0);
    if (!restore->preparing_->Locked()) {
        return FailureReason{QStringLiteral("另一个程序正在准备恢复数据，没有改动任何文件")};
    }
    // ExtractBackupZip refuses to write over existing files, so leftovers of an earlier
    // preparation have to go first.
    restore->RemoveCopies();
    const QFileInfo info(source);
    const QString kind = WhatIsAt(source);
    std::vector<bool> held(DataFiles().size(), false);
    if (info.isDir()) {
        for (size_t i = 0; i < DataFiles().size(); ++i) {
            const QString file = source + u'/' + DataFiles()[i].name;
            // exists() follows links and is false for a link whose target is gone. The second test
            // keeps such a link from being passed over as a file the backup simply lacks.
            if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink()) {
                if (!DataFiles()[i].required)
                    continue;
                return FailureReason{
                    QStringLiteral("%1 里没有 %2，不是青禾账本的备份").arg(info.fileName(), DataFiles()[i].name)};
            }
            if (const Outcome<> copied = CopyBackupFile(file, restore->copies_[i], DataFiles()[i].name); !copied) {
                return FailureReason{copied.Reason()};
            }
            held[i] = true;
        }
    } else if (info.isFile()) {
        Outcome<std::vector<bool>> extracted = ExtractBackupZip(source, restore->copies_);
        if (!extracted)
            return FailureReason{extracted.Reason()};
        held = extracted.Take();
    } else {
        return FailureReason{NotABackup(source)};
    }
    for (size_t i = 0; i < DataFiles().size(); ++i) {
        // An optional file the backup lacks keeps its contents_ entry empty, and Commit then
        // leaves the current file alone, except for an import log that gets trimmed.
        if (!held[i])
            continue;
        const Outcome<FileSummary> contents = CheckDataFileCopy(restore->copies_[i], DataFiles()[i]);
        if (!contents) {
            return FailureReason{QStringLiteral("备份不能使用：%1").arg(contents.Reason())};
        }
        // Done after the check, so this step changes only copies that have passed it.
        if (!UseRollbackJournal(restore->copies_[i])) {
            return FailureReason{QStringLiteral("无法准备 %1").arg(DataFiles()[i].name)};
        }
        // A filled entry is also what tells Commit to replace this file.
        restore->contents_[i] = *contents;
    }
    return restore;
}

// Makes a replacement for the current import log when the backup brings none. It runs after
// KeepCurrentFiles, whose folder supplies the log to trim.
Outcome<> PreparedRestore::PrepareTrimmedLog(const QString& keptFolder)
{
    const size_t log = DataFileIndex(DataFileUse::ImportLog);
    const QString& name = DataFiles()[log].name;
    // Reset first, because Commit may be called again after an attempt that failed.
    trimmedLog_ = false;
    if (contents_[log] || !QFileInfo::exists(keptFolder + u'/' + name))
        return {};
    // Copied from the kept folder and not from the live file: opening and closing that one here
    // would drop the lock Commit holds on it.
    Outcome<> trimmed = CopyQuietFile(keptFolder + u'/' + name, copies_[log]);
    // The log is trimmed against the prepared ledger copies, since the ledgers in place are still
    // the old ones.
    if (trimmed)
        trimmed = TrimImportLog(copies_[log], copies_[DataFileIndex(DataFileUse::Ledger, LedgerKind::Income)],
                                copies_[DataFileIndex(DataFileUse::Ledger, LedgerKind::Expense)]);
    if (trimmed && !SyncFile(copies_[log]))
        trimmed = FailureReason{QStringLiteral("无法写入 %1").arg(copies_[log])};
    if (!trimmed) {
        QFile::remove(copies_[log]);
        return FailureReason{QStringLiteral("无法整理导入记录（%1），没有恢复任何文件；原来的文件保存在 %2")
                                 .arg(trimmed.Reason(), keptFolder)};
    }
    trimmedLog_ = true;
    return {};
}

// Everything that can be refused comes before the journal. The locks are locals, so every return
// lets them go.
Outcome<QString> PreparedRestore::Commit(const QDateTime& now, RestoreStates* states)
{
    // Made at full size at once, as a LockedFile can be neither copied nor moved.
    std::vector<LockedFile> locks(DataFiles().size());
    for (size_t i = 0; i < DataFiles().size(); ++i)
        if (const Outcome<> locked = LockCurrent(DataFilePath(base_, DataFiles()[i]), DataFiles()[i].name, locks[i]);
            !locked)
            return FailureReason{locked.Reason()};
    // Taken once all data files are locked, and held until the function returns.
    const RestoreLock restoring(base_, RestoreLock::Purpose::Renaming, kRenameLockWaitMs);
    if (!restoring.Locked()) {
        return FailureReason{QStringLiteral("另一个程序正在恢复数据，没有恢复任何文件")};
    }
    const auto lockedState = [&](size_t i) {
        // A missing file gives an empty state, so a file that has appeared or vanished since also
        // differs from what is expected below.
        return locks[i].fd >= 0 ? FileStateOfOpen(locks[i].fd) : std::optional<FileState>();
    };
    if (states && states->expected) {
        for (size_t i = 0; i < DataFiles().size(); ++i) {
            if (lockedState(i) != (*states->expected)[i]) {
                states->changedElsewhere = true;
                return FailureReason{
                    QStringLiteral("%1 已被另一个程序改过，没有恢复任何文件").arg(DataFiles()[i].name)};
            }
        }
    }
    // This folder stays even if a later step fails; the messages below point the user to it.
    const Outcome<QString> kept = KeepCurrentFiles(base_, locks, now);
    if (!kept)
        return FailureReason{kept.Reason()};
    const QString& keptFolder = *kept;
    if (const Outcome<> trimmed = PrepareTrimmedLog(keptFolder); !trimmed)
        return FailureReason{trimmed.Reason()};
    const auto replaced = [&](size_t i) {
        return contents_[i] || (i == DataFileIndex(DataFileUse::ImportLog) && trimmedLog_);
    };
    QStringList names;
    for (size_t i = 0; i < DataFiles().size(); ++i) {
        if (!replaced(i))
            continue;
        // Checked for every file before the journal is written, because from then on the restore
        // has to be finished and a missing copy would stop it half way.
        if (!QFileInfo(copies_[i]).isFile()) {
            return FailureReason{QStringLiteral("准备好的 %1 不见了，没有恢复任何文件").arg(DataFiles()[i].name)};
        }
        names << DataFiles()[i].name;
    }
    // Taken before the renames: no other program reaches a copy until it is in its place.
    DataFileStates left(DataFiles().size());
    // A rename changes neither the bytes nor the modification time, so a copy's state is also the
    // state of the file it becomes. A file that is not replaced keeps the state read under its
    // lock.
    for (size_t i = 0; i < DataFiles().size(); ++i)
        left[i] = replaced(i) ? CurrentFileState(copies_[i]) : lockedState(i);
    // The journal names the files to be replaced and must be written before the first rename, or a
    // restore cut short between two renames could not be recognised and finished.
    if (!WriteRestoreJournal(base_, names)) {
        return FailureReason{
            QStringLiteral("无法写入数据文件夹，没有恢复任何文件；原来的文件保存在 %1").arg(keptFolder)};
    }
    // Set before the first rename, so that the destructor no longer removes copies the journal
    // counts on.
    committed_ = true;
    // From here on the restore is finished: now, or at the next start of a program if cut short.
    for (size_t i = 0; i < DataFiles().size(); ++i) {
        if (!replaced(i))
            continue;
        const QString target = DataFilePath(base_, DataFiles()[i]);
        // std::rename replaces an existing target in one step, whereas QFile::rename refuses one.
        // If the second of three renames fails, the first file is already new, and the journal
        // still lists all three.
        if (std::rename(QFile::encodeName(copies_[i]).constData(), QFile::encodeName(target).constData()) != 0) {
            return FailureReason{QStringLiteral("无法替换 %1；恢复会在下次启动时完成，原来的文件保存在 %2")
                                     .arg(DataFiles()[i].name, keptFolder)};
        }
    }
    // The folder is synced before the journal goes. In the other order a power cut could lose a
    // rename together with the record that it was still due.
    if (!SyncFolder(DataFolderOf(base_)) || !RemoveRestoreJournal(base_)) {
        return FailureReason{QStringLiteral("无法把数据文件夹写入磁盘")};
    }
    RemoveCopies(); // every copy is in place: only side files of theirs can be left
    // Lets another preparation begin while this object still exists.
    preparing_.reset();
    if (states)
        states->left = std::move(left);
    return keptFolder;
}
