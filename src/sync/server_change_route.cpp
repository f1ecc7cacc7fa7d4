#include "sync/server_change_route.h"

#include <QStringList>

#include <optional>

#include "server/pg_connection.h"
#include "server/server_tables.h"
#include "server/server_values.h"
#include "sync/copy_rows.h"
#include "sync/server_session.h"

namespace {

// SQLSTATEs the server refuses a change with.
const QString kNoRight = QStringLiteral("42501");
const QString kUniqueKey = QStringLiteral("23505");
// Two computers taking the same keys in other orders: the server ends one transaction, which
// wrote nothing, and the set is decided again as after a taken key.
const QString kDeadlock = QStringLiteral("40P01");
const QString kNoKeptRow = QStringLiteral("P0002");

using Given = ServerChangeRoute::Given;

// Why the server's unique key of the table refused a new record: another computer booked the
// same once-only record first.
QString KeyTakenReason(const QString& table)
{
    if (table == QStringLiteral("预算"))
        return QStringLiteral("另一台电脑刚刚设了这个月份和类别的预算，没有写入任何数据。");
    if (table == QStringLiteral("账单导入记录"))
        return QStringLiteral("另一台电脑刚刚导入了这张账单里的记录，没有写入任何数据。");
    if (table == QStringLiteral("周期记账"))
        return QStringLiteral("另一台电脑刚刚处理了这笔周期记账，没有写入任何数据。");
    return ChangedElsewhereReason();
}

QString Params(int first, int count, const Layout& layout, const QString& form)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << form.arg(QuotedName(layout[i].name)).arg(first + i);
    return parts.join(QStringLiteral(", "));
}

QString FieldList(const Layout& layout)
{
    QStringList names;
    for (const Field& field : layout)
        names << QuotedName(field.name);
    return names.join(QStringLiteral(", "));
}

// Why the server refused the statement just run, in the words the window shows.
FailureReason Refusal(PgConnection& connection, const Outcome<PgResult>& result)
{
    if (!connection.Connected())
        return FailureReason{ServerAwayReason()};
    const QString state = connection.RefusedState();
    if (state == kNoRight)
        return FailureReason{QStringLiteral("这个家庭服务器账号只能查看，不能修改，没有写入任何数据。")};
    if (state == kUniqueKey)
        return FailureReason{ChangedElsewhereReason()};
    if (state == kNoKeptRow)
        return FailureReason{QStringLiteral("家庭服务器上已没有这条删除的记录，没有写入任何数据。")};
    return FailureReason{QStringLiteral("家庭服务器拒绝了这次修改（%1），没有写入任何数据。").arg(result.Reason())};
}

// One table's part of the set, in the order the record files take it: removals, overwrites,
// inserts. Each row's values come back as the server holds them.
class TableWriter {
public:
    TableWriter(PgConnection& connection, const ServerTable& table, const CacheState::Versions& shown, Given& given,
                bool& keyTaken)
        : connection_(connection), table_(table), shown_(shown), keyTaken_(keyTaken),
          versions_(given.versions[table.name]), removed_(given.removed[table.name]), fields_(FieldList(table.layout)),
          assignments_(Params(3, int(table.layout.size()), table.layout, QStringLiteral("%1 = $%2")))
    {
    }

    Outcome<> Write(FileChanges& changes)
    {
        for (const RecordRemoval& removal : changes.removals)
            if (Outcome<> removed = Remove(removal.rowId); !removed)
                return removed;
        for (RecordOverwrite& overwrite : changes.overwrites)
            if (Outcome<> written = Overwrite(overwrite.rowId, overwrite.values); !written)
                return written;
        for (RecordInsert& insert : changes.inserts)
            if (Outcome<> put = insert.rowId == 0 ? Insert(insert) : PutBack(insert); !put)
                return put;
        return {};
    }

private:
    // The version the window showed for the row, else nullopt when it showed none.
    std::optional<QString> Shown(qint64 rowId) const
    {
        const auto found = shown_.find(rowId);
        if (found == shown_.end())
            return std::nullopt;
        return QString::number(found->second);
    }

    Outcome<> Remove(qint64 rowId)
    {
        const std::optional<QString> version = Shown(rowId);
        if (!version)
            return FailureReason{ChangedElsewhereReason()};
        const Outcome<PgResult> result =
            connection_.Exec(QStringLiteral("DELETE FROM %1 WHERE id = $1 AND version = $2 RETURNING id").arg(Table()),
                             {QString::number(rowId), *version});
        if (!result)
            return Refusal(connection_, result);
        if (result->Rows() != 1)
            return FailureReason{ChangedElsewhereReason()};
        removed_.insert(rowId);
        versions_.erase(rowId);
        return {};
    }

