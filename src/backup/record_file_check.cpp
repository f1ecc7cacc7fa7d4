#include "backup/record_file_check.h"

#include <QFile>
#include <QUrl>

#include <sqlite3.h>

#include "store/record_store.h"
#include "store/sqlite_handle.h"

namespace {

// Opens read-only, defensively: the file may come from anywhere.
SqliteHandle OpenForChecking(const QString& path)
{
    sqlite3* raw = nullptr;
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=ro";
    const int rc =
        sqlite3_open_v2(uri.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteHandle db(raw);
    if (rc != SQLITE_OK)
        return {};
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return db;
}

enum class Soundness { Sound, Damaged, NotADatabase };

Soundness CheckIntegrity(sqlite3* db)
{
    Statement check = Prepare(db, QStringLiteral("PRAGMA integrity_check"));
    if (!check)
        return (sqlite3_extended_errcode(db) & 0xff) == SQLITE_NOTADB ? Soundness::NotADatabase : Soundness::Damaged;
    const int rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW)
        return (rc & 0xff) == SQLITE_NOTADB ? Soundness::NotADatabase : Soundness::Damaged;
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    return first && qstrcmp(first, "ok") == 0 ? Soundness::Sound : Soundness::Damaged;
}

// Our one table, and perhaps indexes on it; nothing else.
bool HoldsOnlyOurTable(sqlite3* db)
{
    Statement objects = Prepare(db, QStringLiteral("SELECT type, name, tbl_name FROM sqlite_schema"));
    if (!objects)
        return false;
    int tables = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(objects.get())) == SQLITE_ROW) {
        const auto text = [&](int column) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(objects.get(), column)));
        };
        const QString type = text(0);
        if (type == u"table" && text(1) == u"记录")
            ++tables;
        else if (type != u"index" || text(2) != u"记录")
            return false;
    }
    return rc == SQLITE_DONE && tables == 1;
}

} // namespace

std::optional<FileSummary> CheckDataFileCopy(const QString& path, const DataFile& file, QString* error)
{
    {
        SqliteHandle db = OpenForChecking(path);
        if (!db) {
            *error = QStringLiteral("%1 无法打开").arg(file.name);
            return std::nullopt;
        }
        switch (CheckIntegrity(db.get())) {
        case Soundness::Sound:
            break;
        case Soundness::NotADatabase:
            *error = QStringLiteral("%1 不是青禾账本的数据文件").arg(file.name);
            return std::nullopt;
        case Soundness::Damaged:
            *error = QStringLiteral("%1 已损坏").arg(file.name);
            return std::nullopt;
        }
        if (!HoldsOnlyOurTable(db.get())) {
            *error = QStringLiteral("%1 不是青禾账本的数据文件（含有其他内容）").arg(file.name);
            return std::nullopt;
        }
    }
    RecordStore store;
    if (!store.Open(path)) {
        *error = QStringLiteral("%1 不是青禾账本的数据文件（标识或版本不符）").arg(file.name);
        return std::nullopt;
    }
    if (store.FileLayout() != file.layout) {
        *error = QStringLiteral("%1 的字段与青禾账本不符").arg(file.name);
        return std::nullopt;
    }
    FileSummary summary;
    summary.records = store.RecordCount();
    if (file.IsLedger()) {
        const QString dateField = FilesOf(file.kind).dateField;
        store.Scan([&](const RecordView& record) {
            const QDate date = record.Date(dateField);
            if (!date.isValid())
                return;
            if (!summary.firstDate.isValid() || date < summary.firstDate)
                summary.firstDate = date;
            if (!summary.lastDate.isValid() || date > summary.lastDate)
                summary.lastDate = date;
        });
    }
    return summary;
}
