#include "sync/cache_state.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <unistd.h>

#include <cmath>

#include "base/file_sync.h"
#include "server/server_tables.h"
#include "store/record_store.h"

namespace {

const QString kForm = QStringLiteral("qinghe-server-cache 1");
// Larger files are no sidecar of ours (about 40 bytes a row, a few million rows at most).
constexpr qint64 kLargestState = 512LL * 1024 * 1024;

// A positive whole number that a double holds exactly.
bool WholeNumber(const QJsonValue& value, qint64* number)
{
    const double d = value.toDouble(-1);
    if (!value.isDouble() || d < 0 || d > 9007199254740992.0 || std::floor(d) != d)
        return false;
    *number = qint64(d);
    return true;
}

FailureReason Refused(const QString& why) { return FailureReason{QStringLiteral("缓存不能用（%1）").arg(why)}; }

} // namespace

Outcome<CacheState> ReadCacheState(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Refused(QStringLiteral("没有 %1").arg(QFileInfo(path).fileName()));
    if (file.size() > kLargestState)
        return Refused(QStringLiteral("%1 太大").arg(QFileInfo(path).fileName()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject top = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() || top.value(u"form").toString() != kForm)
        return Refused(QStringLiteral("%1 不是青禾账本写的").arg(QFileInfo(path).fileName()));
    CacheState state;
    state.server = top.value(u"server").toString();
    const QJsonObject tables = top.value(u"tables").toObject();
    if (state.server.isEmpty() || !WholeNumber(top.value(u"lastSeen"), &state.lastSeen) ||
        tables.size() != qsizetype(ServerTables().size()))
        return Refused(QStringLiteral("%1 不完整").arg(QFileInfo(path).fileName()));
    for (const ServerTable& table : ServerTables()) {
        const QJsonValue rows = tables.value(table.name);
        if (!rows.isArray())
            return Refused(QStringLiteral("没有 %1 的版本").arg(table.name));
        CacheState::Versions& versions = state.tables[table.name];
        for (const QJsonValue& row : rows.toArray()) {
            const QJsonArray pair = row.toArray();
            qint64 id = 0;
            qint64 version = 0;
            if (pair.size() != 2 || !WholeNumber(pair[0], &id) || !WholeNumber(pair[1], &version) || id == 0 ||
                !versions.emplace(id, version).second)
                return Refused(QStringLiteral("%1 的版本不对").arg(table.name));
        }
    }
    return state;
}

Outcome<> WriteCacheState(const QString& path, const CacheState& state)
{
    QJsonObject tables;
    for (const auto& [name, versions] : state.tables) {
        QJsonArray rows;
        for (const auto& [id, version] : versions)
            rows.append(QJsonArray{double(id), double(version)});
        tables.insert(name, rows);
    }
    const QJsonObject top{{QStringLiteral("form"), kForm},
                          {QStringLiteral("server"), state.server},
                          {QStringLiteral("lastSeen"), double(state.lastSeen)},
                          {QStringLiteral("tables"), tables}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(top).toJson(QJsonDocument::Compact)) < 0 ||
        !file.flush() || ::fsync(file.handle()) != 0 || !file.commit() || !SyncFolder(QFileInfo(path).path()))
        return FailureReason{QStringLiteral("无法写入缓存 %1").arg(path)};
    return {};
}

Outcome<> CheckCacheFiles(const QString& dataFolder, const CacheState& state)
{
    RecordStore store;
    for (const ServerTable& table : ServerTables()) {
        const QString path = dataFolder + u'/' + table.fileName;
        Outcome<RecordTable> read = store.Snapshot(path, table.layout);
        if (!read)
            return Refused(read.Reason());
        const CacheState::Versions& versions = state.tables.at(table.name);
        if (read->Count() != qint64(versions.size()))
            return Refused(QStringLiteral("%1 的记录与版本对不上").arg(table.fileName));
        auto version = versions.begin();
        for (qint64 index = 0; index < read->Count(); ++index, ++version)
            if (read->Image()->RowId(index) != version->first)
                return Refused(QStringLiteral("%1 的记录与版本对不上").arg(table.fileName));
    }
    return {};
}
