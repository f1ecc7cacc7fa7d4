/*
 * Keeps a local copy of the server's tables as record files, with a sidecar holding row versions
 * and the log position. ReadAfresh copies the tables in one server snapshot into a side folder,
 * moves them into place and writes the sidecar last; Load accepts an existing cache only if its
 * files still match the sidecar's key. Afterwards TakeVersions records changed rows and VersionsOf
 * looks them up, both sharing the changes that have not yet reached the sidecar.
 */
#include "sync/server_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <thread>
#include <utility>

#include "base/file_sync.h"
#include "server/pg_connection.h"
#include "server/server_connect.h"
#include "server/server_tables.h"
#include "store/record_file.h"
#include "store/record_store.h"
#include "store/sqlite_handle.h"
#include "sync/cache_files_key.h"
#include "sync/cache_place.h"
#include "sync/copy_rows.h"
#include "sync/fresh_file.h"

namespace {

// The id and version come first and the fields follow in layout order, because BinaryCopyRows
// decodes the columns by position.
QString SelectList(const ServerTable& table)
{
    QStringList columns{QStringLiteral("id"), QStringLiteral("version")};
    for (const Field& field : table.layout)
        columns << QuotedName(field.name);
    return columns.join(QStringLiteral(", "));
}

// SQLite's side files go too: a journal or log left by an earlier file could otherwise be applied
// to a new one of the same name. A file that is not there counts as removed.
bool RemoveFile(const QString& path)
{
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(path + suffix) && !QFile::remove(path + suffix))
            return false;
    return true;
}

// One table copied with one binary COPY straight into its new record file, the rows' versions
// kept beside; the SQL is made of our own names only.
Outcome<> CopyTable(PgConnection& connection, const ServerTable& table, const QString& path,
                    CacheState::Versions& versions)
{
    if (!RemoveFile(path))
        return FailureReason{QStringLiteral("无法写入缓存 %1").arg(path)};
    Outcome<std::unique_ptr<FreshRecordFile>> file = FreshRecordFile::Start(path, table.layout);
    if (!file)
        return FailureReason{QStringLiteral("无法写入缓存 %1（%2）").arg(path, file.Reason())};
    // Tells the two sides of the copy apart: a failed insert also ends CopyOut, and without this
    // flag it would be reported as a failure to read the server.
    bool written = true;
    BinaryCopyRows rows(table.layout, [&](const CopiedRecord& record) -> Outcome<> {
        // The COPY is ordered by id, so each new id belongs at the end of the map, and the hint
        // spares a search for its place.
        versions.emplace_hint(versions.end(), record.id, record.version);
        const Outcome<> inserted = (*file)->Insert(record);
        written = bool(inserted);
        return inserted;
    });
    const Outcome<> copied =
        connection.CopyOut(QStringLiteral("COPY (SELECT %1 FROM %2 ORDER BY id) TO STDOUT (FORMAT binary)")
                               .arg(SelectList(table), QualifiedTable(table.name)),
                           [&rows](const char* data, int size) { return rows.Take(data, size); });
    if (!written)
        return FailureReason{QStringLiteral("无法写入缓存 %1").arg(copied.Reason())};
    if (!copied)
        return FailureReason{QStringLiteral("无法读取家庭服务器的 %1（%2）").arg(table.name, copied.Reason())};
    // The copy can end without an error; only the trailer shows that the whole table came.
    if (!rows.Complete())
        return FailureReason{QStringLiteral("家庭服务器的 %1 没有读完").arg(table.name)};
    if (const Outcome<> finished = (*file)->Finish(); !finished)
        return FailureReason{QStringLiteral("无法写入缓存 %1").arg(finished.Reason())};
    return {};
}

// The tables one connection copies, and what it gave.
struct Share {
    // Positions in ServerTables().
    std::vector<size_t> tables;
    std::map<QString, CacheState::Versions> versions;
    Outcome<> copied;
};

