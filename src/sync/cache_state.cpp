/*
 * Keeps the SQLite sidecar that says which server the cache copies, how far the change log was
 * read and which version of each row is held. Reads pass through ReadSidecar and ReadHead, which
 * check schema, state row and change counter before a version is used. WriteCacheState builds a
 * whole new file and renames it into place; UpdateCacheState changes the existing one in a single
 * transaction. Both finish with SetKeys and CommitWithCounter, which store the record files' key
 * and the counter the sidecar's header will have after the commit, so a later commit by another
 * program shows.
 */
#include "sync/cache_state.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "base/file_sync.h"
#include "server/server_tables.h"
#include "store/record_file.h"
#include "store/sqlite_handle.h"
#include "sync/cache_files_key.h"
#include "sync/cache_place.h"

namespace {

constexpr int kStateApplicationId = 0x51484353; // "QHCS"
// A sidecar with another number is refused whole; nothing here converts one format to another.
constexpr int kStateFormatVersion = 2;
// The schema exactly as this program writes it; a sidecar with anything else is not ours.
const char kStateTable[] = "CREATE TABLE state (server TEXT NOT NULL, last_seen INTEGER NOT NULL, files TEXT NOT "
                           "NULL, own_counter INTEGER NOT NULL) STRICT";
const char kVersionsTable[] = "CREATE TABLE versions (table_name TEXT NOT NULL, id INTEGER NOT NULL, version "
                              "INTEGER NOT NULL, PRIMARY KEY (table_name, id)) STRICT, WITHOUT ROWID";

FailureReason Refused(const QString& why) { return FailureReason{QStringLiteral("缓存不能用（%1）").arg(why)}; }

bool KnownTable(const QString& name)
{
    for (const ServerTable& table : ServerTables())
        if (table.name == name)
            return true;
    return false;
}

QString ColumnText(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// The sidecar's own change counter, as its header on the disk has it; none in WAL mode, where
// commits leave it behind.
std::optional<qint64> OwnCounter(sqlite3* db)
{
    const QByteArray header = ReadFileHeader(db);
    // The counter ends at byte 27, so a header needs at least 28 bytes.
    if (header.size() < 28 || InWalMode(header))
        return std::nullopt;
    // Going through quint8 keeps a byte such as 0xff at 255 instead of -1, whose set bits would
    // spoil the sum. The counter is stored high byte first: 00 00 01 2c gives 300.
    const auto byte = [&header](int i) { return qint64(quint8(header[i])); };
    return byte(24) << 24 | byte(25) << 16 | byte(26) << 8 | byte(27);
}

bool SchemaIsOurs(sqlite3* db)
{
    if (PragmaInteger(db, "PRAGMA application_id") != kStateApplicationId ||
        PragmaInteger(db, "PRAGMA user_version") != kStateFormatVersion)
        return false;
    const Statement schema = Prepare(db, QStringLiteral("SELECT sql FROM sqlite_schema ORDER BY name"));
    QStringList texts;
    while (schema && sqlite3_step(schema.get()) == SQLITE_ROW)
        texts << ColumnText(schema.get(), 0);
    // Ordered by name, state comes before versions. An added index, table or trigger puts another
    // text in the list, and a query that fails leaves it short, so either makes the comparison
    // false.
    return texts == QStringList{QString::fromLatin1(kStateTable), QString::fromLatin1(kVersionsTable)};
}

Outcome<CacheHead> ReadHead(sqlite3* db, const QString& name)
{
    if (!SchemaIsOurs(db))
        return Refused(QStringLiteral("%1 不是青禾账本写的").arg(name));
    CacheHead head;
    qint64 counter = -1;
    const Statement top = Prepare(db, QStringLiteral("SELECT server, last_seen, files, own_counter FROM state"));
    int rows = 0;
    while (top && sqlite3_step(top.get()) == SQLITE_ROW) {
        head.server = ColumnText(top.get(), 0);
        head.lastSeen = sqlite3_column_int64(top.get(), 1);
        head.files = ColumnText(top.get(), 2);
        counter = sqlite3_column_int64(top.get(), 3);
        ++rows;
    }
    // A step that fails ends the loop like the end of the rows does, so the count of exactly one
    // also catches a state row that could not be read.
    if (rows != 1 || head.server.isEmpty() || head.lastSeen < 0)
        return Refused(QStringLiteral("%1 不完整").arg(name));
    // An absent counter equals no number, so a sidecar in WAL mode is refused here too. The files
    // key is only handed back in the head, not compared with the record files.
    if (OwnCounter(db) != counter)
        return Refused(QStringLiteral("%1 已被其他程序改过").arg(name));
    return head;
}

Outcome<CacheState> ReadState(sqlite3* db, const QString& name)
{
    Outcome<CacheHead> head = ReadHead(db, name);
    if (!head)
        return FailureReason{head.Reason()};
    CacheState state;
    state.server = head->server;
    state.lastSeen = head->lastSeen;
    // Gives each known table an entry, so one without rows is present and empty.
    for (const ServerTable& table : ServerTables())
        state.tables[table.name];
    const Statement versions = Prepare(db, QStringLiteral("SELECT table_name, id, version FROM versions"));
    if (!versions)
        return Refused(QStringLiteral("%1 读不出来").arg(name));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(versions.get())) == SQLITE_ROW) {
        const QString table = ColumnText(versions.get(), 0);
        const qint64 id = sqlite3_column_int64(versions.get(), 1);
        const qint64 version = sqlite3_column_int64(versions.get(), 2);
        // One bad row refuses the whole sidecar; the rest is not used without it.
        if (!KnownTable(table) || id <= 0 || version < 0)
            return Refused(QStringLiteral("%1 的版本不对").arg(table));
        // The primary key keeps the rows in id order within a table, so the end is normally the
        // right hint; a wrong hint would cost time, not correctness.
        state.tables[table].emplace_hint(state.tables[table].end(), id, version);
    }
    // A scan broken off by an error must not pass for a complete, shorter list of versions.
    if (rc != SQLITE_DONE)
        return Refused(QStringLiteral("%1 读不出来").arg(name));
    return state;
}

