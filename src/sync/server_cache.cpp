#include "sync/server_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>
#include <utility>

#include "base/file_sync.h"
#include "server/pg_connection.h"
#include "server/server_tables.h"
#include "store/record_file.h"
#include "store/record_store.h"
#include "store/sqlite_handle.h"
#include "sync/cache_files_key.h"
#include "sync/cache_place.h"
#include "sync/copy_rows.h"

namespace {

QString SelectList(const ServerTable& table)
{
    QStringList columns{QStringLiteral("id"), QStringLiteral("version")};
    for (const Field& field : table.layout)
        columns << QuotedName(field.name);
    return columns.join(QStringLiteral(", "));
}

// The rows of one table with one binary COPY; the SQL is made of our own names only.
Outcome<std::vector<ServerRow>> CopyTable(PgConnection& connection, const ServerTable& table)
{
    BinaryCopyRows rows(table.layout);
    const Outcome<> copied =
        connection.CopyOut(QStringLiteral("COPY (SELECT %1 FROM %2 ORDER BY id) TO STDOUT (FORMAT binary)")
                               .arg(SelectList(table), QualifiedTable(table.name)),
                           [&rows](const char* data, int size) { return rows.Take(data, size); });
    if (!copied)
        return FailureReason{QStringLiteral("无法读取家庭服务器的 %1（%2）").arg(table.name, copied.Reason())};
    if (!rows.Complete())
        return FailureReason{QStringLiteral("家庭服务器的 %1 没有读完").arg(table.name)};
    return std::move(rows.Rows());
}

bool RemoveFile(const QString& path)
{
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(path + suffix) && !QFile::remove(path + suffix))
            return false;
    return true;
}

// A new record file holding the rows under their ids: made empty as every record file is, then
// filled in one transaction with one prepared insert. A page cache large enough for the
// indexes of a million rows keeps the fill from reading its own pages back.
Outcome<> WriteFreshFile(const QString& path, const Layout& layout, const std::vector<ServerRow>& rows)
{
    if (!RemoveFile(path))
        return FailureReason{path};
    if (const Outcome<> made = RecordStore::Create(path, layout); !made)
        return made;
    Outcome<SqliteHandle> opened = OpenConnection(path, ConnectionUse::ReadWrite);
    if (!opened)
        return FailureReason{opened.Reason()};
    sqlite3* db = opened->get();
    QStringList columns;
    QStringList places;
    for (const Field& field : layout) {
        columns << QuoteIdentifier(field.name);
        places << QStringLiteral("?");
    }
    const Statement insert = Prepare(db, QStringLiteral("INSERT INTO %1 (%2, rowid) VALUES (%3, ?)")
                                             .arg(QuotedRecordTable(), columns.join(u','), places.join(u',')));
    if (!insert || !Execute(db, "PRAGMA cache_size=-262144") || !Execute(db, "BEGIN"))
        return FailureReason{QString::fromUtf8(sqlite3_errmsg(db))};
    for (const ServerRow& row : rows) {
        sqlite3_reset(insert.get());
        if (!BindValues(insert.get(), row.values) ||
            sqlite3_bind_int64(insert.get(), int(layout.size()) + 1, row.id) != SQLITE_OK ||
            sqlite3_step(insert.get()) != SQLITE_DONE) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            Execute(db, "ROLLBACK");
            return FailureReason{why};
        }
    }
    if (!Execute(db, "COMMIT"))
        return FailureReason{QString::fromUtf8(sqlite3_errmsg(db))};
    return {};
}

} // namespace

ServerCache::ServerCache(QString folder) : folder_(std::move(folder)) {}

QString ServerCache::DataFolder() const { return CacheDataFolder(folder_); }

Outcome<> ServerCache::Load()
{
    Outcome<CacheHead> read = ReadCacheHead(CacheStatePath(folder_));
    if (!read)
        return FailureReason{read.Reason()};
    if (read->files != CacheFilesKey(DataFolder()))
        return FailureReason{QStringLiteral("缓存不能用（它的记录文件已被其他程序改过）")};
    state_ = read.Take();
    unwritten_ = {};
    return {};
}

Outcome<CacheState::Versions> ServerCache::VersionsOf(const QString& table, const std::set<qint64>& ids) const
{
    // An add names no row: its change reads nothing here.
    if (ids.empty())
        return CacheState::Versions{};
    Outcome<CacheState::Versions> read = ReadCacheVersions(CacheStatePath(folder_), table, ids);
    if (!read)
        return read;
    CacheState::Versions versions = read.Take();
    if (const auto set = unwritten_.set.find(table); set != unwritten_.set.end())
        for (const auto& [id, version] : set->second)
            if (ids.contains(id))
                versions[id] = version;
    if (const auto removed = unwritten_.removed.find(table); removed != unwritten_.removed.end())
        for (const qint64 id : removed->second)
            versions.erase(id);
    return versions;
}

