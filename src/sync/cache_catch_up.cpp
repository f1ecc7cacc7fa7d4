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

// The rows of one table the log names as new to the cache: those still there, and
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

// Every field of the record at index, as the file holds it.
FieldValues ValuesAt(const RecordTable& file, qint64 index)
{
    FieldValues values;
    for (int column = 0; column < file.FileLayout().size(); ++column)
        values << file.Value(index, column);
    return values;
}

// Writes the changes into the cache's files as one change set through the store, decided from
// the files as they are under their write locks: each row overwritten, put in under its id, or
// removed. The store's images take those rows alone. A row written twice comes out the same, so
// a catch-up cut short can run again. The sidecar's change takes the rows' versions.
Outcome<> ApplyChanges(RecordStore& store, const QString& dataFolder, const std::map<QString, TableChanges>& changed,
                       CacheStateChange& sidecar)
{
    std::map<QString, std::pair<const ServerTable*, const TableChanges*>> byPath;
    for (const ServerTable& table : ServerTables())
        if (const auto found = changed.find(table.name); found != changed.end())
            byPath[dataFolder + u'/' + table.fileName] = {&table, &found->second};
    QStringList paths;
    for (const auto& [path, table] : byPath)
        paths << path;
    const auto decide = [&byPath](const RecordStore::LockedTables& locked) -> Outcome<ChangeSet> {
        ChangeSet set;
        for (const auto& [path, table] : byPath) {
            const auto& [server, changes] = table;
            const RecordTable& file = locked.at(path);
            if (file.FileLayout() != server->layout)
                return FailureReason{QStringLiteral("%1 的字段不对").arg(path)};
            const auto indexOf = [&file](qint64 id) { return file.Image() ? file.Image()->IndexOf(id) : -1; };
            FileChanges& writes = set.File(path);
            for (const ServerRow& row : changes->present) {
                if (const qint64 index = indexOf(row.id); index < 0)
                    writes.inserts.push_back({row.id, row.values});
                else if (FieldValues seen = ValuesAt(file, index); seen != row.values)
                    writes.overwrites.push_back({row.id, std::move(seen), row.values});
            }
            for (const qint64 id : changes->gone)
                if (const qint64 index = indexOf(id); index >= 0)
                    writes.removals.push_back({id, ValuesAt(file, index)});
        }
        return set;
    };
    if (const Outcome<ChangeSet> applied = store.ApplyFromRoute(paths, decide); !applied)
        return FailureReason{QStringLiteral("无法写入缓存（%1）").arg(applied.Reason())};
    for (const auto& [path, table] : byPath) {
        const auto& [server, changes] = table;
        for (const ServerRow& row : changes->present)
            sidecar.set[server->name][row.id] = row.version;
        for (const qint64 id : changes->gone)
            sidecar.removed[server->name].insert(id);
    }
    return {};
}

// A transaction id of the caller's own, taken now: every transaction that was writing when
// its snapshot was taken has a lower one. Its transaction writes nothing and is rolled back.
Outcome<qint64> WritersBelow(PgConnection& connection)
{
    const Outcome<PgResult> own = connection.Exec(QStringLiteral("SELECT pg_current_xact_id()::text::bigint"));
    if (!own)
        return FailureReason{QStringLiteral("无法读取家庭服务器的修改记录（%1）").arg(own.Reason())};
    return own->Number(0, 0);
}

// The first or the last numbers of the open runs, as a PostgreSQL array.
QString NumberArray(const std::vector<LogPosition::Open>& open, qint64 LogPosition::Open::*end)
{
    QStringList texts;
    for (const LogPosition::Open& range : open)
        texts << QString::number(range.*end);
    return u'{' + texts.join(u',') + u'}';
}

} // namespace

Outcome<LogPosition> ServerCache::ReadLogPosition(PgConnection& connection)
{
    const Outcome<PgResult> log = connection.Exec(QStringLiteral(
        "SELECT coalesce(max(seq), 0), coalesce(string_agg((before + 1) || ' ' || (seq - 1), ',' ORDER BY seq) "
        "FILTER (WHERE seq > before + 1), '') FROM (SELECT seq, coalesce(lag(seq) OVER (ORDER BY seq), 0) AS before "
        "FROM qinghe.change_log) AS numbers"));
    if (!log)
        return FailureReason{QStringLiteral("无法读取家庭服务器的修改记录（%1）").arg(log.Reason())};
    const QString runs = log->Text(0, 1);
    if (runs.isEmpty())
        return LogPosition(log->Number(0, 0));
    const Outcome<qint64> below = WritersBelow(connection);
    if (!below)
        return FailureReason{below.Reason()};
    std::vector<LogPosition::Open> missing;
    for (const QString& run : runs.split(u','))
        missing.push_back({run.section(u' ', 0, 0).toLongLong(), run.section(u' ', 1, 1).toLongLong(), *below});
    return LogPosition(log->Number(0, 0), std::move(missing));
}

