/*
 * Builds a new SQLite record file inside one transaction. Start creates the file, sets the
 * connection up, drops the indexes while keeping their SQL, and prepares a single INSERT; Insert
 * binds and runs that statement for each record; Finish restores the indexes, commits, closes and
 * syncs. The calls must come in that order, and after a successful Finish the connection is gone,
 * so no more records can be inserted.
 */
#include "sync/fresh_file.h"

#include <sqlite3.h>

#include <cstdio>

#include "base/file_sync.h"
#include "store/record_file.h"
#include "store/record_store.h"

namespace {

// A page cache large enough for a million records keeps the fill from reading its own pages.
constexpr char kSettings[] = "PRAGMA cache_size=-262144; PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY";

bool Run(sqlite3* db, const QString& sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

Outcome<std::unique_ptr<FreshRecordFile>> FreshRecordFile::Start(const QString& path, const Layout& layout)
{
    // Creation goes through the store, so the new file has the store's own schema; this connection
    // is opened only afterwards.
    if (const Outcome<> made = RecordStore::Create(path, layout); !made)
        return FailureReason{made.Reason()};
    Outcome<SqliteHandle> opened = OpenConnection(path, ConnectionUse::ReadWrite);
    if (!opened)
        return FailureReason{opened.Reason()};
    std::unique_ptr<FreshRecordFile> file(new FreshRecordFile(path, opened.Take()));
    sqlite3* db = file->db_.get();
    // The settings come before BEGIN because SQLite does not change the synchronous setting inside
    // a transaction.
    if (sqlite3_exec(db, kSettings, nullptr, nullptr, nullptr) != SQLITE_OK || !Execute(db, "BEGIN"))
        return file->Failed();
    {
        // Indexes SQLite makes itself for UNIQUE or PRIMARY KEY have no SQL and cannot be dropped,
        // so they are left out.
        const Statement indexes = Prepare(db, QStringLiteral("SELECT name, sql FROM sqlite_schema WHERE type = "
                                                             "'index' AND sql IS NOT NULL ORDER BY name"));
        if (!indexes)
            return file->Failed();
        // The names are collected first and the drops come after the loop, since SQLite refuses
        // DROP INDEX while a SELECT on the same connection is still running.
        QStringList names;
        while (sqlite3_step(indexes.get()) == SQLITE_ROW) {
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(indexes.get(), 0)));
            file->indexes_ << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(indexes.get(), 1)));
        }
        for (const QString& name : names)
            if (!Run(db, QStringLiteral("DROP INDEX %1").arg(QuoteIdentifier(name))))
                return file->Failed();
    }
    QStringList columns;
    QStringList places;
    for (const Field& field : layout) {
        columns << QuoteIdentifier(field.name);
        places << QStringLiteral("?");
    }
    file->fields_ = int(layout.size());
    // The rowid is the last parameter: with 3 fields the values take places 1 to 3 and the id
    // place 4.
    file->insert_ = Prepare(db, QStringLiteral("INSERT INTO %1 (%2, rowid) VALUES (%3, ?)")
                                    .arg(QuotedRecordTable(), columns.join(u','), places.join(u',')));
    if (!file->insert_)
        return file->Failed();
    return file;
}

Outcome<> FreshRecordFile::Insert(const CopiedRecord& record)
{
    sqlite3_stmt* insert = insert_.get();
    // A statement that has been stepped must be reset before it can be bound again. Old bindings
    // survive the reset, but the loop and the id bind below overwrite each of them.
    sqlite3_reset(insert);
    for (int i = 0; i < fields_; ++i) {
        const CopiedValue& value = record.values[size_t(i)];
        int bound = SQLITE_OK;
        if (const double* number = std::get_if<double>(&value)) {
            bound = sqlite3_bind_double(insert, i + 1, *number);
        } else if (const QDate* date = std::get_if<QDate>(&value)) {
            // As the store writes a date: ISO, the year in four digits (DateOf gives 1 to 9999).
            char iso[16];
            const int size = std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", date->year(), date->month(), date->day());
            // SQLite must copy this text, since the buffer ends with this block, before the step
            // runs.
            bound = sqlite3_bind_text(insert, i + 1, iso, size, SQLITE_TRANSIENT);
        } else if (const QByteArrayView* text = std::get_if<QByteArrayView>(&value)) {
            // The COPY's data stays until this step is done.
            bound = sqlite3_bind_text(insert, i + 1, text->data(), int(text->size()), SQLITE_STATIC);
        } else {
            bound = sqlite3_bind_null(insert, i + 1);
        }
        if (bound != SQLITE_OK)
            return Failed();
    }
    // The server's id becomes the rowid. A second record with the same id breaks its uniqueness,
    // so the step fails.
    if (sqlite3_bind_int64(insert, fields_ + 1, record.id) != SQLITE_OK || sqlite3_step(insert) != SQLITE_DONE)
        return Failed();
    return {};
}

Outcome<> FreshRecordFile::Finish()
{
    // The statement belongs to the connection, so it is released before the connection is closed
    // below.
    insert_.reset();
    sqlite3* db = db_.get();
    for (const QString& index : indexes_)
        if (!Run(db, index))
            return Failed();
    if (!Execute(db, "COMMIT"))
        return Failed();
    // With synchronous off the commit has only handed its pages to the system, so the file is
    // closed and then synced explicitly.
    db_.reset();
    if (!SyncFile(path_))
        return FailureReason{QStringLiteral("%1 不能写到磁盘上").arg(path_)};
    return {};
}

// Takes the connection's latest error, so it must be called right after the call that failed and
// while the connection is still open.
FailureReason FreshRecordFile::Failed() const
{
    return FailureReason{QStringLiteral("%1（%2）").arg(path_, QString::fromUtf8(sqlite3_errmsg(db_.get())))};
}
