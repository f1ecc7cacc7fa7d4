/*
 * Reads the change state of record files and copies a live one with SQLite's backup API.
 * CopyLiveFile opens its own connection, reads the state inside a short read transaction, ends
 * that, and hands the connection to CopyFromConnection, which steps the pages into a new file,
 * closes it and syncs it. FileStateOfOpen and CurrentFileState gather the same three values, one
 * from a descriptor, the other by path through SQLite, so their results can be compared.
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

constexpr int kPagesPerStep = 256;
// With pauses of 5 ms this comes to about 10 seconds of waiting. The count runs over the whole
// copy; a step that succeeds does not reset it.
constexpr int kBusyRetries = 2000;
constexpr int kBusyPauseMs = 5;

QString CopyFailure(int resultCode, const QString& sourceName, const QString& target)
{
    // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT, 517, becomes
    // 5, SQLITE_BUSY.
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
    // The counter is stored big-endian: bytes 0, 0, 1, 2 give 258. A file shorter than 28 bytes
    // leaves it at -1.
    unsigned char counter[4];
    if (::pread(fd, counter, sizeof counter, 24) == sizeof counter)
        state.changeCounter = qint64(counter[0]) << 24 | counter[1] << 16 | counter[2] << 8 | counter[3];
    return state;
}

std::optional<FileState> CurrentFileState(const QString& path)
{
    // Read through a connection of SQLite's own, which keeps its descriptor open while another
    // connection of this process holds a lock on the file: closing a plain descriptor would drop
    // those locks. The status first, so that a named pipe is never opened.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    Outcome<SqliteHandle> db = OpenConnection(path, ConnectionUse::ReadOnly);
    if (!db)
        return std::nullopt;
    FileState state;
    state.size = status.st_size;
    state.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    const QByteArray header = ReadFileHeader(db->get());
    if (header.size() >= 28) {
        // char may be signed, and a byte of 0x80 or more would then turn negative and spoil the
        // combined value.
        const auto byte = [&](int i) { return qint64(static_cast<unsigned char>(header[i])); };
        state.changeCounter = byte(24) << 24 | byte(25) << 16 | byte(26) << 8 | byte(27);
    }
    return state;
}

SqliteHandle OpenExisting(const QString& path)
{
    Outcome<SqliteHandle> db = OpenConnection(path, ConnectionUse::ReadWrite);
    return db ? db.Take() : SqliteHandle();
}

namespace {

Outcome<> CopyFromConnection(sqlite3* source, const QString& sourceName, const QString& target,
                             const std::atomic_bool* stop)
{
    if (QFileInfo::exists(target))
        return FailureReason{QStringLiteral("%1 已存在").arg(target)};
    Outcome<SqliteHandle> opened = OpenConnection(target, ConnectionUse::NewFile);
    if (!opened)
        return FailureReason{CopyFailure(SQLITE_CANTOPEN, sourceName, target)};
    SqliteHandle copy = opened.Take();
    int rc = SQLITE_OK;
    // SQLite records a failed init in the destination connection, so the error is read from copy,
    // not from source.
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source, "main");
    if (!backup)
        return FailureReason{CopyFailure(sqlite3_extended_errcode(copy.get()), sourceName, target)};
    int busy = 0;
    do {
        if (stop && *stop) {
            rc = SQLITE_INTERRUPT;
            break;
        }
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy < kBusyRetries)
            sqlite3_sleep(kBusyPauseMs);
    } while (rc == SQLITE_OK || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && busy < kBusyRetries));
    // Needed on each way out of the loop, as it frees the backup object. After a stop or too many
    // busy steps it can still return SQLITE_OK, so rc is judged first.
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finished != SQLITE_OK)
        return FailureReason{CopyFailure(rc != SQLITE_DONE ? rc : finished, sourceName, target)};
    // Closes the target before the sync, so that SQLite has finished with the file by then.
    copy.reset();
    if (!SyncFile(target))
        return FailureReason{QStringLiteral("无法写入 %1").arg(target)};
    return {};
}

} // namespace

Outcome<FileState> CopyLiveFile(const QString& source, const QString& target, const std::atomic_bool* stop)
{
    const QString name = QFileInfo(source).fileName();
    if (!QFileInfo(source).isFile())
        return FailureReason{QStringLiteral("找不到数据文件 %1").arg(name)};
    SqliteHandle db = OpenExisting(source);
    if (!db)
        return FailureReason{QStringLiteral("无法打开 %1").arg(name)};
    // The state is read under a shared lock, so no commit falls between it and the copy's start;
    // a commit during the copy makes the copy start over and only makes the copy newer.
    std::optional<FileState> state;
    // BEGIN alone takes no lock; it is the SELECT, which has to read the file, that takes the
    // shared one.
    if (Execute(db.get(), "BEGIN") && Execute(db.get(), "SELECT count(*) FROM sqlite_schema"))
        state = CurrentFileState(source);
    Execute(db.get(), "COMMIT");
    if (!state)
        return FailureReason{CopyFailure(sqlite3_extended_errcode(db.get()), name, target)};
    // The state must be read before the copy: a commit landing in between leaves the state older
    // than the copy, so a later comparison finds a change rather than missing one.
    if (const Outcome<> copied = CopyFromConnection(db.get(), name, target, stop); !copied)
        return FailureReason{copied.Reason()};
    return *state;
}