Outcome<> ServerCache::ReadAfresh(PgConnection& connection)
{
    CacheState state;
    std::vector<std::vector<ServerRow>> tables;
    {
        PgTransaction snapshot(connection, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        if (!snapshot.Started())
            return FailureReason{QStringLiteral("无法读取家庭服务器（%1）").arg(snapshot.Started().Reason())};
        Outcome<QString> identity = ServerIdentity(connection);
        if (!identity)
            return FailureReason{identity.Reason()};
        state.server = identity.Take();
        const Outcome<PgResult> last =
            connection.Exec(QStringLiteral("SELECT coalesce(max(seq), 0) FROM qinghe.change_log"));
        if (!last)
            return FailureReason{QStringLiteral("无法读取家庭服务器的修改记录（%1）").arg(last.Reason())};
        state.lastSeen = last->Number(0, 0);
        for (const ServerTable& table : ServerTables()) {
            Outcome<std::vector<ServerRow>> rows = CopyTable(connection, table);
            if (!rows)
                return FailureReason{rows.Reason()};
            tables.push_back(rows.Take());
        }
    }
    const QString fresh = folder_ + QStringLiteral("/fresh");
    const auto failed = [&fresh](const QString& what) {
        for (const ServerTable& table : ServerTables())
            RemoveFile(fresh + u'/' + table.fileName);
        return FailureReason{QStringLiteral("无法写入缓存 %1").arg(what)};
    };
    // The family's records are for this user only.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!QDir().mkpath(fresh) || !QDir().mkpath(DataFolder()) || !QFile::setPermissions(folder_, ownerOnly))
        return failed(folder_);
    for (size_t i = 0; i < tables.size(); ++i) {
        const ServerTable& table = ServerTables()[i];
        const QString path = fresh + u'/' + table.fileName;
        CacheState::Versions& versions = state.tables[table.name];
        for (const ServerRow& row : tables[i])
            versions.emplace_hint(versions.end(), row.id, row.version);
        if (const Outcome<> written = WriteFreshFile(path, table.layout, tables[i]); !written)
            return failed(QStringLiteral("%1（%2）").arg(path, written.Reason()));
    }
    // Without a sidecar the files are refused until the new one is written.
    if (QFileInfo::exists(CacheStatePath(folder_)) && !QFile::remove(CacheStatePath(folder_)))
        return failed(CacheStatePath(folder_));
    for (const ServerTable& table : ServerTables()) {
        const QString target = DataFolder() + u'/' + table.fileName;
        RemoveFile(target + QStringLiteral("-wal"));
        RemoveFile(target + QStringLiteral("-shm"));
        if (std::rename(QFile::encodeName(fresh + u'/' + table.fileName).constData(),
                        QFile::encodeName(target).constData()) != 0)
            return failed(target);
    }
    if (!SyncFolder(DataFolder()))
        return failed(DataFolder());
    if (const Outcome<> written = WriteCacheState(CacheStatePath(folder_), state); !written)
        return written;
    state_ = {state.server, state.lastSeen, CacheFilesKey(DataFolder())};
    unwritten_ = {};
    return {};
}

void ServerCache::TakeVersions(const std::map<QString, CacheState::Versions>& given,
                               const std::map<QString, std::set<qint64>>& removed)
{
    MergeCacheStateChange(unwritten_, CacheStateChange{given, removed, std::nullopt});
    if (UpdateCacheState(CacheStatePath(folder_), unwritten_))
        unwritten_ = {};
    else
        std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("缓存的版本没有写入，下次同步时再写")));
}

Outcome<QString> ServerIdentity(PgConnection& connection)
{
    // The database's oid and that of our schema change whenever either is made anew.
    const Outcome<PgResult> identity =
        connection.Exec(QStringLiteral("SELECT d.oid, d.datname, 'qinghe'::regnamespace::oid FROM pg_database d "
                                       "WHERE d.datname = current_database()"));
    if (!identity || identity->Rows() != 1)
        return FailureReason{QStringLiteral("无法读取家庭服务器数据库的名字（%1）").arg(identity.Reason())};
    return QStringLiteral("%1/%2/%3").arg(identity->Text(0, 1), identity->Text(0, 0), identity->Text(0, 2));
}