// Sets or removes the versions of the change, inside the caller's transaction.
bool WriteVersions(sqlite3* db, const CacheStateChange& change)
{
    // Replacing lets a row that already has a version take the new one. Deleting an id that is not
    // there is no error either, so the same change can be written twice.
    const Statement set =
        Prepare(db, QStringLiteral("INSERT OR REPLACE INTO versions (table_name, id, version) VALUES (?, ?, ?)"));
    const Statement remove = Prepare(db, QStringLiteral("DELETE FROM versions WHERE table_name = ? AND id = ?"));
    if (!set || !remove)
        return false;
    for (const auto& [table, versions] : change.set) {
        const QByteArray name = table.toUtf8();
        for (const auto& [id, version] : versions) {
            // SQLite refuses new bindings on a statement that was stepped and not reset.
            sqlite3_reset(set.get());
            // SQLITE_STATIC makes no copy, so name has to outlive the steps of the loop below it.
            sqlite3_bind_text(set.get(), 1, name.constData(), int(name.size()), SQLITE_STATIC);
            sqlite3_bind_int64(set.get(), 2, id);
            sqlite3_bind_int64(set.get(), 3, version);
            if (sqlite3_step(set.get()) != SQLITE_DONE)
                return false;
        }
    }
    // Removals run after the sets, so an id named in both would end up removed.
    for (const auto& [table, ids] : change.removed) {
        const QByteArray name = table.toUtf8();
        for (const qint64 id : ids) {
            sqlite3_reset(remove.get());
            sqlite3_bind_text(remove.get(), 1, name.constData(), int(name.size()), SQLITE_STATIC);
            sqlite3_bind_int64(remove.get(), 2, id);
            if (sqlite3_step(remove.get()) != SQLITE_DONE)
                return false;
        }
    }
    return true;
}

bool SetLastSeen(sqlite3* db, qint64 lastSeen)
{
    const Statement update = Prepare(db, QStringLiteral("UPDATE state SET last_seen = ?"));
    if (!update)
        return false;
    sqlite3_bind_int64(update.get(), 1, lastSeen);
    // Exactly one changed row is required, since an UPDATE that matches nothing still ends in
    // SQLITE_DONE.
    return sqlite3_step(update.get()) == SQLITE_DONE && sqlite3_changes(db) == 1;
}

// Within the caller's write transaction: the record files' key as they are now, and the counter
// this commit gives the sidecar (one on from the header's, which no other commit moves under the
// write lock).
bool SetKeys(sqlite3* db, const QString& sidecarPath, qint64* counter)
{
    // Has to be read under the write lock. The counter has 32 bits and wraps: 41 gives 42, and
    // 4294967295 gives 0.
    const std::optional<qint64> before = OwnCounter(db);
    const Statement update = Prepare(db, QStringLiteral("UPDATE state SET files = ?, own_counter = ?"));
    if (!before || !update)
        return false;
    *counter = (*before + 1) & 0xffffffff;
    // The key describes the files at this moment, so changes to the record files must be finished
    // before this runs, as CatchUp does by calling ApplyChanges first. A sidecar still under its
    // temporary name lies in the same folder and so finds the same data folder.
    const QByteArray files = CacheFilesKey(CacheDataFolder(QFileInfo(sidecarPath).path())).toUtf8();
    sqlite3_bind_text(update.get(), 1, files.constData(), int(files.size()), SQLITE_STATIC);
    sqlite3_bind_int64(update.get(), 2, *counter);
    return sqlite3_step(update.get()) == SQLITE_DONE && sqlite3_changes(db) == 1;
}

