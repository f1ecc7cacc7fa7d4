/*
 * Reads, writes and checks files directly through QFile and SQLite, without RecordStore. Each
 * function opens the file for one call and closes it again, and reports failure only through its
 * result.
 */
#include "support/file_helpers.h"

#include <QFile>

#include <sqlite3.h>

// A file that cannot be opened and an empty one both give an empty array.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool RunSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // sqlite3_exec stops at the first failing statement.
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QString IntegrityCheck(const QString& path)
{
    sqlite3* db = nullptr;
    QString result;
    // Read-write, so that a journal left by a killed writer is rolled back first, as at any open.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return result;
}