    // Overwrites the row while it has the version shown, or the one a put-back just gave it.
    Outcome<> Overwrite(qint64 rowId, FieldValues& values, const std::optional<QString>& given = std::nullopt)
    {
        const std::optional<QString> version = given ? given : Shown(rowId);
        if (!version)
            return FailureReason{ChangedElsewhereReason()};
        PgValues params{QString::number(rowId), *version};
        for (const PgValue& value : ServerValues(values))
            params.push_back(value);
        const Outcome<PgResult> result =
            connection_.Exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = $1 AND version = $2 RETURNING id, version, %3")
                                 .arg(Table(), assignments_, fields_),
                             params);
        return Took(result, &values);
    }

    Outcome<> Insert(RecordInsert& insert)
    {
        QStringList params;
        for (qsizetype i = 0; i < table_.layout.size(); ++i)
            params << QStringLiteral("$%1").arg(i + 1);
        const Outcome<PgResult> result =
            connection_.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING id, version, %2")
                                 .arg(Table(), fields_, params.join(QStringLiteral(", "))),
                             ServerValues(insert.values));
        // A new row's id is the server's own, so only a once-only key can be in its way.
        if (!result && connection_.Connected() && connection_.RefusedState() == kUniqueKey) {
            keyTaken_ = true;
            return FailureReason{KeyTakenReason(table_.name)};
        }
        if (Outcome<> took = Took(result, &insert.values); !took)
            return took;
        insert.rowId = result->Number(0, 0);
        return {};
    }

    // A record put back under its id: the row the server kept when it was deleted, then
    // overwritten with the values put back where they differ from it.
    Outcome<> PutBack(RecordInsert& insert)
    {
        const Outcome<PgResult> back = connection_.Exec(QStringLiteral("SELECT qinghe.undelete($1, $2)"),
                                                        {table_.name, QString::number(insert.rowId)});
        if (!back)
            return Refusal(connection_, back);
        const Outcome<PgResult> kept =
            connection_.Exec(QStringLiteral("SELECT id, version, %1 FROM %2 WHERE id = $1").arg(fields_, Table()),
                             {QString::number(insert.rowId)});
        FieldValues held = insert.values;
        if (Outcome<> took = Took(kept, &held); !took)
            return took;
        if (held == insert.values)
            return {};
        return Overwrite(insert.rowId, insert.values, kept->Text(0, 1));
    }

    // Takes the one row a statement returned (id, version, fields): its version for the cache,
    // its values as the server holds them.
    Outcome<> Took(const Outcome<PgResult>& result, FieldValues* values)
    {
        if (!result)
            return Refusal(connection_, result);
        if (result->Rows() != 1)
            return FailureReason{ChangedElsewhereReason()};
        values->clear();
        for (qsizetype field = 0; field < table_.layout.size(); ++field)
            values->append(FieldFromText(result->Value(0, int(field) + 2), table_.layout[field].type));
        versions_[result->Number(0, 0)] = result->Number(0, 1);
        return {};
    }

    QString Table() const { return QualifiedTable(table_.name); }

    PgConnection& connection_;
    const ServerTable& table_;
    const CacheState::Versions& shown_;
    bool& keyTaken_;
    CacheState::Versions& versions_;
    std::set<qint64>& removed_;
    QString fields_;
    QString assignments_;
};

// The rows whose versions the set is written at.
std::set<qint64> RowsOf(const FileChanges& changes)
{
    std::set<qint64> rows;
    for (const RecordRemoval& removal : changes.removals)
        rows.insert(removal.rowId);
    for (const RecordOverwrite& overwrite : changes.overwrites)
        rows.insert(overwrite.rowId);
    return rows;
}

} // namespace

QString ServerAwayReason() { return QStringLiteral("无法连接家庭服务器，没有写入任何数据。"); }

QString CacheBehindNote()
{
    return QStringLiteral("修改已保存到家庭服务器，但没能写入本机的缓存（磁盘已满，或缓存文件被其他程序占用）；"
                          "正在从服务器重新读取。");
}

Outcome<ChangeSet> ServerChangeRoute::Route(const ChangeSet& set)
{
    PgConnection* connection = session_.Connection();
    if (!connection || !connection->Connected())
        return FailureReason{ServerAwayReason()};
    ServerCache& cache = session_.Cache();
    ChangeSet routed = set;
    Given given;
    keyTaken_ = false;
    {
        PgTransaction transaction(*connection);
        if (!transaction.Started())
            return FailureReason{ServerAwayReason()};
        for (FileChanges& changes : routed.Files()) {
            const ServerTable* table = nullptr;
            for (const ServerTable& candidate : ServerTables())
                if (changes.path == cache.DataFolder() + u'/' + candidate.fileName)
                    table = &candidate;
            if (!table)
                return FailureReason{QStringLiteral("%1 不在家庭服务器上，没有写入任何数据。").arg(changes.path)};
            const Outcome<CacheState::Versions> shown = cache.VersionsOf(table->name, RowsOf(changes));
            if (!shown)
                return FailureReason{QStringLiteral("%1，没有写入任何数据。").arg(shown.Reason())};
            TableWriter writer(*connection, *table, *shown, given, keyTaken_);
            if (Outcome<> written = writer.Write(changes); !written) {
                if (connection->Connected() && connection->RefusedState() == kDeadlock)
                    keyTaken_ = true;
                return FailureReason{written.Reason()};
            }
        }
        if (const Outcome<> committed = transaction.Commit(); !committed) {
            if (!connection->Connected())
                return FailureReason{QStringLiteral("与家庭服务器的连接在保存时断开，这次修改可能已经保存；"
                                                    "重新连接后会显示服务器上的记录。")};
            return FailureReason{
                QStringLiteral("家庭服务器没有保存这次修改（%1），没有写入任何数据。").arg(committed.Reason())};
        }
    }
    given_ = std::move(given);
    return routed;
}

bool ServerChangeRoute::CaughtUpToDecideAgain()
{
    if (!keyTaken_)
        return false;
    keyTaken_ = false;
    return session_.CatchUpNow();
}

void ServerChangeRoute::Written()
{
    // The cache's files hold the change: the sidecar takes its versions whatever happens to
    // it, which the change's own catch-up writes again.
    session_.Cache().TakeVersions(given_.versions, given_.removed);
    given_ = {};
    session_.TakeNoticesSoon();
}

Outcome<ChangeSet> ServerChangeRoute::NotWritten(ChangeSet routed, const QString& /*why*/)
{
    // The change stands. The cache keeps the versions it had, so that its catch-up finds the
    // change new to it.
    given_ = {};
    session_.CatchUpMissed();
    return routed;
}
