#include <QStringList>

#include <map>
#include <set>
#include <utility>

#include "server/pg_connection.h"
#include "server/server_tables.h"
#include "store/record_store.h"
#include "sync/cache_place.h"
#include "sync/copy_rows.h"
#include "sync/server_cache.h"

namespace {

// The rows of one table the log names since the last number seen: those still there, and
// the ids of those gone.
struct TableChanges {
    std::vector<ServerRow> present;
    std::set<qint64> gone;
    bool Empty() const { return present.empty() && gone.empty(); }
};

QString IdArray(const std::set<qint64>& ids)
{
    QStringList texts;
    for (const qint64 id : ids)
        texts << QString::number(id);
    return u'{' + texts.join(u',') + u'}';
}

// What the cache does not hold yet: rows of another version than its own (this window's own
// changes took theirs when the server committed them), and rows it still has that are gone.
TableChanges NewTo(TableChanges read, const CacheState::Versions& versions)
{
    TableChanges news;
    for (ServerRow& row : read.present)
        if (const auto held = versions.find(row.id); held == versions.end() || held->second != row.version)
            news.present.push_back(std::move(row));
    for (const qint64 id : read.gone)
        if (versions.contains(id))
            news.gone.insert(id);
    return news;
}

Outcome<TableChanges> ReadChangedRows(PgConnection& connection, const ServerTable& table, const std::set<qint64>& ids)
{
    QStringList columns{QStringLiteral("id"), QStringLiteral("version")};
    for (const Field& field : table.layout)
        columns << QuotedName(field.name);
    const Outcome<PgResult> read =
        connection.Exec(QStringLiteral("SELECT %1 FROM %2 WHERE id = ANY($1::bigint[]) ORDER BY id")
                            .arg(columns.join(QStringLiteral(", ")), QualifiedTable(table.name)),
                        {IdArray(ids)});
    if (!read)
        return FailureReason{QStringLiteral("无法读取家庭服务器的 %1（%2）").arg(table.name, read.Reason())};
    const PgResult& rows = *read;
    TableChanges changes;
    changes.gone = ids;
    for (int row = 0; row < rows.Rows(); ++row) {
        ServerRow taken{rows.Number(row, 0), rows.Number(row, 1), {}};
        for (int field = 0; field < table.layout.size(); ++field)
            taken.values.append(FieldFromText(rows.Value(row, field + 2), table.layout[field].type));
        changes.gone.erase(taken.id);
        changes.present.push_back(std::move(taken));
    }
    return changes;
}

// Writes the changes into the cache file: each row overwritten, put in under its id, or
// removed. A row written twice comes out the same, so a catch-up cut short can run again.
// The sidecar's change takes the rows' versions.
Outcome<> ApplyChanges(RecordStore& store, const QString& path, const ServerTable& table, const TableChanges& changes,
                       CacheState::Versions& versions, CacheStateChange& sidecar)
{
    if (const Outcome<> opened = store.Open(path, table.layout); !opened)
        return opened;
    const auto failed = [&path]() { return FailureReason{QStringLiteral("无法写入缓存 %1").arg(path)}; };
    ChangeSet added;
    for (const ServerRow& row : changes.present) {
        if (store.GoToRow(row.id)) {
            if (!store.Write(row.values))
                return failed();
        } else {
            added.File(path).inserts.push_back({row.id, row.values});
        }
    }
    if (!added.Empty() && !store.Apply(added))
        return failed();
    bool marked = false;
    for (const qint64 id : changes.gone)
        if (store.GoToRow(id)) {
            if (!store.Delete())
                return failed();
            marked = true;
        }
    if (marked && !store.Purge())
        return failed();
    for (const ServerRow& row : changes.present) {
        versions[row.id] = row.version;
        sidecar.set[table.name][row.id] = row.version;
    }
    for (const qint64 id : changes.gone) {
        versions.erase(id);
        sidecar.removed[table.name].insert(id);
    }
    return {};
}

} // namespace

Outcome<ServerCache::CaughtUp> ServerCache::CatchUp(PgConnection& connection)
{
    std::map<QString, TableChanges> changed;
    qint64 lastSeq = state_.lastSeen;
    bool afresh = false;
    QString stillWriting; // who writes the log as it is read
    {
        PgTransaction snapshot(connection, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        // The log rows' xmin is the 32-bit transaction id of who wrote them.
        const Outcome<PgResult> log = connection.Exec(QStringLiteral(
            "SELECT coalesce(min(seq), 0), coalesce(max(seq), 0), (SELECT coalesce(string_agg((x::text::bigint % "
            "4294967296)::text, ','), '') FROM pg_snapshot_xip(pg_current_snapshot()) x) FROM qinghe.change_log"));
        if (!snapshot.Started() || !log)
            return FailureReason{QStringLiteral("无法读取家庭服务器的修改记录（%1）")
                                     .arg(snapshot.Started() ? log.Reason() : snapshot.Started().Reason())};
        const Outcome<QString> identity = ServerIdentity(connection);
        if (!identity)
            return FailureReason{identity.Reason()};
        const qint64 first = log->Number(0, 0);
        lastSeq = log->Number(0, 1);
        // Another database, a log that went back, or one trimmed past what the cache has seen.
        afresh = *identity != state_.server || lastSeq < state_.lastSeen ||
                 (lastSeq > state_.lastSeen && first > state_.lastSeen + 1);
        stillWriting = log->Text(0, 2);
        if (!afresh && lastSeq == state_.lastSeen && writing_.isEmpty()) {
            writing_ = stillWriting;
            return CaughtUp::Unchanged;
        }
        if (!afresh) {
            const Outcome<PgResult> read = connection.Exec(
                QStringLiteral("SELECT DISTINCT table_name, row_id FROM qinghe.change_log WHERE seq > $1 OR "
                               "xmin::text::bigint = ANY (string_to_array($2, ',')::bigint[])"),
                {QString::number(state_.lastSeen), writing_});
            if (!read)
                return FailureReason{QStringLiteral("无法读取家庭服务器的修改记录（%1）").arg(read.Reason())};
            const PgResult& rows = *read;
            std::map<QString, std::set<qint64>> ids;
            for (int row = 0; row < rows.Rows(); ++row)
                ids[rows.Text(row, 0)].insert(rows.Number(row, 1));
            for (const ServerTable& table : ServerTables()) {
                if (!ids.contains(table.name))
                    continue;
                Outcome<TableChanges> read = ReadChangedRows(connection, table, ids[table.name]);
                if (!read)
                    return FailureReason{read.Reason()};
                if (TableChanges news = NewTo(read.Take(), state_.tables[table.name]); !news.Empty())
                    changed[table.name] = std::move(news);
            }
        }
    }
    if (afresh) {
        if (const Outcome<> read = ReadAfresh(connection); !read)
            return FailureReason{read.Reason()};
        writing_ = stillWriting;
        return CaughtUp::ReadAfresh;
    }
    for (const ServerTable& table : ServerTables())
        if (const auto found = changed.find(table.name); found != changed.end())
            if (const Outcome<> applied = ApplyChanges(store_, DataFolder() + u'/' + table.fileName, table,
                                                       found->second, state_.tables[table.name], unwritten_);
                !applied)
                return FailureReason{applied.Reason()};
    state_.lastSeen = lastSeq;
    unwritten_.lastSeen = lastSeq;
    if (const Outcome<> written = UpdateCacheState(CacheStatePath(folder_), unwritten_); !written)
        return FailureReason{written.Reason()};
    unwritten_ = {};
    writing_ = stillWriting;
    return changed.empty() ? CaughtUp::Unchanged : CaughtUp::Changed;
}