// Stops at the first table that fails and leaves the reason in the share. It writes to its own
// share and its own tables' files, so two calls with different tables can run side by side without
// a lock.
void CopyShare(PgConnection& connection, const QString& fresh, Share& share)
{
    for (const size_t index : share.tables) {
        const ServerTable& table = ServerTables()[index];
        share.copied = CopyTable(connection, table, fresh + u'/' + table.fileName, share.versions[table.name]);
        if (!share.copied)
            return;
    }
}

// A second connection reading in the snapshot the first exported, so that both read the server
// at one moment; none when the server gives no second connection or snapshot.
std::unique_ptr<PgConnection> BesideIn(const PgConnection& first, const QString& snapshot)
{
    Outcome<std::unique_ptr<PgConnection>> again = ConnectAgain(first);
    if (!again)
        return nullptr;
    std::unique_ptr<PgConnection> beside = again.Take();
    const QString quoted = beside->Literal(snapshot);
    // PostgreSQL takes a foreign snapshot only in a REPEATABLE READ or stricter transaction, and
    // only before its first query, so these two statements come first and in this order.
    if (quoted.isEmpty() || !beside->Run({QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"),
                                          QStringLiteral("SET TRANSACTION SNAPSHOT %1").arg(quoted)}))
        return nullptr;
    return beside;
}

} // namespace

ServerCache::ServerCache(QString folder) : folder_(std::move(folder)) {}

QString ServerCache::DataFolder() const { return CacheDataFolder(folder_); }

// Reads only the sidecar's state row; the row versions stay on disk until VersionsOf asks for
// them. On failure the members keep their former values.
Outcome<> ServerCache::Load()
{
    Outcome<CacheHead> read = ReadCacheHead(CacheStatePath(folder_));
    if (!read)
        return FailureReason{read.Reason()};
    if (read->files != CacheFilesKey(DataFolder()))
        return FailureReason{QStringLiteral("缓存不能用（它的记录文件已被其他程序改过）")};
    state_ = read.Take();
    unwritten_ = {};
    // Open numbers are not stored. The position restarts at the settled number, so whatever was
    // open above it is read again.
    position_ = LogPosition(state_.lastSeen);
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
    // Changes the sidecar has not taken are newer than its rows: if it holds version 2 for id 5
    // and version 3 is waiting, the answer is 3.
    if (const auto set = unwritten_.set.find(table); set != unwritten_.set.end())
        for (const auto& [id, version] : set->second)
            if (ids.contains(id))
                versions[id] = version;
    // Removals are applied last, so a removed row is left out whatever the sidecar still says of
    // it.
    if (const auto removed = unwritten_.removed.find(table); removed != unwritten_.removed.end())
        for (const qint64 id : removed->second)
            versions.erase(id);
    return versions;
}

