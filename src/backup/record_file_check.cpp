/*
 * Decides whether a file is a sound record file of the expected kind and sums up its content.
 * CheckDataFileCopy goes from the general to the particular: SQLite's integrity check, the record
 * file's identity, its schema, its layout, and last the records themselves. Each stage relies on
 * the ones before it, and the first that fails ends the check with a reason of its own.
 */
#include "backup/record_file_check.h"

#include <QFile>

#include <sqlite3.h>

#include "store/record_file.h"
#include "store/record_store.h"
#include "store/sqlite_handle.h"

namespace {

// Opens read-only, as every connection: the file may come from anywhere.
SqliteHandle OpenForChecking(const QString& path)
{
    Outcome<SqliteHandle> db = OpenConnection(path, ConnectionUse::ReadOnly);
    return db ? db.Take() : SqliteHandle();
}

enum class Soundness { Sound, Damaged, NotADatabase };

Soundness CheckIntegrity(sqlite3* db)
{
    // A sound file gives the single row "ok" and a damaged one gives descriptions instead, so the
    // first row is enough. That a file is no database may show at prepare or only at the first
    // step, hence the two tests for it.
    Statement check = Prepare(db, QStringLiteral("PRAGMA integrity_check"));
    if (!check)
        return (sqlite3_extended_errcode(db) & 0xff) == SQLITE_NOTADB ? Soundness::NotADatabase : Soundness::Damaged;
    const int rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW)
        return (rc & 0xff) == SQLITE_NOTADB ? Soundness::NotADatabase : Soundness::Damaged;
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    return first && qstrcmp(first, "ok") == 0 ? Soundness::Sound : Soundness::Damaged;
}

} // namespace

Outcome<FileSummary> CheckDataFileCopy(const QString& path, const DataFile& file)
{
    {
        // The inner scope closes this connection before the file is opened again below.
        SqliteHandle db = OpenForChecking(path);
        if (!db)
            return FailureReason{QStringLiteral("%1 无法打开").arg(file.name)};
        switch (CheckIntegrity(db.get())) {
        case Soundness::Sound:
            break;
        case Soundness::NotADatabase:
            return FailureReason{QStringLiteral("%1 不是青禾账本的数据文件").arg(file.name)};
        case Soundness::Damaged:
            return FailureReason{QStringLiteral("%1 已损坏").arg(file.name)};
        }
    }
    const Outcome<CheckedConnection> connection = ConnectRecordFile(path, ConnectionUse::ReadOnly);
    if (!connection)
        return FailureReason{QStringLiteral("%1 不是青禾账本的数据文件（标识或版本不符）").arg(file.name)};
    // Compares the schema with the layout the file itself declares; whether that is the layout
    // expected here is the next test.
    if (!CheckRecordSchema(connection->db.get(), connection->layout, std::nullopt))
        return FailureReason{QStringLiteral("%1 不是青禾账本的数据文件（含有其他内容）").arg(file.name)};
    if (connection->layout != file.layout)
        return FailureReason{QStringLiteral("%1 的字段与青禾账本不符").arg(file.name)};
    RecordStore store;
    const Outcome<RecordTable> records = store.Snapshot(path, file.layout);
    if (!records)
        return FailureReason{QStringLiteral("%1 无法读取：%2").arg(file.name, records.Reason())};
    FileSummary summary;
    summary.records = records->Count();
    if (file.IsLedger()) {
        const QString dateField = FilesOf(file.kind).dateField;
        records->Scan([&](const RecordView& record) {
            const QDate date = record.Date(dateField);
            // Records without a valid date count in the total but not in the range: 2024-03-02, an
            // invalid date and 2024-01-10 give 3 records from 2024-01-10 to 2024-03-02. With no
            // valid date both ends stay unset.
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