// Commits the caller's transaction and checks that the header came out with the counter stored.
bool CommitWithCounter(sqlite3* db, qint64 counter)
{
    if (!Execute(db, "COMMIT"))
        return false;
    // The rows are already committed here; false reports a mismatch and undoes nothing.
    return OwnCounter(db) == counter;
}

Outcome<> MakeStateFile(const QString& path, const CacheState& state)
{
    Outcome<SqliteHandle> opened = OpenConnection(path, ConnectionUse::NewFile);
    if (!opened)
        return FailureReason{opened.Reason()};
    sqlite3* db = opened->get();
    // The file is renamed into place once whole, so its commits are the ones to reach the disk
    // and it needs no journal; a page cache that holds the versions of a million rows keeps the
    // fill from writing pages out twice. Its header exists once the rows are in, so the
    // counter stored is set in a second commit.
    const QByteArray schema = QStringLiteral("PRAGMA synchronous=FULL; PRAGMA journal_mode=OFF; PRAGMA "
                                             "cache_size=-262144; BEGIN; PRAGMA application_id=%1; "
                                             "PRAGMA user_version=%2; %3; %4;")
                                  .arg(kStateApplicationId)
                                  .arg(kStateFormatVersion)
                                  .arg(QString::fromLatin1(kStateTable), QString::fromLatin1(kVersionsTable))
                                  .toUtf8();
    if (sqlite3_exec(db, schema.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return FailureReason{QString::fromUtf8(sqlite3_errmsg(db))};
    // The -1 stands until the second commit. No header counter is negative, so a file left between
    // the two commits fails the check in ReadHead.
    const Statement insert =
        Prepare(db, QStringLiteral("INSERT INTO state (server, last_seen, files, own_counter) VALUES (?, ?, '', -1)"));
    const QByteArray server = state.server.toUtf8();
    if (!insert)
        return FailureReason{QString::fromUtf8(sqlite3_errmsg(db))};
    sqlite3_bind_text(insert.get(), 1, server.constData(), int(server.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert.get(), 2, state.lastSeen);
    CacheStateChange all;
    // The full state is written as a change that sets every row and removes none.
    all.set = state.tables;
    qint64 counter = 0;
    if (sqlite3_step(insert.get()) != SQLITE_DONE || !WriteVersions(db, all) || !Execute(db, "COMMIT") ||
        !Execute(db, "BEGIN") || !SetKeys(db, path, &counter) || !CommitWithCounter(db, counter))
        return FailureReason{QString::fromUtf8(sqlite3_errmsg(db))};
    return {};
}

} // namespace

// Folds a later change into an earlier one so that an id touched by it ends in set or in removed,
// not both. Row 7 set to version 3 and then removed is left only in removed; set again to version
// 5, it moves back to set.
void MergeCacheStateChange(CacheStateChange& into, const CacheStateChange& later)
{
    for (const auto& [table, versions] : later.set)
        for (const auto& [id, version] : versions) {
            into.set[table][id] = version;
            into.removed[table].erase(id);
        }
    for (const auto& [table, ids] : later.removed)
        for (const qint64 id : ids) {
            into.set[table].erase(id);
            into.removed[table].insert(id);
        }
    // A later change without a number leaves the earlier number standing.
    if (later.lastSeen)
        into.lastSeen = later.lastSeen;
}

bool NamesRows(const CacheStateChange& change)
{
    // A table's entry can be empty, as MergeCacheStateChange creates entries just to erase from
    // them, so the entries themselves have to be looked into.
    for (const auto& [table, versions] : change.set)
        if (!versions.empty())
            return true;
    for (const auto& [table, ids] : change.removed)
        if (!ids.empty())
            return true;
    return false;
}

namespace {

// Runs read on the sidecar in one read transaction, so that the schema checked is the one read.
template <typename T> Outcome<T> ReadSidecar(const QString& path, const std::function<Outcome<T>(sqlite3*)>& read)
{
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile())
        return Refused(QStringLiteral("没有 %1").arg(name));
    Outcome<SqliteHandle> opened = OpenConnection(path, ConnectionUse::ReadOnly);
    if (!opened)
        return Refused(QStringLiteral("%1 打不开").arg(name));
    if (!Execute(opened->get(), "BEGIN"))
        return Refused(QStringLiteral("%1 不是青禾账本写的").arg(name));
    Outcome<T> value = read(opened->get());
    // Nothing was written, so the result of this COMMIT does not affect the value already read.
    Execute(opened->get(), "COMMIT");
    return value;
}

} // namespace

// Leaves the versions table unread, so the cost does not grow with the number of cached rows.
Outcome<CacheHead> ReadCacheHead(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return ReadSidecar<CacheHead>(path, [&name](sqlite3* db) { return ReadHead(db, name); });
}

Outcome<CacheState> ReadCacheState(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return ReadSidecar<CacheState>(path, [&name](sqlite3* db) { return ReadState(db, name); });
}

// Looks up only the ids asked for. An id without a version is left out of the result, which is how
// NewTo recognises a row the cache does not hold.
Outcome<CacheState::Versions> ReadCacheVersions(const QString& path, const QString& table, const std::set<qint64>& ids)
{
    const QString name = QFileInfo(path).fileName();
    return ReadSidecar<CacheState::Versions>(path, [&](sqlite3* db) -> Outcome<CacheState::Versions> {
        if (const Outcome<CacheHead> head = ReadHead(db, name); !head)
            return FailureReason{head.Reason()};
        const Statement read =
            Prepare(db, QStringLiteral("SELECT version FROM versions WHERE table_name = ? AND id = ?"));
        if (!read)
            return Refused(QStringLiteral("%1 读不出来").arg(name));
        const QByteArray tableName = table.toUtf8();
        CacheState::Versions versions;
        for (const qint64 id : ids) {
            sqlite3_reset(read.get());
            sqlite3_bind_text(read.get(), 1, tableName.constData(), int(tableName.size()), SQLITE_STATIC);
            sqlite3_bind_int64(read.get(), 2, id);
            const int rc = sqlite3_step(read.get());
            // The set yields its ids in ascending order, so each one belongs at the end of the
            // map.
            if (rc == SQLITE_ROW)
                versions.emplace_hint(versions.end(), id, sqlite3_column_int64(read.get(), 0));
            else if (rc != SQLITE_DONE)
                return Refused(QStringLiteral("%1 读不出来").arg(name));
        }
        return versions;
    });
}

Outcome<> WriteCacheState(const QString& path, const CacheState& state)
{
    // Being in the same folder lets the rename replace the old sidecar in one step; until then the
    // old one stays as it was.
    const QString made = path + QStringLiteral(".new");
    const auto failed = [&](const QString& why) {
        QFile::remove(made);
        return FailureReason{QStringLiteral("无法写入缓存 %1（%2）").arg(path, why)};
    };
    // A file left by a run that was cut short has to go first, because MakeStateFile starts from a
    // new one.
    if (QFileInfo::exists(made) && !QFile::remove(made))
        return failed(made);
    if (const Outcome<> written = MakeStateFile(made, state); !written)
        return failed(written.Reason());
    // The connection was closed when MakeStateFile returned, so the file is complete before it
    // takes its name. Syncing the folder is what makes the new name last through a power loss.
    if (std::rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()) != 0 ||
        !SyncFolder(QFileInfo(path).path()))
        return failed(path);
    return {};
}

Outcome<> UpdateCacheState(const QString& path, const CacheStateChange& change)
{
    const auto failed = [&path](const QString& why) {
        return FailureReason{QStringLiteral("无法写入缓存 %1（%2）").arg(path, why)};
    };
    Outcome<SqliteHandle> opened = OpenConnection(path, ConnectionUse::ReadWrite);
    if (!opened)
        return failed(opened.Reason());
    sqlite3* db = opened->get();
    // IMMEDIATE takes the write lock at the start, so the counter SetKeys reads cannot be moved by
    // another writer before the commit.
    if (!Execute(db, "BEGIN IMMEDIATE") || !SchemaIsOurs(db))
        return failed(QStringLiteral("不是青禾账本写的"));
    qint64 counter = 0;
    if (!WriteVersions(db, change) || (change.lastSeen && !SetLastSeen(db, *change.lastSeen)) ||
        !SetKeys(db, path, &counter)) {
        // Copied before the ROLLBACK, which would replace the connection's error message with its
        // own result.
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        Execute(db, "ROLLBACK");
        return failed(why);
    }
    if (!CommitWithCounter(db, counter))
        return failed(QStringLiteral("另一个程序同时写了它"));
    return {};
}
