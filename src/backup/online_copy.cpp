/*
 * Copies a record file while other programs may be using it, and reads the state by which a later
 * run can tell whether it has changed. CopyLiveFile opens its own connection, notes the source's
 * state and hands the connection to CopyFromConnection, which drives SQLite's backup step by step
 * into a new file and syncs it. The state returned is the earlier one, so a commit made during the
 * copy shows up as a change at the next comparison.
 */
#include "backup/online_copy.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/durable_files.h"
#include "store/record_file.h"
#include "store/sqlite_handle.h"

namespace {

// With 4096-byte pages, one step copies 1 MiB.
constexpr int kPagesPerStep = 256;
// Counts busy steps over the whole copy and is not reset by a step that succeeds. The pauses add
// up to 1999 times 5 ms, just under 10 seconds.
constexpr int kBusyRetries = 2000;
constexpr int kBusyPauseMs = 5;

QString CopyFailure(int resultCode, const QString& sourceName, const QString& target)
{
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5,
    // SQLITE_BUSY.
    switch (resultCode & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满，无法写入 %1").arg(target);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("%1 已损坏").arg(sourceName);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("%1 一直被其他程序占用").arg(sourceName);
    case SQLITE_INTERRUPT:
        return QStringLiteral("备份被中止");
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
        return QStringLiteral("无法写入 %1（没有权限？）").arg(target);
    default:
        break;
    }
    return QStringLiteral("复制 %1 失败：%2").arg(sourceName, QString::fromUtf8(sqlite3_errstr(resultCode)));
}

} // namespace

std::optional<FileState> FileStateOfOpen(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    FileState state;
    state.size = status.st_size;
    state.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    unsigned char counter[4];
    // The counter is stored with its highest byte first, so bytes 0, 0, 1, 2 give 258. A file
    // shorter than 28 bytes keeps the counter at -1. The first byte is widened before its shift,
    // as a value of 128 or more would not fit an int.
    if (::pread(fd, counter, sizeof counter, 24) == sizeof counter)
        state.changeCounter = qint64(counter[0]) << 24 | counter[1] << 16 | counter[2] << 8 | counter[3];
    return state;
}

std::optional<FileState> CurrentFileState(const QString& path)
{
    // O_NONBLOCK keeps the open from waiting for a writer if a named pipe stands at the path.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const std::optional<FileState> state = FileStateOfOpen(fd);
    ::close(fd);
    return state;
}

SqliteHandle OpenExisting(const QString& path)
{
    Outcome<SqliteHandle> db = OpenConnection(path, ConnectionUse::ReadWrite);
    return db ? db.Take() : SqliteHandle();
}

namespace {

bool CopyFromConnection(sqlite3* source, const QString& sourceName, const QString& target, QString* error,
                        const std::atomic_bool* stop)
{
    if (QFileInfo::exists(target)) {
        *error = QStringLiteral("%1 已存在").arg(target);
        return false;
    }
    Outcome<SqliteHandle> opened = OpenConnection(target, ConnectionUse::NewFile);
    if (!opened) {
        *error = CopyFailure(SQLITE_CANTOPEN, sourceName, target);
        return false;
    }
    SqliteHandle copy = opened.Take();
    int rc = SQLITE_OK;
    // A failed init leaves its error in the destination connection, which is why the code is read
    // from `copy`.
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source, "main");
    if (!backup) {
        *error = CopyFailure(sqlite3_extended_errcode(copy.get()), sourceName, target);
        return false;
    }
    int busy = 0;
    do {
        // Checked before each step, including the first. The loop is left by break, not return, so
        // the backup object is still finished below.
        if (stop && *stop) {
            rc = SQLITE_INTERRUPT;
            break;
        }
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy < kBusyRetries)
            sqlite3_sleep(kBusyPauseMs);
    } while (rc == SQLITE_OK || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && busy < kBusyRetries));
    // Must run however the loop ended, and before `copy` is closed. It can return SQLITE_OK after
    // a busy or stopped copy, so rc has to be tested as well.
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        *error = CopyFailure(rc != SQLITE_DONE ? rc : finished, sourceName, target);
        return false;
    }
    // Closes the connection before syncing, so that everything SQLite writes to the file is
    // covered.
    copy.reset();
    if (!SyncFile(target)) {
        *error = QStringLiteral("无法写入 %1").arg(target);
        return false;
    }
    return true;
}

} // namespace

std::optional<FileState> CopyLiveFile(const QString& source, const QString& target, QString* error,
                                      const std::atomic_bool* stop)
{
    const QString name = QFileInfo(source).fileName();
    if (!QFileInfo(source).isFile()) {
        *error = QStringLiteral("找不到数据文件 %1").arg(name);
        return std::nullopt;
    }
    SqliteHandle db = OpenExisting(source);
    if (!db) {
        *error = QStringLiteral("无法打开 %1").arg(name);
        return std::nullopt;
    }
    // The state is read under a shared lock, so no commit falls between it and the copy's start;
    // a commit during the copy makes the copy start over and only makes the copy newer.
    std::optional<FileState> state;
    if (Execute(db.get(), "BEGIN") && Execute(db.get(), "SELECT count(*) FROM sqlite_schema"))
        state = CurrentFileState(source);
    Execute(db.get(), "COMMIT");
    if (!state) {
        *error = CopyFailure(sqlite3_extended_errcode(db.get()), name, target);
        return std::nullopt;
    }
    if (!CopyFromConnection(db.get(), name, target, error, stop))
        return std::nullopt;
    return state;
}