Outcome<ServerCache::CaughtUp> ServerCache::CatchUp(PgConnection& connection)
{
    // Taken once the files hold what it read.
    LogPosition position = position_;
    std::map<QString, TableChanges> changed;
    bool afresh = false;
    {
        PgTransaction snapshot(connection, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        const Outcome<PgResult> log = connection.Exec(
            QStringLiteral("SELECT coalesce(min(seq), 0), coalesce(max(seq), 0), "
                           "pg_snapshot_xmin(pg_current_snapshot())::text::bigint FROM qinghe.change_log"));
        if (!snapshot.Started() || !log)
            return FailureReason{QStringLiteral("无法读取家庭服务器的修改记录（%1）")
                                     .arg(snapshot.Started() ? log.Reason() : snapshot.Started().Reason())};
        const Outcome<QString> identity = ServerIdentity(connection);
        if (!identity)
            return FailureReason{identity.Reason()};
        const qint64 first = log->Number(0, 0);
        const qint64 last = log->Number(0, 1);
        // Another database, a log that went back, or one trimmed past what the cache has read.
        afresh = *identity != state_.server || last < position.Read() ||
                 (last > position.Read() && first > position.Read() + 1);
        if (!afresh && !position.Behind(last))
            return CaughtUp::Unchanged;
        if (!afresh) {
            const std::vector<LogPosition::Open>& open = position.OpenNumbers();
            const Outcome<PgResult> read = connection.Exec(
                QStringLiteral("SELECT seq, table_name, row_id FROM qinghe.change_log WHERE seq > $1 UNION ALL "
                               "SELECT l.seq, l.table_name, l.row_id FROM unnest($2::bigint[], $3::bigint[]) AS "
                               "o(first, last) JOIN qinghe.change_log AS l ON l.seq BETWEEN o.first AND o.last "
                               "ORDER BY 1"),
                {QString::number(position.Read()), NumberArray(open, &LogPosition::Open::first),
                 NumberArray(open, &LogPosition::Open::last)});
            if (!read)
                return FailureReason{QStringLiteral("无法读取家庭服务器的修改记录（%1）").arg(read.Reason())};
            const PgResult& rows = *read;
            std::vector<qint64> found;
            found.reserve(size_t(rows.Rows()));
            std::map<QString, std::set<qint64>> ids;
            for (int row = 0; row < rows.Rows(); ++row) {
                found.push_back(rows.Number(row, 0));
                ids[rows.Text(row, 1)].insert(rows.Number(row, 2));
            }
            qint64 writersBelow = 0;
            if (position.Opens(found, last)) {
                const Outcome<qint64> below = WritersBelow(connection);
                if (!below)
                    return FailureReason{below.Reason()};
                writersBelow = *below;
            }
            position.Take(found, last, log->Number(0, 2), writersBelow);
            for (const ServerTable& table : ServerTables()) {
                if (!ids.contains(table.name))
                    continue;
                Outcome<TableChanges> read = ReadChangedRows(connection, table, ids[table.name]);
                if (!read)
                    return FailureReason{read.Reason()};
                const Outcome<CacheState::Versions> held = VersionsOf(table.name, ids[table.name]);
                if (!held)
                    return FailureReason{held.Reason()};
                if (TableChanges news = NewTo(read.Take(), *held); !news.Empty())
                    changed[table.name] = std::move(news);
            }
        }
    }
    if (afresh) {
        if (const Outcome<> read = ReadAfresh(connection); !read)
            return FailureReason{read.Reason()};
        return CaughtUp::ReadAfresh;
    }
    if (!changed.empty())
        if (const Outcome<> applied = ApplyChanges(*store_, DataFolder(), changed, unwritten_); !applied)
            return FailureReason{applied.Reason()};
    // The sidecar keeps the settled number, so that a later start looks again for the open ones.
    const bool hadOpenNumbers = !position_.OpenNumbers().empty();
    state_.lastSeen = position.Settled();
    unwritten_.lastSeen = position.Settled();
    // A number alone waits for the next change (a sidecar behind the log only reads rows again),
    // unless numbers were open: those are rare, and a later start should not look for them again.
    if (!NamesRows(unwritten_) && !hadOpenNumbers) {
        position_ = std::move(position);
        return CaughtUp::Unchanged;
    }
    if (const Outcome<> written = UpdateCacheState(CacheStatePath(folder_), unwritten_); !written)
        return FailureReason{written.Reason()};
    unwritten_ = {};
    position_ = std::move(position);
    return changed.empty() ? CaughtUp::Unchanged : CaughtUp::Changed;
}