// The old cache stays untouched while the tables are copied, so a failure up to then leaves it as
// it was. The members are set only after the new sidecar has been written.
Outcome<> ServerCache::ReadAfresh(PgConnection& connection)
{
    const QString fresh = folder_ + QStringLiteral("/fresh");
    const auto removeFresh = [&fresh] {
        for (const ServerTable& table : ServerTables())
            RemoveFile(fresh + u'/' + table.fileName);
    };
    const auto failed = [&](const QString& what) {
        removeFresh();
        return FailureReason{QStringLiteral("无法写入缓存 %1").arg(what)};
    };
    // The family's records are for this user only.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The execute bit is what lets the owner enter the folder.
    if (!QDir().mkpath(fresh) || !QDir().mkpath(DataFolder()) || !QFile::setPermissions(folder_, ownerOnly))
        return failed(folder_);
    CacheState state;
    LogPosition position;
    {
        // The identity, the log position and the tables are all read in this transaction, so they
        // agree with each other. It must also stay open until the second connection has taken the
        // exported snapshot.
        PgTransaction snapshot(connection, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        if (!snapshot.Started())
            return FailureReason{QStringLiteral("无法读取家庭服务器（%1）").arg(snapshot.Started().Reason())};
        Outcome<QString> identity = ServerIdentity(connection);
        if (!identity)
            return FailureReason{identity.Reason()};
        state.server = identity.Take();
        Outcome<LogPosition> read = ReadLogPosition(connection);
        if (!read)
            return FailureReason{read.Reason()};
        position = read.Take();
        // The settled number is stored, not the highest one read: if 10 was read while 7 is open,
        // 6 is stored, and a later start looks for 7 again.
        state.lastSeen = position.Settled();
        const Outcome<PgResult> exported = connection.Exec(QStringLiteral("SELECT pg_export_snapshot()"));
        if (!exported)
            return FailureReason{QStringLiteral("无法读取家庭服务器（%1）").arg(exported.Reason())};
        // The income ledger on a second connection in the same snapshot, the rest on this one:
        // the two ledgers are read and written side by side.
        std::array<Share, 2> shares;
        const size_t income = DataFileIndex(DataFileUse::Ledger, LedgerKind::Income);
        std::unique_ptr<PgConnection> beside = BesideIn(connection, exported->Text(0, 0));
        // Without a second connection share 1 stays empty, its outcome stays a success, and the
        // first connection copies all the tables.
        for (size_t i = 0; i < ServerTables().size(); ++i)
            shares[beside && i == income ? 1 : 0].tables.push_back(i);
        std::thread besideCopy;
        // The thread works on locals of this block by reference, so it has to be joined before the
        // block is left.
        if (beside)
            besideCopy = std::thread([&] { CopyShare(*beside, fresh, shares[1]); });
        CopyShare(connection, fresh, shares[0]);
        // Joined before either outcome is looked at, even when this connection's own share has
        // failed, since the other share is still being written until then.
        if (besideCopy.joinable())
            besideCopy.join();
        for (Share& share : shares) {
            if (!share.copied) {
                removeFresh();
                return FailureReason{share.copied.Reason()};
            }
            // Each table is in one share only, so the merge meets no table name twice.
            state.tables.merge(share.versions);
        }
    }
    // Without a sidecar the files are refused until the new one is written.
    if (QFileInfo::exists(CacheStatePath(folder_)) && !QFile::remove(CacheStatePath(folder_)))
        return failed(CacheStatePath(folder_));
    for (const ServerTable& table : ServerTables()) {
        const QString target = DataFolder() + u'/' + table.fileName;
        // The old file's write-ahead log must be gone before the new file takes its name, or
        // SQLite could read the two together.
        RemoveFile(target + QStringLiteral("-wal"));
        RemoveFile(target + QStringLiteral("-shm"));
        // A rename replaces the old file in one step, which works only within one file system;
        // here both folders belong to the cache.
        if (std::rename(QFile::encodeName(fresh + u'/' + table.fileName).constData(),
                        QFile::encodeName(target).constData()) != 0)
            return failed(target);
    }
    // The renames are made durable before the sidecar is written, so that after a power cut no
    // sidecar describes files that are not yet in place.
    if (!SyncFolder(DataFolder()))
        return failed(DataFolder());
    if (const Outcome<> written = WriteCacheState(CacheStatePath(folder_), state); !written)
        return written;
    state_ = {state.server, state.lastSeen, CacheFilesKey(DataFolder())};
    // Changes still waiting belonged to the replaced cache; the new sidecar already holds the
    // versions of all copied rows.
    unwritten_ = {};
    position_ = std::move(position);
    return {};
}

// The new versions join those still waiting, and all are written together. If that fails they stay
// in memory, where VersionsOf sees them, and the next call tries again. The log number is left as
// it is.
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
    // The parts are the database's name, its oid and the schema's oid: a database db with oids
    // 16384 and 16390 gives db/16384/16390.
    return QStringLiteral("%1/%2/%3").arg(identity->Text(0, 1), identity->Text(0, 0), identity->Text(0, 2));
}
